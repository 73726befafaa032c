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

}  // namespace
