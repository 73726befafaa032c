#include "lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_file.h"

namespace zv {
namespace {

using namespace std::string_literals;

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
  CrLfOutput output(TextEncoding::Bytes, [&](std::string_view bytes) { written += bytes; });
  output.PutText(file.text);
  output.EndText();
  EXPECT_EQ(written, saved);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Lines,
    testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"LoneLf", "a\nb\n", {"a", "b"}},
        SplitCase{"LoneCr", "a\rb\r", {"a", "b"}},
        SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
        SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        SplitCase{"InnerEmptyLinesKept", "a\n\n\nb\n", {"a", "", "", "b"}},
        SplitCase{"OnlyABreak", "\r\n", {""}},
        SplitCase{"OnlyLoneCr", "\r", {""}},
        SplitCase{"TwoBreaks", "\n\n", {"", ""}},
        SplitCase{"MixedBreaks", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        SplitCase{"LongLinesAcrossBlocks", std::string(40, 'x') + "\r\n" + std::string(17, 'y'),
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

TEST(AllBreaksAreCrLf, TellsTextThatCanStayAsItStands) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},        {"a\r\nb\r\n", true}, {"a\r\nb", true},     {"a\r", false},
      {"a\nb", false},   {"a\rb", false},      {"\nb", false},       {"a\r\n\r\n", true},
      {"a\n\r\n", false}, {"a\r\r\n", false},  {"\r\n\r\n\r\n", true},
  };
  for (const auto& [bytes, crLfOnly] : cases) EXPECT_EQ(AllBreaksAreCrLf(bytes), crLfOnly) << bytes;
}

}  // namespace
}  // namespace zv
