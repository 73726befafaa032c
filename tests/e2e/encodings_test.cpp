// Names and texts outside ASCII, and names that cmd would act on: they must reach the files and
// the calling batch exactly. Files are in their own encoding: a UTF-8 mark is no part of the text
// and is kept, unmarked UTF-8 stays UTF-8, and a text that a file cannot hold is never written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace std::string_literals;
using e2e::Case;
using e2e::File;
using e2e::Lanes;

const std::string kMark = "\xef\xbb\xbf";
const std::string kFromFolder = "Pick from folder:roms\\";
const std::string kFromList = "Pick from list:roms\\games.txt";
const File kOnlyGames{"roms/excluderoms.lst", ".lst\r\n.bat\r\n"};

File Script(const std::string& line) {
  return {"SetROM.bat", line + "\r\n"};
}

// Luckdip picking the one game of a folder.
Case PickTheOnly(const std::string& name, const std::string& script) {
  return {.name = "",
          .tool = "luckdip",
          .args = {"roms"},
          .given = {{"roms/" + name, ""}, kOnlyGames},
          .out = {kFromFolder, "-->Rom picked:" + name},
          .after = {Script(script)}};
}

Case Named(std::string name, Case c) {
  c.name = std::move(name);
  return c;
}

const Case kLuckdip[] = {
    Tagged(Named("AmpersandQuotesTheValue",
                 PickTheOnly("Tom & Jerry (U).zip", "set \"ROMPICKED=Tom & Jerry (U).zip\""))),
    Named("PercentSignsAreDoubled",
          PickTheOnly("50% off 20%.zip", "set \"ROMPICKED=50%% off 20%%.zip\"")),
    Named("CaretIsKept", PickTheOnly("Game^2.zip", "set \"ROMPICKED=Game^2.zip\"")),
    Tagged(
        Named("CommandsInANameNeverRun",
              PickTheOnly("a & mkdir x & rem .zip", "set \"ROMPICKED=a & mkdir x & rem .zip\""))),
    Named("AmpersandInsideParentheses",
          PickTheOnly("Ren (& Stimpy) [!].zip", "set \"ROMPICKED=Ren (& Stimpy) [!].zip\"")),
    Named("PlainNamesKeepThePlainLine",
          PickTheOnly("Super Game (U) [!].nes", "set ROMPICKED=Super Game (U) [!].nes")),
    {.name = "QuotedValueWithFolderAndWithoutExtension",
     .tool = "luckdip",
     .args = {"my&roms", "rmvext", "includedir"},
     .given = {{"my&roms/100% Pure.zip", ""}, {"my&roms/excluderoms.lst", ".lst"}},
     .out = {"Pick from folder:my&roms\\", "-->Rom picked:100% Pure.zip"},
     .after = {Script("set \"ROMPICKED=my&roms\\100%% Pure\"")}},
    {.name = "Utf8MarkIsNoPartOfTheFirstGameNorTheFirstExclusion",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", kMark + "first.nes\r\nsecond.zip\r\n"},
               {"roms/excluderoms.lst", kMark + ".zip\r\n"}},
     .out = {kFromList, "-->Rom picked:first.nes"},
     .after = {Script("set ROMPICKED=first.nes")}},
    {.name = "Utf8ListNameOnPosix",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", "Pok\xc3\xa9mon Edici\xc3\xb3n.zip\r\n"}, kOnlyGames},
     .out = {kFromList, "-->Rom picked:Pok\xc3\xa9mon Edici\xc3\xb3n.zip"},
     .after = {Script("set ROMPICKED=Pok\xc3\xa9mon Edici\xc3\xb3n.zip")},
     .lanes = Lanes::NativeOnly},
    // A file name keeps its blanks at both ends (POSIX allows them at the end).
    {.name = "BlanksAroundAFileNameKept",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/ both ends.zip ", ""}, kOnlyGames},
     .out = {kFromFolder, "-->Rom picked: both ends.zip "},
     .after = {Script("set ROMPICKED= both ends.zip ")},
     .lanes = Lanes::NativeOnly},
};

