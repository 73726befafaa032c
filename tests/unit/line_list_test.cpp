#include "line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class LineListSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LineListSplit, LoadsTheLinesAndSavesThemWithCrLf) {
  const SplitCase& c = GetParam();
  const LineList list = LineList::FromBytes(c.bytes);
  ASSERT_EQ(list.Count(), c.lines.size());
  std::string saved;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(list.Line(i), c.lines[i]) << "line " << i;
    saved += c.lines[i] + "\r\n";
  }
  EXPECT_EQ(list.ToBytes(), saved);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Bytes, LineListSplit,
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
        SplitCase{"NulEndsTheText", "a\nb\0c\nd\n"s, {"a", "b"}},
        SplitCase{"NulFirst", "\0abc"s, {}},
        SplitCase{"NulRightAfterCr", "a\r\0\nb"s, {"a"}},
        SplitCase{"HighBytesKept", "caf\xe9\t \n\xff\xfe", {"caf\xe9\t ", "\xff\xfe"}},
        SplitCase{"BlanksKept", "  a  \r\n\t", {"  a  ", "\t"}}),
    [](const auto& row) { return row.param.name; });

TEST(LineList, AppendReplaceAndClear) {
  LineList list = LineList::FromBytes("one\ntwo\n");
  list.Append("three");
  list.Replace(0, "ONE");
  list.Append("");
  EXPECT_EQ(list.ToBytes(), "ONE\r\ntwo\r\nthree\r\n\r\n");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.ToBytes(), "");
}

TEST(LineList, ManyOwnLinesStayIntact) {
  // Appended lines share storage blocks; none may be overwritten by a later one.
  LineList list;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i));
    list.Append(expected.back());
  }
  list.Append(std::string(200000, 'y'));
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.Line(i), expected[i]);
  EXPECT_EQ(list.Line(expected.size()).size(), 200000u);
}

TEST(LineList, RemoveUnlessKeepsOrder) {
  LineList list = LineList::FromBytes("abc\nxyz\nCAB\nq\n");
  EXPECT_EQ(list.RemoveUnless([](std::string_view line) { return line.size() != 3; }), 3u);
  EXPECT_EQ(list.ToBytes(), "q\r\n");
}

TEST(LineList, MovedListKeepsItsLines) {
  LineList list = LineList::FromBytes("loaded\n");
  list.Append("appended");
  LineList moved = std::move(list);
  EXPECT_EQ(moved.ToBytes(), "loaded\r\nappended\r\n");
}

}  // namespace
}  // namespace zv
