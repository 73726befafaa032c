#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;
using e2e::Output;

const std::string kNoRoom = "cannot write to standard output: No space left on device";
const std::string kNoReader = "cannot write to standard output: Broken pipe";

// Standard output that takes nothing: a full device, or a pipe no one reads any more while the
// caller ignores SIGPIPE. The run ends with status 1 and the reason on standard error, as the
// standard tools do; what it did to its files stays done.
const Case kCases[] = {
    {.name = "LinekeepAddsIntoAFullOutput",
     .tool = "linekeep",
     .args = {"a.txt", "plugin=Rewind"},
     .given = {{"a.txt", "x\r\n"}},
     .status = 1,
     .after = {{"a.txt", "x\r\nplugin=Rewind\r\n"}},
     .err = "linekeep: " + kNoRoom,
     .lanes = Lanes::NativeOnly,
     .output = Output::FullDevice},
    {.name = "LinekeepDeletesIntoAClosedPipe",
     .tool = "linekeep",
     .args = {"a.txt", "rewind", "NORMAL", "DEL"},
     .given = {{"a.txt", "x\r\nplugin=Rewind\r\n"}},
     .status = 1,
     .after = {{"a.txt", "x\r\n"}},
     .err = "linekeep: " + kNoReader,
     .lanes = Lanes::NativeOnly,
     .output = Output::ClosedPipe},
    {.name = "LinekeepRefusalIntoAFullOutput",
     .tool = "linekeep",
     .args = {"a.txt", "x", "LIST"},
     .given = {{"a.txt", "x\r\n"}},
     .status = 1,
     .err = "linekeep: " + kNoRoom,
     .lanes = Lanes::NativeOnly,
     .output = Output::FullDevice},
    {.name = "LinekeepUsageIntoAClosedPipe",
     .tool = "linekeep",
     .status = 1,
     .err = "linekeep: " + kNoReader,
     .lanes = Lanes::NativeOnly,
     .output = Output::ClosedPipe},
    {.name = "PathstampRewritesIntoAFullOutput",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games"},
     .given = {{"emu.cfg", "rom=c:\\Zarvex123\\x\n"}},
     .status = 1,
     .after = {{"emu.cfg", "rom=D:\\Games\\x\r\n"}},
     .err = "pathstamp: " + kNoRoom,
     .lanes = Lanes::NativeOnly,
     .output = Output::FullDevice},
    {.name = "PathstampFailureIntoAClosedPipe",
     .tool = "pathstamp",
     .args = {"missing.cfg", "D:\\Games"},
     .status = 1,
     .err = "pathstamp: " + kNoReader,
     .lanes = Lanes::NativeOnly,
     .output = Output::ClosedPipe},
    {.name = "LuckdipPicksIntoAFullOutput",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", "N"}},
     .status = 1,
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .err = "luckdip: " + kNoRoom,
     .lanes = Lanes::NativeOnly,
     .output = Output::FullDevice},
    {.name = "LuckdipPicksIntoAClosedPipe",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", "N"}},
     .status = 1,
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .err = "luckdip: " + kNoReader,
     .lanes = Lanes::NativeOnly,
     .output = Output::ClosedPipe},
};

E2E_TABLE(StandardOutput, kCases);

const std::string kClosed = "cannot write to standard output: Bad file descriptor";
const File kOldBackup = {"cfg/.a.txt.zv-old", "older\r\n"};

// Standard descriptors that the caller closed (`>&-`, `2>&-`): no file a run opens takes their
// place, so no console line and no warning (here about a backup an earlier run left) lands in
// one. The files are in a folder, so that the open folders do not take the closed places first.
// Lines to a closed standard output fail the run as any lost line does; what it did to its files
// stays done.
const Case kClosedCases[] = {
    {.name = "LinekeepWarnsWithStandardErrorClosed",
     .tool = "linekeep",
     .args = {"cfg/a.txt", "newline"},
     .given = {{"cfg/a.txt", "x\r\n"}, kOldBackup},
     .out = {"Occurence added!"},
     .after = {{"cfg/a.txt", "x\r\nnewline\r\n"}},
     .lanes = Lanes::NativeOnly,
     .output = Output::ErrorClosed},
    {.name = "LinekeepDeletesWithEveryStreamClosed",
     .tool = "linekeep",
     .args = {"cfg/a.txt", "rewind", "NORMAL", "DEL"},
     .given = {{"cfg/a.txt", "plugin=Rewind\r\nx\r\n"}, kOldBackup},
     .status = 1,
     .after = {{"cfg/a.txt", "x\r\n"}},
     .lanes = Lanes::NativeOnly,
     .output = Output::AllClosed},
    {.name = "LinekeepChangesNothingWithStandardOutputClosed",
     .tool = "linekeep",
     .args = {"cfg/a.txt", "X"},
     .given = {{"cfg/a.txt", "x\r\n"}},
     .lanes = Lanes::NativeOnly,
     .output = Output::Closed},
    {.name = "PathstampRewritesWithStandardOutputClosed",
     .tool = "pathstamp",
     .args = {"cfg/a.txt", "D:\\Games"},
     .given = {{"cfg/a.txt", "rom=c:\\Zarvex123\\x\n"}, kOldBackup},
     .status = 1,
     .after = {{"cfg/a.txt", "rom=D:\\Games\\x\r\n"}},
     .err = "pathstamp: " + kClosed,
     .lanes = Lanes::NativeOnly,
     .output = Output::Closed},
    {.name = "LuckdipPicksWithStandardOutputClosed",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", "N"}},
     .status = 1,
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .err = "luckdip: " + kClosed,
     .lanes = Lanes::NativeOnly,
     .output = Output::Closed},
    {.name = "LuckdipPicksWithEveryStreamClosed",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", "N"}, {"SetROM.bat", "set ROMPICKED=older\r\n"}},
     .status = 1,
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .lanes = Lanes::NativeOnly,
     .output = Output::AllClosed},
};

E2E_TABLE(ClosedStreams, kClosedCases);

}  // namespace
