// Cases that only Windows can show: the tools started by a real batch interpreter from raw
// command lines, and their results consumed by it.

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;

// A batch file run.bat with the given lines; the tools are found through %TOOLS%.
File Batch(const std::vector<std::string>& lines) {
  std::string text = "@echo off\r\n";
  for (const std::string& line : lines)
    text += line + "\r\n";
  return {"run.bat", text};
}

const std::vector<std::string> kRun = {"/c", "run.bat"};
const File kGame{"roms/game.nes", ""};
const File kOnlyGames{"roms/excluderoms.lst", ".lst\r\n"};

const Case kCases[] = {
    {.name = "ResultScriptSetsTheVariable",
     .tool = "cmd",
     .args = kRun,
     .given = {kGame, kOnlyGames,
               Batch({"\"%TOOLS%\\luckdip.exe\" roms rmvext includedir", "echo status=%ERRORLEVEL%",
                      "call SetROM.bat", "echo picked=%ROMPICKED%"})},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes", "status=0", "picked=roms\\game"},
     .after = {{"SetROM.bat", "set ROMPICKED=roms\\game\r\n"}},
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
     .lanes = Lanes::WineOnly},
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
};

E2E_TABLE(BatchScripts, kCases);

}  // namespace
