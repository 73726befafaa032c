#include "registry_export_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zv {
namespace {

using namespace std::string_literals;

constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\Software\\Zarvex";
const std::string kV5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kSection = "[HKEY_LOCAL_MACHINE\\Software\\Zarvex]\r\n";

// The bytes of `text` (plain ASCII) as UTF-16LE.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (const char c : text)
    bytes += {c, '\0'};
  return bytes;
}

struct LookupCase {
  const char* name;
  std::string file;
  std::optional<std::string> value;
};

class RegFileLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(RegFileLookup, FindsTheInstallFolder) {
  EXPECT_EQ(RegFileString(GetParam().file, kKey, "InstallFolder"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegFileLookup,
    testing::Values(
        LookupCase{"Escapes", kV5 + kSection + R"("InstallFolder"="D:\\Games \"Z\"\\")" + "\r\n",
                   R"(D:\Games "Z"\)"},
        LookupCase{"NamesCaseIgnored",
                   kV5 + "[hkey_local_machine\\SOFTWARE\\zarvex]\n\"installfolder\"=\"x\"\n", "x"},
        LookupCase{"Regedit4AndLoneLineBreaks",
                   "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Zarvex]\r\"InstallFolder\"=\"x\"",
                   "x"},
        LookupCase{"AmongOtherKeysAndValues",
                   kV5 +
                       "; exported\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                       "\"InstallFolder\"=\"wrong key\"\r\n" +
                       kSection +
                       "@=\"default\"\r\n\"Version\"=dword:00000002\r\n"
                       "\"Install\"=\"prefix only\"\r\n\"InstallFolder\"=\"right\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Zarvex\\Sub]\r\n"
                       "\"InstallFolder\"=\"subkey\"\r\n",
                   "right"},
        LookupCase{"EmptyText", kV5 + kSection + "\"InstallFolder\"=\"\"\r\n", ""},
        LookupCase{"LaterLineWins",
                   kV5 + kSection + "\"InstallFolder\"=\"a\"\r\n" + kSection +
                       "\"InstallFolder\"=\"b\"\r\n",
                   "b"},
        LookupCase{"ExpandableTextAsStored",
                   // "%P%\Z" in UTF-16LE with its NUL, continued over two lines.
                   kV5 + kSection +
                       "\"InstallFolder\"=hex(2):25,00,50,00,25,00,5c,00,\\\r\n"
                       "  5a,00,00,00\r\n",
                   "%P%\\Z"},
        LookupCase{"HexTextInRegedit4IsEightBit",
                   "REGEDIT4\r\n" + kSection + "\"InstallFolder\"=hex(1):44,3a,e9,00,ff\r\n",
                   "D:\xe9"},
        LookupCase{"Utf16FileWithByteOrderMark",
                   "\xff\xfe"s + Utf16(kV5 + kSection + "\"InstallFolder\"=\"D:\\\\Caf") +
                       "\xe9\0"s + Utf16("\"\r\n"),
                   "D:\\Caf\xc3\xa9"},
        LookupCase{"Utf8ByteOrderMarkSkipped",
                   "\xef\xbb\xbf" + kV5 + kSection + "\"InstallFolder\"=\"x\"\r\n", "x"},
        LookupCase{"MissingKey", kV5 + "[HKEY_LOCAL_MACHINE\\Software]\r\n\"InstallFolder\"=\"x\"",
                   std::nullopt},
        LookupCase{"MissingValue", kV5 + kSection + "\"Other\"=\"x\"\r\n", std::nullopt},
        LookupCase{"OtherKindsAreNoText", kV5 + kSection + "\"InstallFolder\"=dword:00000001\r\n",
                   std::nullopt},
        LookupCase{"RemovedValue",
                   kV5 + kSection + "\"InstallFolder\"=\"x\"\r\n\"InstallFolder\"=-", std::nullopt},
        LookupCase{
            "RemovedKey",
            kV5 + kSection + "\"InstallFolder\"=\"x\"\r\n[-HKEY_LOCAL_MACHINE\\Software\\Zarvex]",
            std::nullopt},
        LookupCase{"EmptyFile", "", std::nullopt},
        LookupCase{"NoHeader", kSection + "\"InstallFolder\"=\"x\"\r\n", std::nullopt},
        LookupCase{"Utf16WithoutByteOrderMark",
                   Utf16(kV5 + kSection + "\"InstallFolder\"=\"x\"\r\n"), "x"},
        LookupCase{"ValueBeforeAnySection", kV5 + "\"InstallFolder\"=\"x\"\r\n" + kSection,
                   std::nullopt},
        LookupCase{"LineOfNoKnownShape", kV5 + kSection + "InstallFolder=x\r\n", std::nullopt},
        LookupCase{"UnclosedSection", kV5 + "[HKEY_LOCAL_MACHINE\\Software\\Zarvex\r\n",
                   std::nullopt},
        LookupCase{"UnclosedQuote", kV5 + kSection + "\"InstallFolder\"=\"D:\\\\Games\r\n",
                   std::nullopt},
        LookupCase{"UnknownEscape", kV5 + kSection + "\"InstallFolder\"=\"D:\\Games\"\r\n",
                   std::nullopt},
        LookupCase{"TextAfterTheQuote", kV5 + kSection + "\"InstallFolder\"=\"x\" y\r\n",
                   std::nullopt},
        LookupCase{"BadHexByte", kV5 + kSection + "\"InstallFolder\"=hex(2):4g,00\r\n",
                   std::nullopt},
        LookupCase{"OddUtf16Length", kV5 + kSection + "\"InstallFolder\"=hex(2):41,00,42\r\n",
                   std::nullopt},
        LookupCase{"LoneSurrogate",
                   "\xff\xfe"s + Utf16(kV5 + kSection + "\"InstallFolder\"=\"") + "\x00\xd8"s +
                       Utf16("\"\r\n"),
                   std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(RegFile, DefaultValueAndEscapedNames) {
  const std::string file = kV5 + kSection + "@=\"main\"\r\n\"a\\\\b \\\"c\\\"\"=\"odd\"\r\n";
  EXPECT_EQ(RegFileString(file, kKey, ""), "main");
  EXPECT_EQ(RegFileString(file, kKey, "a\\b \"c\""), "odd");
}

std::optional<std::string> KnownVariable(std::string_view name) {
  if (name == "P") return "C:\\Program Files";
  if (name == "E") return "";
  return std::nullopt;
}

// Expandable text (hex(2)) is expanded as Windows does it; plain text (quoted, hex(1)) never is.
TEST(RegFile, ExpandableTextIsExpanded) {
  const std::string expandable = kV5 + kSection +
                                 "\"InstallFolder\"=hex(2):25,00,50,00,25,00,5c,00,\\\r\n"
                                 "  5a,00,00,00\r\n";
  EXPECT_EQ(RegFileString(expandable, kKey, "InstallFolder", KnownVariable),
            "C:\\Program Files\\Z");
  const std::string quoted = kV5 + kSection + "\"InstallFolder\"=\"%P%\\\\Z\"\r\n";
  EXPECT_EQ(RegFileString(quoted, kKey, "InstallFolder", KnownVariable), "%P%\\Z");
  const std::pair<const char*, const char*> cases[] = {
      {"%P%\\Zarvex", "C:\\Program Files\\Zarvex"},
      {"%unknown%\\%P%", "%unknown%\\C:\\Program Files"},
      {"a%E%b", "ab"},
      {"100%", "100%"},
      {"%%P%", "%C:\\Program Files"},
      {"%x%P%", "%xC:\\Program Files"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases)
    EXPECT_EQ(ExpandVariables(text, KnownVariable), expanded) << text;
}

TEST(RegFile, SupplementaryCharacterFromUtf16) {
  const std::string file = "\xff\xfe"s + Utf16(kV5 + kSection + "\"InstallFolder\"=\"") +
                           "\x3d\xd8\x00\xde"s + Utf16("\"\r\n");
  EXPECT_EQ(RegFileString(file, kKey, "InstallFolder"), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace zv
