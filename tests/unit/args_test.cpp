#include "args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

struct CommandLineCase {
  const char* name;
  std::string commandLine;
  std::vector<std::string> words;
};

class SplitCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(SplitCommandLineTest, SplitsLikeTheSystemShell) {
  EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().words);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    testing::Values(CommandLineCase{"Empty", "", {}},
                    CommandLineCase{"OnlySeparators", " \t\x01\x1f ", {}},
                    CommandLineCase{"Plain",
                                    "luckdip.exe D:\\Roms games.txt",
                                    {"luckdip.exe", "D:\\Roms", "games.txt"}},
                    CommandLineCase{"ControlBytesSeparate",
                                    "a\tb\x01"
                                    "c\x1f"
                                    "d\r\ne",
                                    {"a", "b", "c", "d", "e"}},
                    CommandLineCase{"QuotedProgramName",
                                    "\"C:\\Program Files\\t.exe\" x",
                                    {"C:\\Program Files\\t.exe", "x"}},
                    CommandLineCase{"QuotedStretchKeepsBlanks", "t \"a b\"  c", {"t", "a b", "c"}},
                    CommandLineCase{"QuotesInsideAWord", "t ab\"c d\"e", {"t", "abc de"}},
                    CommandLineCase{"QuotesDropped", "t \"x\"\"y\"", {"t", "xy"}},
                    CommandLineCase{"UnclosedQuoteRunsToTheEnd", "t \"a b  c", {"t", "a b  c"}},
                    CommandLineCase{"EmptyPairDropped", "t \"\" b", {"t", "b"}},
                    CommandLineCase{"SeveralEmptyPairsDropped", "t \"\"\"\" \"\" b", {"t", "b"}},
                    CommandLineCase{"EmptyPairBeforeAWord", "t \"\"ab", {"t", "ab"}},
                    CommandLineCase{"EmptyPairAtTheEnd", "t a \"\"", {"t", "a"}},
                    CommandLineCase{"LoneQuoteAtTheEnd", "t a \"", {"t", "a"}},
                    CommandLineCase{"ThreeQuotes", "t \"\"\" b", {"t", " b"}},
                    CommandLineCase{"QuotedBlankIsAnArgument", "t \" \" b", {"t", " ", "b"}},
                    CommandLineCase{"NulEndsTheLine", "t a\0b"s, {"t", "a"}},
                    CommandLineCase{"HighBytesAreNotSeparators", "t \xa0\xff", {"t", "\xa0\xff"}}),
    [](const auto& row) { return row.param.name; });

TEST(Args, CountsFromOneAndReadsEmptyPastTheEnd) {
  const Args args({"first", "", "second"});
  EXPECT_EQ(args.Count(), 2u);
  EXPECT_EQ(args[1], "first");
  EXPECT_EQ(args[2], "second");
  EXPECT_EQ(args[3], "");
  EXPECT_EQ(args[0], "");
}

}  // namespace
}  // namespace zv