E2E_TABLE(EncodedNames, kLuckdip);

// A batch (in code page 437, as cmd reads it here) that picks a game, calls SetROM.bat and looks
// for the file that ROMPICKED names.
File FindingBatch(const std::string& arguments, bool lookForIt = true) {
  return {"run.bat", "@echo off\r\n\"%TOOLS%\\luckdip.exe\" " + arguments +
                         "\r\ncall SetROM.bat\r\n" +
                         (lookForIt ? "if exist \"%ROMPICKED%\" echo found\r\n" : "")};
}

// The batch finds the one game of the folder roms; `inBatch` is the name in code page 437.
// `found` is false where Wine's cmd is known to differ from Windows: it drops a doubled % in a
// quoted set, so the variable loses its % there (Windows keeps one).
Case BatchFinds(std::string caseName, const std::string& name, const std::string& inBatch,
                bool found = true) {
  const std::string value = "roms\\" + inBatch;
  const bool quoted = value.find_first_of("&|<>^%") != std::string::npos;
  std::string doubled;
  for (const char c : value)
    doubled += c == '%' ? "%%" : std::string(1, c);
  return {
      .name = std::move(caseName),
      .tool = "cmd",
      .args = {"/c", "run.bat"},
      .given = {{"roms/" + name, ""}, kOnlyGames, FindingBatch("roms includedir", found)},
      .out = found ? std::vector<std::string>{kFromFolder, "-->Rom picked:" + inBatch, "found"}
                   : std::vector<std::string>{kFromFolder, "-->Rom picked:" + inBatch},
      .after = {Script(quoted ? "set \"ROMPICKED=" + doubled + "\"" : "set ROMPICKED=" + value)},
      .lanes = Lanes::WineOnly};
}

const std::string kPokemon = "Pok\xc3\xa9mon Edici\xc3\xb3n.zip";
const std::string kPokemon437 = "Pok\x82mon Edici\xa2n.zip";

// The batch finds the game that the one line of a game list names.
Case BatchFindsFromList(std::string caseName, const std::string& list) {
  return {.name = std::move(caseName),
          .tool = "cmd",
          .args = {"/c", "run.bat"},
          .given = {{"roms/" + kPokemon, ""},
                    {"roms/games.txt", list},
                    kOnlyGames,
                    FindingBatch("roms games.txt includedir")},
          .out = {kFromList, "-->Rom picked:" + kPokemon437, "found"},
          .after = {Script("set ROMPICKED=roms\\" + kPokemon437)},
          .lanes = Lanes::WineOnly};
}

