#include "result_script.h"

#include <gtest/gtest.h>

#include <utility>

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
