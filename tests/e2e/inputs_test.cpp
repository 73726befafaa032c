// Inputs that are no files on a disk: a list, a game list or an exclusion file that is a FIFO is
// not found, as a missing file is, and the run never waits on it for a writer. (The Windows
// lane's devices, NUL and COM1, are rows of the Devices table.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

struct FifoCase {
  std::string name;
  std::string tool;
  std::vector<std::string> args;
  std::vector<e2e::File> given;
  std::string fifo;  // made a FIFO, which no program writes to
  std::vector<std::string> out;
};

const e2e::File kOnlyGames{"roms/excluderoms.lst", ".lst\r\n"};

const FifoCase kFifoCases[] = {
    {.name = "exclusion file",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", "game.nes\r\n"}},
     .fifo = "roms/excluderoms.lst",
     .out = {"roms\\excluderoms.lst not found, roms exclusion ignored.",
             "Pick from list:roms\\games.txt", "-->Rom picked:game.nes"}},
    {.name = "game list",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {kOnlyGames},
     .fifo = "roms/games.txt",
     .out = {"Pick from list:roms\\games.txt", "GameList not found", "-->Rom picked:"}},
    {.name = "list of occurrences",
     .tool = "linekeep",
     .args = {"a.txt", "list.txt", "FILE"},
     .given = {{"a.txt", "x\r\n"}},
     .fifo = "list.txt",
     .out = {"fichier:list.txt not found!"}},
};

TEST(InputsThatAreNoFiles, FifoIsNotFound) {
  if (e2e::CurrentLane() != e2e::Lane::Native) GTEST_SKIP() << "a case of the native lane";
  for (const FifoCase& c : kFifoCases) {
    SCOPED_TRACE(c.name);
    e2e::TempFolder folder;
    e2e::CreateFiles(folder.Path(), c.given);
    ASSERT_EQ(::mkfifo((folder.Path() / c.fifo).c_str(), 0600), 0);
    const e2e::Outcome outcome = e2e::RunTool(c.tool, c.args, folder.Path());
    EXPECT_EQ(e2e::Lines(outcome.out), c.out);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
