// Names and texts outside ASCII, and names that cmd would act on: they must reach the files and
// the calling batch exactly. Files are in their own encoding: a UTF-8 mark is no part of the text
// and is kept, unmarked UTF-8 stays UTF-8, and a text that a file cannot hold is never written.

#include <gtest/gtest.h>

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
    Named("AmpersandQuotesTheValue",
          PickTheOnly("Tom & Jerry (U).zip", "set \"ROMPICKED=Tom & Jerry (U).zip\"")),
    Named("PercentSignsAreDoubled",
          PickTheOnly("50% off 20%.zip", "set \"ROMPICKED=50%% off 20%%.zip\"")),
    Named("CaretIsKept", PickTheOnly("Game^2.zip", "set \"ROMPICKED=Game^2.zip\"")),
    Named("CommandsInANameNeverRun",
          PickTheOnly("a & mkdir x & rem .zip", "set \"ROMPICKED=a & mkdir x & rem .zip\"")),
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
};

E2E_TABLE(EncodedNames, kLuckdip);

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
     .after = {Target("caf\xc3\xa9\r\n\xce\xa9mega 2\r\n")}},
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
     .after = {Config("title=Caf\xc3\xa9\r\npath=D:\\Jeux\\\xc3\x89t\xc3\xa9\r\n")}},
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

}  // namespace