const Case kBatches[] = {
    BatchFinds("Ampersand", "Tom & Jerry (U).zip", "Tom & Jerry (U).zip"),
    BatchFinds("Percent", "100% Pure.zip", "100% Pure.zip", false),
    BatchFinds("TwoPercents", "50% off 20%.zip", "50% off 20%.zip", false),
    BatchFinds("Caret", "Game^2.zip", "Game^2.zip"),
    BatchFinds("ParenthesesAndBang", "Ren (& Stimpy) [!].zip", "Ren (& Stimpy) [!].zip"),
    // Nothing in the name runs: no folder x appears (it would be a file the table does not know).
    BatchFinds("CommandsInTheName", "a & mkdir x & rem .zip", "a & mkdir x & rem .zip"),
    BatchFinds("AccentsInTheFolderMode", kPokemon, kPokemon437),
    BatchFindsFromList("AccentsInAnAnsiList", "Pok\xe9mon Edici\xf3n.zip\r\n"),
    BatchFindsFromList("AccentsInAUtf8List", kPokemon + "\r\n"),
    BatchFindsFromList("AccentsInAUtf8ListWithItsMark", kMark + kPokemon + "\r\n"),
    BatchFindsFromList("AccentsInAUtf16List", e2e::Utf16Le(u"Pok\u00e9mon Edici\u00f3n.zip\r\n")),
    // Run from the game's own folder, the pick is the bare name, leading blank and all.
    {.name = "LeadingBlank",
     .tool = "cmd",
     .args = {"/c", "run.bat"},
     .given = {{"roms/ lead.zip", ""},
               kOnlyGames,
               {"run.bat",
                "@echo off\r\ncd roms\r\n\"%TOOLS%\\luckdip.exe\" .\r\ncall SetROM.bat\r\n"
                "if exist \"%ROMPICKED%\" echo found\r\n"}},
     .out = {"Pick from folder:.\\", "-->Rom picked: lead.zip", "found"},
     .after = {{"roms/SetROM.bat", "set ROMPICKED= lead.zip\r\n"}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "AccentsInTheFolder",
     .tool = "cmd",
     .args = {"/c", "run.bat"},
     .given = {{"Jeux Vid\xc3\xa9o/game.nes", ""},
               {"Jeux Vid\xc3\xa9o/excluderoms.lst", ".lst"},
               FindingBatch("\"Jeux Vid\x82o\" includedir")},
     .out = {"Pick from folder:Jeux Vid\x82o\\", "-->Rom picked:game.nes", "found"},
     .after = {Script("set ROMPICKED=Jeux Vid\x82o\\game.nes")},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
};

E2E_TABLE(BatchFindsThePick, kBatches);

// A name that code page 437 cannot hold is written by its short name, which the batch finds; where
// the file system keeps none, the run fails and leaves no SetROM.bat.
TEST(BatchFindsThePick, NameOutsideTheCodePage) {
  if (!e2e::RunsIn(Lanes::WineOnly)) GTEST_SKIP() << "not a case for this lane";
  e2e::TempFolder folder;
  e2e::CreateFiles(folder.Path(),
                   {{"roms/\xe3\x83\x9d\xe3\x82\xb1\xe3\x83\xa2\xe3\x83\xb3.zip", ""},
                    kOnlyGames,
                    FindingBatch("roms includedir")});
  const e2e::Outcome outcome = e2e::RunTool("cmd", {"/c", "run.bat"}, folder.Path());
  const bool written = std::filesystem::exists(folder.Path() / "SetROM.bat");
  if (written) {
    EXPECT_EQ(e2e::Lines(outcome.out).back(), "found") << outcome.out << outcome.err;
    const std::string script = e2e::ReadBytes(folder.Path() / "SetROM.bat");
    for (const char c : script)
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << script;
  } else {
    EXPECT_NE(outcome.err.find("SetROM.bat"), std::string::npos) << outcome.out << outcome.err;
  }
}

const std::string kAdded = "Occurence added!";
const std::string kDeleted = "Occurence deleted!";

File Target(const std::string& bytes) {
  return {"a.txt", bytes};
}

const Case kLinekeep[] = {
    {.name = "Utf8TargetAlreadyHoldingTheText",
     .tool = "linekeep",
     .args = {"a.txt", "name=Caf\xc3\xa9"},
     .given = {Target("name=Caf\xc3\xa9\r\n")}},
    {.name = "Utf8TargetGetsUtf8",
     .tool = "linekeep",
     .args = {"a.txt", "\xce\xa9mega 2"},
     .given = {Target("caf\xc3\xa9\n")},
     .out = {kAdded},
     .after = {Target("caf\xc3\xa9\r\n\xce\xa9mega 2\r\n")},
     .in32BitLane = true},
    {.name = "Utf8MarkKeptAndNoPartOfTheFirstLine",
     .tool = "linekeep",
     .args = {"a.txt", "first"},
     .given = {Target(kMark + "first line\r\n")}},
    {.name = "Utf8MarkKeptWhenAdding",
     .tool = "linekeep",
     .args = {"a.txt", "x=1"},
     .given = {Target(kMark + "a=0")},
     .out = {kAdded},
     .after = {Target(kMark + "a=0\r\nx=1\r\n")}},
    {.name = "Utf8MarkKeptWhenDeleting",
     .tool = "linekeep",
     .args = {"a.txt", "a=", "NORMAL", "DEL"},
     .given = {Target(kMark + "a=0\nb=1\n")},
     .out = {kDeleted},
     .after = {Target(kMark + "b=1\r\n")}},
    {.name = "Utf8MarkedListAgainstAPlainTarget",
     .tool = "linekeep",
     .args = {"a.txt", "list.txt", "FILE"},
     .given = {Target("x=1\r\n"), {"list.txt", kMark + "x=1\r\ny=2\r\n"}},
     .out = {kAdded},
     .after = {Target("x=1\r\ny=2\r\n")}},
    // On POSIX the command line is bytes: ones that are no UTF-8 have no form in a Unicode file.
    {.name = "TextAUtf8TargetCannotHoldIsNotAdded",
     .tool = "linekeep",
     .args = {"a.txt", "caf\xe9"},
     .given = {Target("caf\xc3\xa9\r\n")},
     .status = 1,
     .err = "cannot be written",
     .lanes = Lanes::NativeOnly},
    {.name = "TextAUtf16TargetCannotHoldIsInNoLine",
     .tool = "linekeep",
     .args = {"a.txt", "\xff", "NORMAL", "DEL"},
     .given = {Target(e2e::Utf16Le(u"\ufffd\r\n"))},
     .lanes = Lanes::NativeOnly},
};

E2E_TABLE(EncodedOccurrences, kLinekeep);

File Config(const std::string& bytes) {
  return {"emu.cfg", bytes};
}

const Case kPathstamp[] = {
    {.name = "Utf8MarkKept",
     .tool = "pathstamp",
     .args = {"emu.cfg", "C:\\Users\\\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8\xd0\xb9"},
     .given = {Config(kMark + "path=c:\\Zarvex123\\roms\n")},
     .out = {"Completed!"},
     .after = {Config(kMark + "path=C:\\Users\\\xd0\x94\xd0\xbc\xd0\xb8\xd1\x82\xd1\x80\xd0\xb8"
                              "\xd0\xb9\\roms\r\n")}},
    {.name = "Utf8FileGetsAUtf8Folder",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Jeux\\\xc3\x89t\xc3\xa9"},
     .given = {Config("title=Caf\xc3\xa9\r\npath=C:\\ZARVEX123\r\n")},
     .out = {"Completed!"},
     .after = {Config("title=Caf\xc3\xa9\r\npath=D:\\Jeux\\\xc3\x89t\xc3\xa9\r\n")},
     .in32BitLane = true},
    {.name = "FolderAUtf16FileCannotHoldIsRefused",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\caf\xe9"},
     .given = {Config(e2e::Utf16Le(u"path=c:\\Zarvex123\r\n"))},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "cannot be written",
     .lanes = Lanes::NativeOnly},
    {.name = "FolderAUtf8FileCannotHoldIsRefused",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\caf\xe9"},
     .given = {Config(kMark + "path=c:\\Zarvex123\r\n")},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "cannot be written",
     .lanes = Lanes::NativeOnly},
};

E2E_TABLE(EncodedConfigs, kPathstamp);

// UTF-16 without a byte-order mark, as `cmd /u` and some editors write it: read and written back
// as UTF-16, and still without a mark. Binary data with NUL bytes at even and odd offsets alike is
// no such text and is never rewritten.
std::string Unmarked(const std::string& utf16) {
  return utf16.substr(2);
}

// NUL bytes at offsets 7, 8, 9 and further on.
const std::string kBinary =
    "\x7f"
    "ELF\x02\x01\x01\x00\x00\x00"
    "c:\\zarvex123\r\n\x90\x00\x01\x00"s;

const Case kUnmarkedUtf16[] = {
    {.name = "LittleEndianList",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", Unmarked(e2e::Utf16Le(u"  Racer.nes \r\n"))}, kOnlyGames},
     .out = {kFromList, "-->Rom picked:Racer.nes"},
     .after = {Script("set ROMPICKED=Racer.nes")}},
    {.name = "BigEndianList",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", Unmarked(e2e::Utf16Be(u"Racer.nes\r\n"))}, kOnlyGames},
     .out = {kFromList, "-->Rom picked:Racer.nes"},
     .after = {Script("set ROMPICKED=Racer.nes")}},
    // The entries bar every game, so nothing is left to pick.
    {.name = "ExclusionFile",
     .tool = "luckdip",
     .args = {"roms", "games.txt"},
     .given = {{"roms/games.txt", "a.zip\r\nb.zip\r\n"},
               {"roms/excluderoms.lst", Unmarked(e2e::Utf16Le(u"a.zip\r\nb.zip\r\n"))}},
     .out = {kFromList},
     .status = 1,
     .err = "excluded"},
    {.name = "OccurrenceList",
     .tool = "linekeep",
     .args = {"a.txt", "list.txt", "FILE", "DEL"},
     .given = {Target("done\r\ndrop me\r\nkeep\r\n"),
               {"list.txt", Unmarked(e2e::Utf16Le(u"drop\r\n"))}},
     .out = {kDeleted},
     .after = {Target("done\r\nkeep\r\n")}},
    {.name = "LinekeepTarget",
     .tool = "linekeep",
     .args = {"a.txt", "b=2"},
     .given = {Target(Unmarked(e2e::Utf16Le(u"a=1\r\n")))},
     .out = {kAdded},
     .after = {Target(Unmarked(e2e::Utf16Le(u"a=1\r\nb=2\r\n")))},
     .in32BitLane = true},
    {.name = "PathstampTarget",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games"},
     .given = {Config(Unmarked(e2e::Utf16Le(u"path=c:\\zarvex123\r\n")))},
     .out = {"Completed!"},
     .after = {Config(Unmarked(e2e::Utf16Le(u"path=D:\\Games\r\n")))},
     .in32BitLane = true},
    {.name = "BinaryRefusedByPathstamp",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games"},
     .given = {Config(kBinary)},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "NUL"},
    {.name = "BinaryRefusedByLinekeep",
     .tool = "linekeep",
     .args = {"a.txt", "x=1"},
     .given = {Target(kBinary)},
     .status = 1,
     .err = "NUL"},
};

E2E_TABLE(UnmarkedUtf16, kUnmarkedUtf16);

// An exclusion entry bars its name whatever the case of any letter, as file names compare. Each
// entry here bars the one game, so nothing is left to pick.
Case EveryGameBarred(std::string caseName, const std::string& game, const std::string& entries) {
  return {.name = std::move(caseName),
          .tool = "luckdip",
          .args = {"roms"},
          .given = {{"roms/" + game, ""}, {"roms/excluderoms.lst", entries}},
          .out = {kFromFolder},
          .status = 1,
          .err = "excluded"};
}

const Case kCaselessExclusions[] = {
    Tagged(EveryGameBarred("AccentedCapitals", "Pok\xc3\xa9mon.zip",
                           "POK\xc3\x89MON.ZIP\r\n.LST\r\n")),
    // ЁЖИК В ТУМАНЕ.ZIP bars ёжик в тумане.zip.
    Tagged(EveryGameBarred("CyrillicCapitals",
                           "\xd1\x91\xd0\xb6\xd0\xb8\xd0\xba \xd0\xb2 "
                           "\xd1\x82\xd1\x83\xd0\xbc\xd0\xb0\xd0\xbd\xd0\xb5.zip",
                           "\xd0\x81\xd0\x96\xd0\x98\xd0\x9a \xd0\x92 "
                           "\xd0\xa2\xd0\xa3\xd0\x9c\xd0\x90\xd0\x9d\xd0\x95.ZIP\r\n.lst\r\n")),
    EveryGameBarred("AccentedExtension", "a.\xc3\xa9xt", ".\xc3\x89XT\r\n.lst\r\n"),
    [] {
      // An exclusion file in the ANSI code page (1252 here).
      Case c = EveryGameBarred("AccentedCapitalsInTheAnsiCodePage", "Pok\xc3\xa9mon.zip",
                               "POK\xc9MON.ZIP\r\n.lst\r\n");
      c.lanes = Lanes::WineOnly;
      return c;
    }(),
};

E2E_TABLE(CaselessExclusions, kCaselessExclusions);

}  // namespace
