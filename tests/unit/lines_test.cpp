#include "lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crlf_output.h"
#include "text_decoder.h"

namespace zv {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class Lines : public testing::TestWithParam<SplitCase> {};

// The lines a text is read as, and the bytes it is written back as: every line with CR LF.
TEST_P(Lines, SplitAndWrittenBackWithCrLf) {
  const SplitCase& c = GetParam();
  const FileText file = DecodeFileText(ByteBuffer::CopyOf(c.bytes));
  const std::vector<std::string_view> lines = SplitLines(file.text);
  ASSERT_EQ(lines.size(), c.lines.size());
  std::string saved, written;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(lines[i], c.lines[i]) << "line " << i;
    saved += c.lines[i] + "\r\n";
  }
  CrLfOutput output(TextEncoding::Ansi, [&](std::string_view bytes) { written += bytes; });
  output.PutText(file.text);
  output.EndText();
  EXPECT_EQ(written, saved);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Lines,
    testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                    SplitCase{"LoneLf", "a\nb\n", {"a", "b"}},
                    SplitCase{"LoneCr", "a\rb\r", {"a", "b"}},
                    SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
                    SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                    SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"InnerEmptyLinesKept", "a\n\n\nb\n", {"a", "", "", "b"}},
                    SplitCase{"OnlyABreak", "\r\n", {""}}, SplitCase{"OnlyLoneCr", "\r", {""}},
                    SplitCase{"TwoBreaks", "\n\n", {"", ""}},
                    SplitCase{"MixedBreaks", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                    SplitCase{"LongLinesAcrossBlocks",
                              std::string(40, 'x') + "\r\n" + std::string(17, 'y'),
                              {std::string(40, 'x'), std::string(17, 'y')}},
                    SplitCase{"NulEndsTheText", "a\nb\0c\nd\n"s, {"a", "b"}},
                    SplitCase{"NulFirst", "\0abc"s, {}},
                    SplitCase{"NulRightAfterCr", "a\r\0\nb"s, {"a"}},
                    SplitCase{"HighBytesKept", "caf\xe9\t \n\xff\xfe", {"caf\xe9\t ", "\xff\xfe"}},
                    SplitCase{"BlanksKept", "  a  \r\n\t", {"  a  ", "\t"}}),
    [](const auto& row) { return row.param.name; });

TEST(LineEnds, FoundFromAnyOffset) {
  const std::string_view text = "ab\r\ncd\ref\n\ngh";
  EXPECT_EQ(LineBegin(text, 5), 4u);
  EXPECT_EQ(LineBegin(text, 5, 5), 5u);
  EXPECT_EQ(LineBegin(text, 1), 0u);
  EXPECT_EQ(FindLineEnd(text, 5).breakAt, 6u);
  EXPECT_EQ(FindLineEnd(text, 5).next, 7u);
  EXPECT_EQ(FindLineEnd(text, 1).next, 4u);
  EXPECT_TRUE(FindLineEnd(text, 1).IsCrLf());
  EXPECT_EQ(FindLineEnd(text, 10).next, 11u);
  EXPECT_EQ(FindLineEnd(text, 12).breakAt, 13u);
  EXPECT_EQ(FindLineEnd(text, 12).next, 13u);
  EXPECT_EQ(FindLineBreak(text, 11), 13u);
}

// Where the line that holds each offset begins, looking back to each floor, and where its break
// is, against plain walks: lines shorter and longer than the sixteen bytes a vector search looks
// at once, and than the 64 it looks at in a turn.
TEST(LineEnds, BoundsFoundAcrossBlocks) {
  const std::string text = "ab\r\n" + std::string(40, 'x') + "\n\r" + std::string(17, 'y') +
                           "\r\n" + std::string(200, 'z') + "\nw";
  for (std::size_t floor = 0; floor <= text.size(); ++floor) {
    for (std::size_t at = floor; at <= text.size(); ++at) {
      std::size_t plain = at;
      while (plain > floor && !IsLineBreak(text[plain - 1]))
        --plain;
      ASSERT_EQ(LineBegin(text, at, floor), plain) << at << " down to " << floor;
    }
    std::size_t plainBreak = floor;
    while (plainBreak < text.size() && !IsLineBreak(text[plainBreak]))
      ++plainBreak;
    ASSERT_EQ(FindLineBreak(text, floor), plainBreak) << floor;
  }
}

// The plain reading of SurveyText's crLfOnly: whether every line break of `text` is CR LF (the
// text may end without one).
bool AllBreaksAreCrLf(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    if (end.breakAt < text.size() && !end.IsCrLf()) return false;
    at = end.next;
  }
  return true;
}

TEST(AllBreaksAreCrLf, TellsTextThatCanStayAsItStands) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},         {"a\r\nb\r\n", true}, {"a\r\nb", true},       {"a\r", false},
      {"a\nb", false},    {"a\rb", false},      {"\nb", false},         {"a\r\n\r\n", true},
      {"a\n\r\n", false}, {"a\r\r\n", false},   {"\r\n\r\n\r\n", true},
  };
  for (const auto& [bytes, crLfOnly] : cases)
    EXPECT_EQ(AllBreaksAreCrLf(bytes), crLfOnly) << bytes;
}

// The plain reading of what SurveyText tells.
TextSurvey PlainSurvey(std::string_view bytes) {
  const std::string_view text = UpToFirstNul(bytes);
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  return {text.size(), ascii, AllBreaksAreCrLf(text)};
}

// A NUL, a high byte or a stray break put at every offset of a text of CR LF lines, so that each
// falls before, on and after the edges of the blocks that the vector code reads.
TEST(SurveyText, TellsWhereTheTextEndsWhetherItIsAsciiAndWhetherItsBreaksAreCrLf) {
  const std::pair<std::string, TextSurvey> cases[] = {
      {"", {0, true, true}},
      {"a\r\nb\r\n", {6, true, true}},
      {"a\r", {2, true, false}},
      {"\na", {2, true, false}},
      {"a\r\0\n"s, {2, true, false}},
      {"a\0\xe9\rb"s, {1, true, true}},
      {"caf\xe9\r\n", {6, false, true}},
  };
  for (const auto& [bytes, expected] : cases) {
    const TextSurvey survey = SurveyText(bytes);
    EXPECT_EQ(survey.size, expected.size) << bytes;
    EXPECT_EQ(survey.ascii, expected.ascii) << bytes;
    EXPECT_EQ(survey.crLfOnly, expected.crLfOnly) << bytes;
  }
  std::string lines;
  for (int line = 0; line < 12; ++line)
    lines += std::string(static_cast<std::size_t>(line % 5), 'a') + "line\r\n";
  for (const std::string_view odd : {"\0"sv, "\x80"sv, "\r"sv, "\n"sv, "\r\r"sv, "\n\r\n"sv}) {
    for (std::size_t at = 0; at <= lines.size(); ++at) {
      const std::string bytes = lines.substr(0, at) + std::string(odd) + lines.substr(at);
      const TextSurvey survey = SurveyText(bytes);
      const TextSurvey plain = PlainSurvey(bytes);
      ASSERT_EQ(survey.size, plain.size) << at;
      ASSERT_EQ(survey.ascii, plain.ascii) << at;
      ASSERT_EQ(survey.crLfOnly, plain.crLfOnly) << at;
      const TextSurvey leavingBreaks = SurveyText(bytes, Breaks::Left);
      ASSERT_EQ(leavingBreaks.size, plain.size) << at;
      ASSERT_EQ(leavingBreaks.ascii, plain.ascii) << at;
    }
  }
}

}  // namespace
}  // namespace zv
