// The Windows save's target as other programs and the user's names meet it, under Wine: runs on
// one file at the same time, which wait for each other; a target named by its short name or
// reached through a link, which is edited under its final name and keeps every name it had; and
// the files that runs which were ended leave beside it, which the next run removes or names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;

const std::vector<std::string> kRun = {"/c", "run.bat"};
const std::string kLinekeep = "\"%TOOLS%\\linekeep.exe\" ";
const std::string kPathstamp = "\"%TOOLS%\\pathstamp.exe\" ";
const std::string kLuckdip = "\"%TOOLS%\\luckdip.exe\" ";

File Batch(const std::string& name, const std::vector<std::string>& lines) {
  std::string text = "@echo off\r\n";
  for (const std::string& line : lines)
    text += line + "\r\n";
  return {name, text};
}

// A file whose rewrite takes a while, so that a run that starts just after another one meets it
// still at work: `lines` copies of `line`.
std::string Lines(const std::string& line, std::size_t lines) {
  std::string text;
  text.reserve((line.size() + 2) * lines);
  for (std::size_t i = 0; i < lines; ++i)
    text += line + "\r\n";
  return text;
}

// run.bat starts `background` (from bg.bat, its output dropped) and a moment later, while that is
// still at work, runs `foreground`; it waits until the background command is done, and prints
// both statuses.
std::vector<File> AtOnce(const std::string& background, const std::string& foreground,
                         const std::vector<std::string>& after = {}) {
  std::vector<std::string> lines = {"start \"\" /b cmd /c bg.bat",
                                    "ping -n 1 127.0.0.1 >nul",
                                    foreground + " >nul 2>nul",
                                    "echo foreground=%ERRORLEVEL%",
                                    ":wait",
                                    "ping -n 1 127.0.0.1 >nul",
                                    "if not exist bg.done goto wait",
                                    "type bg.done",
                                    "del bg.done"};
  lines.insert(lines.end(), after.begin(), after.end());
  return {Batch("bg.bat", {background + " >nul 2>nul", "echo background=%ERRORLEVEL%> bg.tmp",
                           "ren bg.tmp bg.done"}),
          Batch("run.bat", lines)};
}

