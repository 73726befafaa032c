// Cases that only Windows can show: the tools started by a real batch interpreter from raw
// command lines, and their results consumed by it; names outside the code pages, paths past
// MAX_PATH and both views of the registry, as the system calls of the Windows build meet them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;

// A batch file run.bat with the given lines, which cmd reads in the OEM code page (437 here); the
// tools are found through %TOOLS%.
File Batch(const std::vector<std::string>& lines) {
  std::string text = "@echo off\r\n";
  for (const std::string& line : lines)
    text += line + "\r\n";
  return {"run.bat", text};
}

const std::vector<std::string> kRun = {"/c", "run.bat"};
const File kGame{"roms/game.nes", ""};
const File kOnlyGames{"roms/excluderoms.lst", ".lst\r\n"};
const std::string kInjection = "x\"&echo INJECTED>pwned.txt&rem \"";
const std::string kBrackets = "a\"(b)^c|d<e";
const std::string kLongestForCmd(8177, 'n');

const Case kCases[] = {
    {.name = "ResultScriptSetsTheVariable",
     .tool = "cmd",
     .args = kRun,
     .given = {kGame, kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms rmvext includedir", "echo status=%ERRORLEVEL%",
                      "call SetROM.bat", "echo picked=%ROMPICKED%"})},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes", "status=0", "picked=roms\\game"},
     .after = {{"SetROM.bat", "set ROMPICKED=roms\\game\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    // Whatever a list line holds, cmd sets the variable to it and runs none of it.
    {.name = "ListLineWithQuotesRunsNothing",
     .tool = "cmd",
     .args = kRun,
     .given = {{"roms/games.txt", kInjection + "\r\n"},
               kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms games.txt >nul", "call SetROM.bat",
                      "set ROMPICKED", "if exist pwned.txt echo ran"})},
     .out = {"ROMPICKED=" + kInjection},
     .after = {{"SetROM.bat", "set \"ROMPICKED=x\"^&echo INJECTED^>pwned.txt^&rem \"\"\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "CaretsAndBracketsAfterAQuoteStay",
     .tool = "cmd",
     .args = kRun,
     .given = {{"roms/games.txt", kBrackets + "\r\n"},
               kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms games.txt >nul", "call SetROM.bat",
                      "set ROMPICKED"})},
     .out = {"ROMPICKED=" + kBrackets},
     .after = {{"SetROM.bat", "set \"ROMPICKED=a\"^(b^)^^c^|d^<e\"\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "EmptyPickLeavesTheVariableEmpty",
     .tool = "cmd",
     .args = kRun,
     .given = {kOnlyGames, Batch({"set ROMPICKED=stale", "\"%TOOLS%\\luckdip.exe\" roms games.txt",
                                  "call SetROM.bat", "if \"%ROMPICKED%\"==\"\" echo no game"})},
     .out = {"Pick from list:roms\\games.txt", "GameList not found", "-->Rom picked:", "no game"},
     .after = {{"SetROM.bat", "set ROMPICKED=\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "EmptyQuotedArgumentsAreDropped",
     .tool = "cmd",
     .args = kRun,
     .given = {kGame, kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" \"\" roms \"\"\"\" rmvext \"\"",
                      "echo status=%ERRORLEVEL%"})},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes", "status=0"},
     .after = {{"SetROM.bat", "set ROMPICKED=game\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "QuotedStretchesKeepTheirBlanks",
     .tool = "cmd",
     .args = kRun,
     .given = {{"My Roms/Space Game.nes", ""},
               {"My Roms/excluderoms.lst", ".lst"},
               Batch({"\"%TOOLS%\\luckdip.exe\" My\" \"Roms\t\"rmv\"ext", "type SetROM.bat",
                      "\"%TOOLS%\\luckdip.exe\" \"My Roms\\\" includedir", "type SetROM.bat"})},
     .out = {"Pick from folder:My Roms\\", "-->Rom picked:Space Game.nes",
             "set ROMPICKED=Space Game", "Pick from folder:My Roms\\",
             "-->Rom picked:Space Game.nes", "set ROMPICKED=My Roms\\Space Game.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=My Roms\\Space Game.nes\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "UnclosedQuoteRunsToTheEnd",
     .tool = "cmd",
     .args = kRun,
     .given = {{"roms/games list.txt", "Racer.nes\r\n"},
               kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms \"games list.txt"})},
     .out = {"Pick from list:roms\\games list.txt", "-->Rom picked:Racer.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=Racer.nes\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "ErrorlevelAfterUsageAndFailure",
     .tool = "cmd",
     .args = kRun,
     .given = {Batch({"\"%TOOLS%\\luckdip.exe\" >nul", "echo usage=%ERRORLEVEL%",
                      "\"%TOOLS%\\luckdip.exe\" nofolder >nul 2>nul", "echo missing=%ERRORLEVEL%",
                      "exit /b 0"})},
     .out = {"usage=0", "missing=1"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "ReadOnlyFilesAreLeftAsTheyWere",
     .tool = "cmd",
     .args = kRun,
     .given = {kGame,
               kOnlyGames,
               {"emu.cfg", "a=c:\\zarvex123\n"},
               {"SetROM.bat", "set ROMPICKED=older\r\n"},
               Batch({"attrib +r emu.cfg", "attrib +r SetROM.bat",
                      "\"%TOOLS%\\pathstamp.exe\" emu.cfg D:\\Z 2>nul",
                      "echo pathstamp=%ERRORLEVEL%", "\"%TOOLS%\\linekeep.exe\" emu.cfg new 2>nul",
                      "echo linekeep=%ERRORLEVEL%", "\"%TOOLS%\\luckdip.exe\" roms >nul 2>nul",
                      "echo luckdip=%ERRORLEVEL%", "exit /b 0"})},
     .out = {"Error: Unexpected!", "pathstamp=1", "linekeep=1", "luckdip=1"},
     .lanes = Lanes::WineOnly},
    // cmd reads the longest line whole; a longer one it would cut, and run the rest of it, is
    // never written. (Wine's cmd warns on standard error that it may have cut the longest line,
    // which it reads whole.)
    {.name = "LongestLineSetsTheWholeName",
     .tool = "cmd",
     .args = kRun,
     .given = {{"roms/games.txt", kLongestForCmd + "\r\n"},
               kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms games.txt >nul", "call SetROM.bat 2>nul",
                      "echo %ROMPICKED%> value.txt",
                      "for %%f in (value.txt) do echo %%~zf bytes"})},
     .out = {"8179 bytes"},
     .after = {{"SetROM.bat", "set ROMPICKED=" + kLongestForCmd + "\r\n"},
               {"value.txt", kLongestForCmd + "\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LineCmdWouldCutRunsNothing",
     .tool = "cmd",
     .args = kRun,
     .given = {{"roms/games.txt", std::string(8165, 'x') + "&mkdir PWNED\r\n"},
               kOnlyGames,
               {"SetROM.bat", "set ROMPICKED=older\r\n"},
               Batch({"\"%TOOLS%\\luckdip.exe\" roms games.txt >nul 2>nul",
                      "echo status=%ERRORLEVEL%", "call SetROM.bat", "echo %ROMPICKED%",
                      "if exist PWNED echo ran"})},
     .out = {"status=1", "older"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(BatchScripts, kCases);

// Names outside the ANSI code page (1252 here). The tools print in the OEM code page (437 here),
// which holds Ω (as 0xEA); a line with a character it lacks is printed in UTF-8.
const std::string kOmega = "Ωmega.txt";
const std::string kOmegaInConsole = "\xeamega.txt";
const std::string kGameName = "ゲーム.txt";
const std::string kDmitry = "Дмитрий/";

const Case kWideNames[] = {
    // The batch changes into the one folder beside it, whose name it cannot spell in its own
    // code page.
    {.name = "CurrentFolderOutsideTheCodePage",
     .tool = "cmd",
     .args = kRun,
     .given = {{kDmitry + "roms/game.nes", ""},
               {kDmitry + "roms/excluderoms.lst", ".lst"},
               {kDmitry + "emu.cfg", "path=c:\\zarvex123\r\n"},
               {kDmitry + "list.txt", "a\r\n"},
               Batch({"for /d %%f in (*) do cd \"%%f\"", "\"%TOOLS%\\luckdip.exe\" roms",
                      "\"%TOOLS%\\pathstamp.exe\" emu.cfg D:\\Games",
                      "\"%TOOLS%\\linekeep.exe\" list.txt b"})},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes", "Completed!", "Occurence added!"},
     .after = {{kDmitry + "SetROM.bat", "set ROMPICKED=game.nes\r\n"},
               {kDmitry + "emu.cfg", "path=D:\\Games\r\n"},
               {kDmitry + "list.txt", "a\r\nb\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "PathstampRewritesAFileNamedOutsideTheCodePage",
     .tool = "pathstamp",
     .args = {kOmega, "D:\\Games"},
     .given = {{kOmega, "path=c:\\zarvex123\r\n"}},
     .out = {"Completed!"},
     .after = {{kOmega, "path=D:\\Games\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepEditsAndListsNamedOutsideTheCodePage",
     .tool = "linekeep",
     .args = {kGameName, kOmega, "FILE"},
     .given = {{kGameName, "x=1\r\n"}, {kOmega, "x=1\r\ny=2\r\n"}},
     .out = {"Occurence added!"},
     .after = {{kGameName, "x=1\r\ny=2\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "NamePrintedInTheConsoleCodePage",
     .tool = "pathstamp",
     .args = {kOmega, "D:\\Games"},
     .out = {"Error: File not found:" + kOmegaInConsole},
     .status = 1,
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "NameTheConsoleCodePageLacksPrintedInUtf8",
     .tool = "linekeep",
     .args = {kGameName, "x=1"},
     .out = {"fichier:" + kGameName + " not found!"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(WideNames, kWideNames);

// A run's standard output and standard error, redirected to one log, are in one encoding: the
// console's code page (437 here) when it holds every line of the run, else UTF-8 throughout. The
// batch names the folder Zoë in code page 437 (ë is 89).
Case LogOfOneRun(const std::string& name, const std::string& game, const std::string& log) {
  return {.name = name,
          .tool = "cmd",
          .args = kRun,
          .given = {{"Zoë/games.txt", game + " /?.nes\r\n"},
                    {"Zoë/excluderoms.lst", ".lst\r\n"},
                    Batch({"\"%TOOLS%\\luckdip.exe\" Zo\x89 games.txt > log.txt 2>&1"})},
          .status = 1,
          .after = {{"log.txt", log}},
          .lanes = Lanes::WineOnly};
}

const Case kLogs[] = {
    Tagged(LogOfOneRun(
        "LogInUtf8WhenTheCodePageLacksACharacter", "Bjørn",
        "Pick from list:Zoë\\games.txt\r\n-->Rom picked:Bjørn /?.nes\r\nluckdip: the name "
        "'Bjørn /?.nes' cannot be written into SetROM.bat: SET would show its help for "
        "its /?\r\n")),
    Tagged(LogOfOneRun(
        "LogInTheConsoleCodePageWhenItHoldsEveryLine", "Björn",
        "Pick from list:Zo\x89\\games.txt\r\n-->Rom picked:Bj\x94rn /?.nes\r\nluckdip: the "
        "name 'Bj\x94rn /?.nes' cannot be written into SetROM.bat: SET would show its help "
        "for its /?\r\n")),
};

E2E_TABLE(OutputEncoding, kLogs);

// Every byte but NUL and the line breaks, between two letters.
std::string EveryByteOfALine() {
  std::string line = "x";
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '\r' && byte != '\n') line += static_cast<char>(byte);
  }
  return line + "x";
}

// An 8-bit list line goes from the ANSI code page into the program's text and back into an 8-bit
// target (one that holds no UTF-8): every byte must come back as it was, those that code page
// 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) included.
const Case kAnsiText[] = {
    {.name = "EveryByteComesBackFromTheCodePage",
     .tool = "linekeep",
     .args = {"a.txt", "list.txt", "FILE"},
     .given = {{"a.txt", "caf\xe9\r\n"}, {"list.txt", EveryByteOfALine() + "\r\n"}},
     .out = {"Occurence added!"},
     .after = {{"a.txt", "caf\xe9\r\n" + EveryByteOfALine() + "\r\n"}},
     .in32BitLane = true},
};

E2E_TABLE(AnsiText, kAnsiText);

// A chain of folders `length` characters long, no name longer than 100.
std::string FolderChain(std::size_t length) {
  std::string folder;
  char letter = 'a';
  while (length > 100) {
    const std::size_t part = std::min<std::size_t>(100, length - 2);
    folder += std::string(part, letter++) + "/";
    length -= part + 1;
  }
  return folder + std::string(length, letter);
}

// A chain of folders in the case's folder whose Windows path under Wine is `length` characters.
std::string FolderOfLength(std::size_t length) {
  return FolderChain(length - (e2e::WinePathLength("f") - 1));
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// MAX_PATH counts the terminating NUL: 259 characters is the longest path the short form takes.
constexpr std::size_t kLongestShortPath = 259;
// Every path in it is past MAX_PATH.
const std::string kDeep = FolderOfLength(300);
// The name of its exclusion file, as Luckdip forms it from the folder given, is just past
// MAX_PATH even before the current folder is put in front of it (Wine limits the short form by
// that); the folder's own name is not.
const std::string kExclusionJustPast =
    FolderChain(kLongestShortPath + 2 - std::string("\\excluderoms.lst").size());
// Folders of 248 to 259 characters: the files in them are within MAX_PATH, but a temporary file
// beside them is not (and GetTempFileName refuses such folders).
const std::string kNear248 = FolderOfLength(248);
const std::string kNear252 = FolderOfLength(252);

// 255 characters, the most a name can hold.
const std::string kLongestName = std::string(251, 'n') + ".txt";

const File kOnlyGamesDeep{kDeep + "/excluderoms.lst", ".lst\r\n"};

const Case kLongPaths[] = {
    {.name = "LuckdipListsAFolderPastTheLimit",
     .tool = "luckdip",
     .args = {Backslashed(kDeep)},
     .given = {{kDeep + "/game.nes", ""}, kOnlyGamesDeep},
     .out = {"Pick from folder:" + Backslashed(kDeep) + "\\", "-->Rom picked:game.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LuckdipReadsAListPastTheLimit",
     .tool = "luckdip",
     .args = {Backslashed(kDeep), "games.txt"},
     .given = {{kDeep + "/games.txt", "a.zip\r\nb.nes\r\n"},
               {kDeep + "/excluderoms.lst", ".zip\r\n"}},
     .out = {"Pick from list:" + Backslashed(kDeep) + "\\games.txt", "-->Rom picked:b.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=b.nes\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "ExclusionFileJustPastTheLimitHonoured",
     .tool = "luckdip",
     .args = {Backslashed(kExclusionJustPast)},
     .given = {{kExclusionJustPast + "/game.nes", ""},
               {kExclusionJustPast + "/excluderoms.lst", ".lst\r\n"}},
     .out = {"Pick from folder:" + Backslashed(kExclusionJustPast) + "\\",
             "-->Rom picked:game.nes"},
     .after = {{"SetROM.bat", "set ROMPICKED=game.nes\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "PathstampRewritesAFilePastTheLimit",
     .tool = "pathstamp",
     .args = {Backslashed(kDeep) + "\\emu.cfg", "D:\\Games"},
     .given = {{kDeep + "/emu.cfg", "path=c:\\zarvex123\n"}},
     .out = {"Completed!"},
     .after = {{kDeep + "/emu.cfg", "path=D:\\Games\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepEditsByAListPastTheLimit",
     .tool = "linekeep",
     .args = {Backslashed(kDeep) + "\\a.txt", Backslashed(kDeep) + "\\list.txt", "FILE", "DEL"},
     .given = {{kDeep + "/a.txt", "keep\r\ndrop 1\r\ndrop 2\r\n"},
               {kDeep + "/list.txt", "drop\r\n"}},
     .out = {"Occurence deleted!"},
     .after = {{kDeep + "/a.txt", "keep\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "PathstampRewritesInAFolderNearTheLimit",
     .tool = "pathstamp",
     .args = {Backslashed(kNear248) + "\\emu.cfg", "D:\\Games"},
     .given = {{kNear248 + "/emu.cfg", "path=c:\\zarvex123\r\n"}},
     .out = {"Completed!"},
     .after = {{kNear248 + "/emu.cfg", "path=D:\\Games\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepRewritesInAFolderNearTheLimit",
     .tool = "linekeep",
     .args = {Backslashed(kNear252) + "\\a.txt", "new"},
     .given = {{kNear252 + "/a.txt", "old\n"}},
     .out = {"Occurence added!"},
     .after = {{kNear252 + "/a.txt", "old\r\nnew\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    // Its temporary file beside it takes the name cut short: the name has no room to grow.
    {.name = "LinekeepRewritesAFileOfTheLongestName",
     .tool = "linekeep",
     .args = {kLongestName, "new"},
     .given = {{kLongestName, "old\n"}},
     .out = {"Occurence added!"},
     .after = {{kLongestName, "old\r\nnew\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(LongPaths, kLongPaths);

// A device name is no file to rewrite, in any case of its letters, in any folder and in the
// device namespace alike: refused before anything is read or written, and no file appears.
const std::string kNotRegular = "is not a regular file; it is left as it is";

const Case kDevices[] = {
    {.name = "LinekeepRefusesNul",
     .tool = "linekeep",
     .args = {"NUL", "text"},
     .status = 1,
     .err = "'NUL' " + kNotRegular,
     .lanes = Lanes::WineOnly},
    {.name = "LinekeepRefusesNulByAList",
     .tool = "linekeep",
     .args = {"nul", "list.txt", "FILE"},
     .given = {{"list.txt", "text\r\n"}},
     .status = 1,
     .err = "'nul' " + kNotRegular,
     .lanes = Lanes::WineOnly},
    {.name = "LinekeepRefusesNulInAFolder",
     .tool = "linekeep",
     .args = {"roms\\NUL", "text"},
     .given = {{"roms/game.nes", ""}},
     .status = 1,
     .err = kNotRegular,
     .lanes = Lanes::WineOnly},
    {.name = "PathstampRefusesNul",
     .tool = "pathstamp",
     .args = {"NUL", "D:\\Z"},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "'NUL' " + kNotRegular,
     .lanes = Lanes::WineOnly},
    {.name = "PathstampRefusesTheDeviceNamespace",
     .tool = "pathstamp",
     .args = {"\\\\.\\NUL", "D:\\Z"},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = kNotRegular,
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    // An input named after a device is not found, as a missing file is: never opened, so that
    // a serial port that sends nothing cannot keep the run waiting.
    {.name = "LinekeepListNamedNulIsNotFound",
     .tool = "linekeep",
     .args = {"a.txt", "NUL", "FILE"},
     .given = {{"a.txt", "x\r\n"}},
     .out = {"fichier:NUL not found!"},
     .lanes = Lanes::WineOnly},
    {.name = "LinekeepListNamedCom1IsNotFound",
     .tool = "linekeep",
     .args = {"a.txt", "COM1", "FILE"},
     .given = {{"a.txt", "x\r\n"}},
     .out = {"fichier:COM1 not found!"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "LinekeepListCom1WithAnExtensionIsNotFound",
     .tool = "linekeep",
     .args = {"a.txt", "roms\\com1.txt", "FILE", "DEL"},
     .given = {{"a.txt", "x\r\n"}, {"roms/game.nes", ""}},
     .out = {"fichier:roms\\com1.txt not found!"},
     .lanes = Lanes::WineOnly},
    {.name = "LuckdipGameListNamedCom1IsNotFound",
     .tool = "luckdip",
     .args = {"roms", "COM1"},
     .given = {kGame, kOnlyGames},
     .out = {"Pick from list:roms\\COM1", "GameList not found", "-->Rom picked:"},
     .after = {{"SetROM.bat", "set ROMPICKED=\r\n"}},
     .lanes = Lanes::WineOnly},
    {.name = "LuckdipGameListNamedNulIsNotFound",
     .tool = "luckdip",
     .args = {"roms", "nul.lst"},
     .given = {kGame, kOnlyGames},
     .out = {"Pick from list:roms\\nul.lst", "GameList not found", "-->Rom picked:"},
     .after = {{"SetROM.bat", "set ROMPICKED=\r\n"}},
     .lanes = Lanes::WineOnly},
};

E2E_TABLE(Devices, kDevices);

const std::string kFound = "Install Folder found:";
const File kConfig{"emu.cfg", "path=c:\\zarvex123\r\n"};
const std::string kProgramFiles = "C:\\Program Files";
const std::string kProgramFilesX86 = "C:\\Program Files (x86)";

const Case kRegistryViews[] = {
    {.name = "ExpandableValueExpanded",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + "C:\\windows\\Zarvex", "Completed!"},
     .after = {{"emu.cfg", "path=C:\\windows\\Zarvex\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.data = "%SystemRoot%\\Zarvex", .expandable = true},
     .in32BitLane = true},
    {.name = "ValueOnlyInThe64BitViewFound",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + "D:\\Only64", "Completed!"},
     .after = {{"emu.cfg", "path=D:\\Only64\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.data = "D:\\Only64", .only64BitView = true},
     .in32BitLane = true},
    // A value of no bytes holds no folder, as an empty text holds none.
    {.name = "ZeroLengthValueCountsAsMissing",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {"Registry Key for Zarv not found. Can not proceed!"},
     .status = 1,
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.zeroLength = true},
     .in32BitLane = true},
    {.name = "EmptyValueGivesWayToThe64BitView",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + "D:\\Only64", "Completed!"},
     .after = {{"emu.cfg", "path=D:\\Only64\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.data = "", .in64BitView = "D:\\Only64"},
     .in32BitLane = true},
    // An expandable value means what a program of its view's bitness would make of it, whatever
    // the bitness of the tool that reads it: the 32-bit view's %ProgramFiles% is the (x86) folder.
    {.name = "ExpandableValueOfThe32BitViewMeansTheX86Folders",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + kProgramFilesX86 + "\\Zarvex;" + kProgramFilesX86 + "\\Common Files",
             "Completed!"},
     .after = {{"emu.cfg", "path=" + kProgramFilesX86 + "\\Zarvex;" + kProgramFilesX86 +
                               "\\Common Files\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.data = "%ProgramFiles%\\Zarvex;%commonprogramfiles%",
                                    .expandable = true},
     .in32BitLane = true},
    {.name = "ExpandableValueOfThe64BitViewMeansTheNativeFolders",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + kProgramFiles + "\\Zarvex;" + kProgramFiles + "\\Common Files;" +
                 kProgramFiles,
             "Completed!"},
     .after = {{"emu.cfg", "path=" + kProgramFiles + "\\Zarvex;" + kProgramFiles +
                               "\\Common Files;" + kProgramFiles + "\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry =
         e2e::RegistryValue{.data = "%ProgramFiles%\\Zarvex;%CommonProgramFiles%;%ProgramW6432%",
                            .expandable = true,
                            .only64BitView = true},
     .in32BitLane = true},
    // Blanks name no folder: the value counts as missing, as an empty one does.
    {.name = "BlankValueGivesWayToThe64BitView",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {kConfig},
     .out = {kFound + "D:\\Only64", "Completed!"},
     .after = {{"emu.cfg", "path=D:\\Only64\r\n"}},
     .lanes = Lanes::WineOnly,
     .registry = e2e::RegistryValue{.data = " \t ", .in64BitView = "D:\\Only64"},
     .in32BitLane = true},
};

E2E_TABLE(RegistryViews, kRegistryViews);

// The 64-bit cmd of a 64-bit prefix runs the tools; the shipped 32-bit ones run under WOW64, whose
// redirection of System32 to SysWOW64 must not part them from the files that cmd sees there. The
// batch deletes what it leaves in System32, which the case's folder does not hold.
const std::string kInSystem32 = "cd /d %SystemRoot%\\System32";

const Case kWow64[] = {
    {.name = "PickInSystem32IsFoundByTheBatch",
     .tool = "cmd",
     .args = kRun,
     .given = {kGame, kOnlyGames,
               Batch({"echo %PROCESSOR_ARCHITECTURE%", "set HERE=%CD%", kInSystem32,
                      "del SetROM.bat 2>nul",
                      "\"%TOOLS%\\luckdip.exe\" \"%HERE%\\roms\" includedir >nul",
                      "call SetROM.bat", "if exist \"%ROMPICKED%\" echo found", "del SetROM.bat"})},
     .out = {"AMD64", "found"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "EditsUnderSystem32ReachTheFileCmdSees",
     .tool = "cmd",
     .args = kRun,
     .given = {Batch({"echo %PROCESSOR_ARCHITECTURE%", kInSystem32,
                      "echo path=c:\\zarvex123\\roms> zv-emu.cfg", "echo a=on> zv-list.txt",
                      "\"%TOOLS%\\pathstamp.exe\" %SystemRoot%\\System32\\zv-emu.cfg D:\\Games",
                      "\"%TOOLS%\\linekeep.exe\" %SystemRoot%\\System32\\zv-list.txt b=on",
                      "type zv-emu.cfg", "type zv-list.txt", "del zv-emu.cfg zv-list.txt"})},
     .out = {"AMD64", "Completed!", "Occurence added!", "path=D:\\Games\\roms", "a=on", "b=on"},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(Wow64, kWow64);

}  // namespace
