#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace std::string_literals;
using e2e::Case;
using e2e::File;
using e2e::Lanes;
using e2e::RegistryValue;

const std::string kFound = "Install Folder found:";
const std::string kNoKey = "Registry Key for Zarv not found. Can not proceed!";
const RegistryValue kGamesFolder{"D:\\Games\\Zarvex"};
const std::string kRegHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zarvex]\r\n";
const std::string kLongFolder = "D:\\" + std::string(150, 'a') + "\\" + std::string(150, 'b');

File Config(const std::string& bytes) {
  return {"emu.cfg", bytes};
}

// The bytes of `text` (plain ASCII) as UTF-16LE.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (const char c : text)
    bytes += {c, '\0'};
  return bytes;
}

const Case kCases[] = {
    {.name = "OneArgumentShowsUsage",
     .tool = "pathstamp",
     .args = {"emu.cfg"},
     .given = {Config("path=c:\\Zarvex123\n")},
     .out = {"Number of parameter is incorrect!",
             "- Syntax is : Pathstamp <filename> <repinstall> <pattern to replace>",
             "- if pattern parameter not specified, default pattern used : C:\\zarvex123 ",
             "- if repinstall parameter is MODEREG ,the install folder is got from Zarvex "
             "registry key",
             "Pathstamp, install folder placeholder rewriter of the Zarvex batch tools"}},
    {.name = "EveryOccurrenceCaseIgnoredAndCrLfAfterEveryLine",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {Config("path=C:\\ZARVEX123\\roms\nrom2=c:\\zarvex1234;C:\\Zarvex123\r\nnone\rlast")},
     .out = {"Completed!"},
     .after = {Config("path=D:\\Games\\Zarvex\\roms\r\nrom2=D:\\Games\\Zarvex4;D:\\Games\\Zarvex"
                      "\r\nnone\r\nlast\r\n")}},
    {.name = "NothingToReplaceStillSaved",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {Config("a\n\nb\n")},
     .out = {"Completed!"},
     .after = {Config("a\r\n\r\nb\r\n")}},
    {.name = "EmptyFileStaysEmpty",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {Config("")},
     .out = {"Completed!"}},
    {.name = "PatternFromTheThirdArgumentOnly",
     .tool = "pathstamp",
     .args = {"emu.cfg", "/opt/zarvex", "%zv_root%", "extra"},
     .given = {Config("a=%ZV_ROOT%/x c:\\Zarvex123\r\n")},
     .out = {"Completed!"},
     .after = {Config("a=/opt/zarvex/x c:\\Zarvex123\r\n")}},
    {.name = "FolderWithBlanksAndHighBytesKept",
     .tool = "pathstamp",
     .args = {"emu.cfg", "C:\\Program Files\\Zarvex"},
     .given = {Config("Caf\xe9=C:\\zarvex123\xff\r\n")},
     .out = {"Completed!"},
     .after = {Config("Caf\xe9=C:\\Program Files\\Zarvex\xff\r\n")}},
    {.name = "FileInASubfolder",
     .tool = "pathstamp",
     .args = {"conf\\emu.cfg", "E:\\Z"},
     .given = {{"conf/emu.cfg", "x=c:\\zarvex123\r\n"}},
     .out = {"Completed!"},
     .after = {{"conf/emu.cfg", "x=E:\\Z\r\n"}}},
    {.name = "KeywordReadsTheRegistry",
     .tool = "pathstamp",
     .args = {"emu.cfg", "ModeReg"},
     .given = {Config("path=c:\\Zarvex123\\roms\r\n")},
     .out = {kFound + "D:\\Games\\Zarvex", "Completed!"},
     .after = {Config("path=D:\\Games\\Zarvex\\roms\r\n")},
     .registry = kGamesFolder},
    {.name = "Modereg2DoublesTheFirstBackslash",
     .tool = "pathstamp",
     .args = {"emu.cfg", "modereg2", "%ROOT%"},
     .given = {Config("dir=\"%root%\\roms\"\r\n")},
     .out = {kFound + "C:\\\\Program Files\\Zarvex", "Completed!"},
     .after = {Config("dir=\"C:\\\\Program Files\\Zarvex\\roms\"\r\n")},
     .registry = RegistryValue{"C:\\Program Files\\Zarvex"}},
    {.name = "Modereg2LeavesANetworkShare",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG2"},
     .given = {Config("c:\\zarvex123\r\n")},
     .out = {kFound + "\\\\server\\Zarvex", "Completed!"},
     .after = {Config("\\\\server\\Zarvex\r\n")},
     .registry = RegistryValue{"\\\\server\\Zarvex"}},
    {.name = "KeywordMustBeWhole",
     .tool = "pathstamp",
     .args = {"emu.cfg", "moderega"},
     .given = {Config("c:\\zarvex123\r\n")},
     .out = {"Completed!"},
     .after = {Config("moderega\r\n")},
     .registry = kGamesFolder},
    // Natively the harness writes every value as plain text, which the stand-in takes as it is.
    {.name = "ExpandableValueNotExpanded",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\r\n")},
     .out = {kFound + "%ProgramFiles%\\Zarvex", "Completed!"},
     .after = {Config("%ProgramFiles%\\Zarvex\r\n")},
     .registry = RegistryValue{"%ProgramFiles%\\Zarvex", true}},
    {.name = "ExpandableValueAsRegeditExportsIt",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\r\n")},
     .out = {kFound + "%P%\\Z", "Completed!"},
     .after = {Config("%P%\\Z\r\n")},
     .lanes = Lanes::NativeOnly,
     .registryFile =
         kRegHeader + "\"InstallFolder\"=hex(2):25,00,50,00,25,00,5c,00,\\\r\n  5a,00,00,00\r\n"},
    {.name = "ValueLongerThanAPath",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\r\n")},
     .out = {kFound + kLongFolder, "Completed!"},
     .after = {Config(kLongFolder + "\r\n")},
     .registry = RegistryValue{kLongFolder}},
    {.name = "EmptyValueIsAFolder",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("a=c:\\zarvex123\\b\r\n")},
     .out = {kFound, "Completed!"},
     .after = {Config("a=\\b\r\n")},
     .registry = RegistryValue{""}},
    {.name = "ValueQuestionMarkCountsAsMissing",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\n")},
     .out = {kNoKey},
     .status = 1,
     .registry = RegistryValue{"?"}},
    {.name = "MissingValueReportedBeforeTheFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG2"},
     .out = {kNoKey},
     .status = 1},
    {.name = "KeyWithoutTheValue",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\n")},
     .out = {kNoKey},
     .status = 1,
     .lanes = Lanes::NativeOnly,
     .registryFile = kRegHeader + "\"Version\"=\"2\"\r\n"},
    {.name = "MalformedRegistryFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\n")},
     .out = {kNoKey},
     .status = 1,
     .lanes = Lanes::NativeOnly,
     .registryFile = kRegHeader + "\"InstallFolder\"=\"D:\\Games\r\n"},
    {.name = "Utf16RegistryFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .given = {Config("c:\\zarvex123\n")},
     .out = {kFound + "D:\\Caf\xc3\xa9", "Completed!"},
     .after = {Config("D:\\Caf\xc3\xa9\r\n")},
     .lanes = Lanes::NativeOnly,
     .registryFile = "\xff\xfe"s + Utf16(kRegHeader + "\"InstallFolder\"=\"D:\\\\Caf") + "\xe9\0"s +
                     Utf16("\"\r\n")},
    {.name = "MissingFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "MODEREG"},
     .out = {kFound + "D:\\Games\\Zarvex", "Error: File not found:emu.cfg"},
     .status = 1,
     .registry = kGamesFolder},
    {.name = "DirectoryIsNoFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {{"emu.cfg/", ""}},
     .out = {"Error: File not found:emu.cfg"},
     .status = 1},
    {.name = "FileWithANulByteLeftAsItWas",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {Config("a=c:\\zarvex123\r\n\0b=c:\\zarvex123\r\n"s)},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "NUL byte"},
    {.name = "UnreadableFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {{"emu.cfg", "", "/proc/self/mem"}},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "cannot read 'emu.cfg'",
     .lanes = Lanes::NativeOnly},
    {.name = "UnwritableFile",
     .tool = "pathstamp",
     .args = {"emu.cfg", "D:\\Games\\Zarvex"},
     .given = {{"emu.cfg", "", "/proc/version"}},
     .out = {"Error: Unexpected!"},
     .status = 1,
     .err = "'emu.cfg'",
     .lanes = Lanes::NativeOnly},
};

E2E_TABLE(Pathstamp, kCases);

}  // namespace