std::vector<File> With(std::vector<File> files, const std::vector<File>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// run.bat has another program (cmd, through its redirection) hold `held` open for writing for
// about three seconds, and a second later runs `command`, which meets it held.
std::vector<File> WhileHeld(const std::string& held, const std::string& command,
                            const std::vector<File>& files) {
  return With(
      {Batch("hold.bat", {"ping -n 4 127.0.0.1 >nul"}),
       Batch("run.bat", {"start \"\" /b cmd /c hold.bat >> " + held, "ping -n 2 127.0.0.1 >nul",
                         command + " 2>nul", "echo status=%ERRORLEVEL%"})},
      files);
}

const std::string kBigList = Lines("line of a long list", 1000000);
const std::string kBigConfig = Lines("path=c:\\zarvex123\\roms", 600000);

Case Concurrent(Case c) {
  c.tool = "cmd";
  c.args = kRun;
  c.lanes = Lanes::WineOnly;
  return c;
}

const Case kConcurrentRuns[] = {
    // A program that has the file open for writing (here the run's own standard output) keeps
    // the run out: it waits, says so once, and fails after the bound with the file as it was.
    Concurrent(
        {.name = "FileHeldOpenIsWaitedForToTheBound",
         .given = {{"a.txt", "a\r\n"},
                   Batch("run.bat", {"set ZARVEX_LOCK_WAIT=1", kLinekeep + "a.txt b >> a.txt",
                                     "echo status=%ERRORLEVEL%"})},
         .out = {"status=1"},
         .status = 1,
         .err = "linekeep: 'a.txt' stayed locked by another program for 1 s; it is left as "
                "it was"}),
    // A program holds the file open for about three seconds from just before the run starts.
    Concurrent({.name = "FileLetGoWhileWaitedFor",
                .given = WhileHeld("a.txt", kLinekeep + "a.txt b", {{"a.txt", "a\r\n"}}),
                .out = {"Occurence added!", "status=0"},
                .after = {{"a.txt", "a\r\nb\r\n"}}}),
    Concurrent({.name = "ConfigLetGoWhileWaitedFor",
                .given = WhileHeld("emu.cfg", kPathstamp + "emu.cfg D:\\Games",
                                   {{"emu.cfg", "path=c:\\zarvex123\r\n"}}),
                .out = {"Completed!", "status=0"},
                .after = {{"emu.cfg", "path=D:\\Games\r\n"}}}),
    Concurrent({.name = "SetRomBatLetGoWhileWaitedFor",
                .given = WhileHeld("SetROM.bat", kLuckdip + "roms",
                                   {{"roms/game.nes", ""},
                                    {"roms/excluderoms.lst", ".lst\r\n"},
                                    {"SetROM.bat", "set ROMPICKED=older\r\n"}}),
                .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes", "status=0"},
                .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}}}),
    // Two runs started together on a file whose rewrite takes a while.
    Concurrent(
        {.name = "TwoAddsAtOnceBothLand",
         .given = With(
             AtOnce(kLinekeep + "list.txt first=1", kLinekeep + "list.txt second=2",
                    {"findstr /x /c:first=1 list.txt >nul && echo first landed",
                     "findstr /x /c:second=2 list.txt >nul && echo second landed", "del list.txt"}),
             {{"list.txt", kBigList}}),
         .out = {"foreground=0", "background=0", "first landed", "second landed"},
         .gone = {"list.txt"},
         .in32BitLane = true}),
    Concurrent(
        {.name = "PathstampThenLinekeepBothLand",
         .given = With(
             AtOnce(kPathstamp + "emu.cfg D:\\Games", kLinekeep + "emu.cfg plugin=Rewind",
                    {"findstr /c:zarvex123 emu.cfg >nul || echo all replaced",
                     "findstr /x /c:plugin=Rewind emu.cfg >nul && echo line added", "del emu.cfg"}),
             {{"emu.cfg", kBigConfig}}),
         .out = {"foreground=0", "background=0", "all replaced", "line added"},
         .gone = {"emu.cfg"}}),
};

E2E_TABLE(WindowsConcurrentRuns, kConcurrentRuns);

// A target named by its 8.3 short name (the one Wine gives this long name), or reached through a
// link: Wine shows the system a symlink of the host as the file or folder it leads to, as Windows
// shows a symlink or a junction. The final file is edited, under its long name, and every name
// and link stays.
const std::string kLongName = "emulator settings file.cfg";
const std::string kShortName = "EMUL~GB1.CFG";
const File kLinkToStore{"cfg/link.cfg", "", "../store/emu.cfg"};

