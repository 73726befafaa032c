#include "result_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../cmd_batch_model.h"
#include "failure.h"

namespace zv::picker {
namespace {

// cmd must give ROMPICKED exactly the name and run nothing in it; plain names keep the line that
// callers have always read.
TEST(ResultLine, QuotesNamesThatCmdWouldActOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"game.nes", "set ROMPICKED=game.nes\r\n"},
      {"", "set ROMPICKED=\r\n"},
      {"Super Game (U) [!].nes", "set ROMPICKED=Super Game (U) [!].nes\r\n"},
      {"roms\\Tom & Jerry (U).zip", "set \"ROMPICKED=roms\\Tom & Jerry (U).zip\"\r\n"},
      {"100% Pure", "set \"ROMPICKED=100%% Pure\"\r\n"},
      {"%PATH%", "set \"ROMPICKED=%%PATH%%\"\r\n"},
      {"Game^2.zip", "set \"ROMPICKED=Game^2.zip\"\r\n"},
      {"a|b", "set \"ROMPICKED=a|b\"\r\n"},
      {"<in>", "set \"ROMPICKED=<in>\"\r\n"},
      {"a & mkdir x & rem .zip", "set \"ROMPICKED=a & mkdir x & rem .zip\"\r\n"},
  };
  for (const auto& [value, line] : cases)
    EXPECT_EQ(ResultLine(value), line) << value;
}

// What cmd makes of SetROM.bat holding the line for `name`: ROMPICKED is exactly the name and
// nothing else runs.
void ExpectCmdSetsExactly(const std::string& name) {
  const cmd_model::BatchRun run = cmd_model::RunBatch(ResultLine(name));
  EXPECT_FALSE(run.somethingElse) << "cmd runs more than SET for: " << name;
  EXPECT_EQ(run.variable, "ROMPICKED") << name;
  EXPECT_EQ(run.value, name) << "ROMPICKED for: " << name;
}

// The model catches the line that quoting alone gave a name holding a quote.
TEST(CmdBatchModel, SeesACommandAfterAnOddQuote) {
  const cmd_model::BatchRun run =
      cmd_model::RunBatch("set \"ROMPICKED=x\"&echo INJECTED>pwned.txt&rem \"\"\r\n");
  EXPECT_TRUE(run.somethingElse);
  EXPECT_EQ(run.value, "x");
  EXPECT_TRUE(cmd_model::RunBatch("set \"ROMPICKED=%PATH%\"\r\n").somethingElse);
  EXPECT_EQ(cmd_model::RunBatch("set ROMPICKED=a\"b\r\n").value, "a\"b");
}

TEST(ResultLine, CmdSetsExactlyTheNameAndRunsNothing) {
  const char* const names[] = {
      "x\"&echo INJECTED>pwned.txt&rem \"",
      "a\"b",
      "\"",
      "\"\"",
      "\"&\"",
      "a\" | b",
      "a\" > out.txt",
      "a\"<in",
      "a\"^",
      "a\"^\"",
      "a\"^^&b",
      "a\" (b) & c",
      "a\"%PATH%\"",
      "\"%1\"&%%",
      "a\"&\"b\"&c",
      "Tom & \"Jerry\" (U).zip",
      "100% \"Pure\" & more",
      "a\"b\"c\"&d",
      "\t\"&\t",
      "a=b\"&c=d",
      "\x83|\"&\x83\\",
  };
  for (const char* name : names)
    ExpectCmdSetsExactly(name);
}

// Every name of up to four characters drawn from those cmd treats apart, with a letter and a
// blank: each is either written so that cmd sets exactly it, or refused; only a name holding /?
// is refused among them.
TEST(ResultLine, EveryShortNameOfSpecialCharacters) {
  const std::string alphabet = "\"&|<>^%()! a=/?";
  std::vector<std::string> names = {""};
  for (std::size_t length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& name : names) {
      if (name.size() + 1 != length) continue;
      for (const char c : alphabet)
        longer.push_back(name + c);
    }
    names.insert(names.end(), longer.begin(), longer.end());
  }
  for (const std::string& name : names) {
    if (name.find("/?") != std::string::npos) {
      EXPECT_THROW(ResultLine(name), Failure) << name;
      continue;
    }
    ExpectCmdSetsExactly(name);
    if (testing::Test::HasFailure()) break;  // one report, not thousands
  }
}

// A name no line can hand to cmd intact is refused with the reason.
TEST(ResultLine, RefusesWhatCmdCannotRead) {
  const std::pair<std::string, const char*> cases[] = {
      {"a\nb", "line break"}, {"a\rb", "carriage return"}, {"a\x1a", "1A"},
      {"x /?", "help"},       {"\"&/?\"", "help"},
  };
  for (const auto& [name, reason] : cases) {
    try {
      ResultLine(name);
      ADD_FAILURE() << "not refused: " << name;
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      EXPECT_TRUE(message.starts_with("the name '" + name + "' cannot be written into SetROM.bat"))
          << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
  }
  EXPECT_THROW(ResultLine(std::string("a\0b", 3)), Failure);
}

// cmd reads 8191 characters of a line, the CR LF not counted; the line is counted as written,
// each % doubled, in the bytes of its code page.
TEST(WholeForCmd, RefusesALineThatCmdWouldCut) {
  const std::string longest = std::string(kLongestBatchLine - 14, 'x');  // "set ROMPICKED=" is 14
  EXPECT_EQ(WholeForCmd(ResultLine(longest), longest), ResultLine(longest));
  const std::string cases[] = {
      longest + "y",
      longest.substr(3) + "%%",  // within the limit but for the doubling and the quotes
      longest.substr(12) + "&mkdir PWNED",
  };
  for (const std::string& name : cases) {
    try {
      WholeForCmd(ResultLine(name), name);
      ADD_FAILURE() << "not refused: a name of " << name.size() << " characters";
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      // The message names so long a name by its start and its length.
      EXPECT_TRUE(message.starts_with("the name '" + name.substr(0, 100) + "...' (" +
                                      std::to_string(name.size()) +
                                      " bytes) cannot be written into SetROM.bat"))
          << message;
      EXPECT_NE(message.find("cmd reads 8191"), std::string::npos) << message;
    }
  }
}

TEST(StripExtension, CutsAtTheLastDotOfTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Game (E).zip", "Game (E)"},
      {"a.b.c", "a.b"},
      {"noext", "noext"},
      {".nes", ""},
      {"sub.d\\game", "sub.d\\game"},
      {"C:game", "C:game"},
      {"d.x:game", "d.x:game"},
      {"dir\\g.nes", "dir\\g"},
      {"trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [name, stripped] : cases)
    EXPECT_EQ(StripExtension(name), stripped) << name;
}

}  // namespace
}  // namespace zv::picker