const Case kTargetNames[] = {
    {.name = "PathstampByTheShortName",
     .tool = "pathstamp",
     .args = {kShortName, "D:\\Games"},
     .given = {{kLongName, "path=c:\\zarvex123\r\n"}},
     .out = {"Completed!"},
     .after = {{kLongName, "path=D:\\Games\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepByTheShortName",
     .tool = "linekeep",
     .args = {kShortName, "b"},
     .given = {{kLongName, "a\r\n"}},
     .out = {"Occurence added!"},
     .after = {{kLongName, "a\r\nb\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepThroughALinkToAFileElsewhere",
     .tool = "linekeep",
     .args = {"cfg\\link.cfg", "b"},
     .given = {{"store/emu.cfg", "a\r\n"}, kLinkToStore},
     .out = {"Occurence added!"},
     .after = {{"store/emu.cfg", "a\r\nb\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "PathstampThroughALinkedFolder",
     .tool = "pathstamp",
     .args = {"linked\\emu.cfg", "D:\\Games"},
     .given = {{"real/emu.cfg", "path=c:\\zarvex123\r\n"}, {"linked", "", "real"}},
     .out = {"Completed!"},
     .after = {{"real/emu.cfg", "path=D:\\Games\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "LuckdipWritesThroughALinkedSetRomBat",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", ""},
               {"roms/excluderoms.lst", ".lst\r\n"},
               {"scripts/SetROM.bat", "set ROMPICKED=older\r\n"},
               {"SetROM.bat", "", "scripts/SetROM.bat"}},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes"},
     .after = {{"scripts/SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .lanes = Lanes::WineOnly},
    // Files of the save go beside the file the link leads to, and are named there.
    {.name = "BackupBesideTheFileALinkLeadsToIsNamed",
     .tool = "linekeep",
     .args = {"cfg\\link.cfg", "b"},
     .given = {{"store/emu.cfg", "a\r\n"}, {"store/.emu.cfg.zv-old", "older\r\n"}, kLinkToStore},
     .out = {"Occurence added!"},
     .after = {{"store/emu.cfg", "a\r\nb\r\n"}},
     .err = "\\store\\.emu.cfg.zv-old' holds its content from before that rewrite",
     .lanes = Lanes::WineOnly},
};

E2E_TABLE(WindowsTargetNames, kTargetNames);

// A run that was ended (TerminateProcess, a power cut) leaves its temporary files "NAME.zvt" and
// eight hexadecimal digits; the next run on the file removes them, and nothing else.
const File kOwnTemporary{"a.txt.zvt0123abcd", "half of a new content"};
const File kOwnOldFile{"a.txt.zvt89abcdef", "a\r\n"};
const std::vector<File> kOthers = {{"a.txt.zvt0123abc", "7 digits"},
                                   {"a.txt.zvt0123abcd.txt", "longer"},
                                   {"b.txt.zvt01234567", "another file's"},
                                   {"a.txt.zvtnothex!", "not digits"}};

std::vector<File> Leftovers(std::vector<File> files) {
  files.insert(files.end(), kOthers.begin(), kOthers.end());
  return files;
}

const Case kLeftovers[] = {
    {.name = "TemporaryFilesOfEndedRunsGo",
     .tool = "linekeep",
     .args = {"a.txt", "b"},
     .given = Leftovers({{"a.txt", "a\r\n"}, kOwnTemporary, kOwnOldFile}),
     .out = {"Occurence added!"},
     .after = {{"a.txt", "a\r\nb\r\n"}},
     .gone = {kOwnTemporary.name, kOwnOldFile.name},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "TemporaryFilesGoEvenWhenNothingChanges",
     .tool = "linekeep",
     .args = {"a.txt", "a"},
     .given = Leftovers({{"a.txt", "a\r\n"}, kOwnTemporary}),
     .gone = {kOwnTemporary.name},
     .lanes = Lanes::WineOnly},
    {.name = "TemporaryFileOfSetRomBatGoes",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", ""},
               {"roms/excluderoms.lst", ".lst\r\n"},
               {"SetROM.bat", "set ROMPICKED=older\r\n"},
               {"SetROM.bat.zvt00000000", "set ROMPICKED=lost\r\n"}},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .gone = {"SetROM.bat.zvt00000000"},
     .lanes = Lanes::WineOnly},
    // A run that failed keeps its files read-only and names them: they stay.
    {.name = "TemporaryFileAFailedRunKeptStays",
     .tool = "cmd",
     .args = kRun,
     .given = {{"a.txt", "a\r\n"},
               kOwnTemporary,
               Batch("run.bat", {"attrib +r " + kOwnTemporary.name, kLinekeep + "a.txt b",
                                 "attrib -r " + kOwnTemporary.name})},
     .out = {"Occurence added!"},
     .after = {{"a.txt", "a\r\nb\r\n"}},
     .lanes = Lanes::WineOnly},
    // The advice names cmd's copy, each name quoted so that pasting it runs nothing else.
    {.name = "LeftoverBackupNamedWithACopyCommand",
     .tool = "linekeep",
     .args = {"100% & more.txt", "b"},
     .given = {{"100% & more.txt", "a\r\n"}, {".100% & more.txt.zv-old", "older\r\n"}},
     .out = {"Occurence added!"},
     .after = {{"100% & more.txt", "a\r\nb\r\n"}},
     .err = "if '100% & more.txt' is torn, copy that back (copy /y /b \".100\"^%\" & "
            "more.txt.zv-old\" \"100\"^%\" & more.txt\"); then remove '.100% & more.txt.zv-old'",
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(WindowsLeftovers, kLeftovers);

}  // namespace
