#include "placeholder.h"
#include "placeholder_stamp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../memory_pieces.h"
#include "../memory_writer.h"
#include "content_writer.h"
#include "failure.h"
#include "platform/code_page.h"
#include "text.h"
#include "text_pieces.h"

namespace zv::rewriter {
namespace {

using namespace std::string_literals;

constexpr const char* kFolder = "D:\\Games\\Zarvex";

struct ReplaceCase {
  const char* name;
  std::string line;
  std::string pattern;
  std::string expected;
};

class Replace : public testing::TestWithParam<ReplaceCase> {};

// A text stamped whole, read in small pieces: what is written, and how many were replaced.
std::pair<std::string, std::size_t> StampedText(std::string_view text, std::string_view pattern,
                                                std::string_view folder,
                                                Uppercasing upper = platform::LocaleUppered) {
  TextPieces pieces = InMemoryPieces(std::string(text), TextPieces::Nul::Refused, 6, 5);
  MemoryWriter out(text);
  const std::size_t replaced = PlaceholderStamp(pattern, folder, upper).Run(pieces, out);
  return {out.Content(), replaced};
}

// The whole-file form must give the same line, with its CR LF.
std::string Stamped(std::string_view line, std::string_view pattern, std::string_view folder,
                    Uppercasing upper = platform::LocaleUppered) {
  std::string written = StampedText(line, pattern, folder, upper).first;
  EXPECT_TRUE(line.empty() ? written.empty() : written.ends_with("\r\n")) << written;
  if (written.ends_with("\r\n")) written.resize(written.size() - 2);
  return written;
}

// A line that holds a NUL byte is refused: the text after it could not be saved back.
TEST_P(Replace, PutsTheFolderInEveryOccurrence) {
  const ReplaceCase& c = GetParam();
  if (c.line.find('\0') == std::string::npos) {
    EXPECT_EQ(Stamped(c.line, c.pattern, kFolder), c.expected);
  } else {
    EXPECT_THROW(Stamped(c.line, c.pattern, kFolder), Failure);
  }
}

// Lines of every kind of break, with occurrences at their starts and ends and a line the folder
// empties: each line is stamped as the line rule cuts it, and written with CR LF.
TEST(Stamp, EveryLineOfAText) {
  const std::string text = "%R%\n\r%r%x\r\n%r\n%\r\r\na%R%b%r%%r%\n%r%";
  const auto [written, replaced] = StampedText(text, "%r%", "");
  EXPECT_EQ(written, "\r\n\r\nx\r\n%r\r\n%\r\n\r\nab\r\n\r\n");
  EXPECT_EQ(replaced, 6u);
  EXPECT_EQ(StampedText(text, "%\r%", "F").second, 0u);
  EXPECT_EQ(StampedText("a\r\nb", "zzz", "F").first, "a\r\nb\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Replace,
    testing::Values(
        ReplaceCase{"CaseIgnored", "path=C:\\ZARVEX123\\roms", "c:\\Zarvex123",
                    "path=D:\\Games\\Zarvex\\roms"},
        ReplaceCase{"LongerCandidateKeepsItsTail", "c:\\zarvex1234", "c:\\Zarvex123",
                    "D:\\Games\\Zarvex4"},
        ReplaceCase{"EveryOccurrenceAndTheTextBetweenAsRead", "a=C:\\Zarvex123;B=c:\\zarVEX123.",
                    "c:\\Zarvex123", "a=D:\\Games\\Zarvex;B=D:\\Games\\Zarvex."},
        ReplaceCase{"WholeLine", "C:\\Zarvex123", "c:\\Zarvex123", "D:\\Games\\Zarvex"},
        ReplaceCase{"BackToBack", "%r%%R%", "%r%", "D:\\Games\\ZarvexD:\\Games\\Zarvex"},
        ReplaceCase{"NeverOverlapping", "aaaaa", "AA", "D:\\Games\\ZarvexD:\\Games\\Zarvexa"},
        ReplaceCase{"FolderNotSearchedAgain", "x=games", "GAMES", "x=D:\\Games\\Zarvex"},
        ReplaceCase{"NoOccurrence", "Path = C:\\Zarvex12", "c:\\Zarvex123", "Path = C:\\Zarvex12"},
        ReplaceCase{"PatternLongerThanLine", "c:\\", "c:\\Zarvex123", "c:\\"},
        ReplaceCase{"EmptyLine", "", "c:\\Zarvex123", ""},
        ReplaceCase{"EmptyPatternOccursNowhere", "abc", "", "abc"},
        ReplaceCase{"HighBytesAroundKept", "caf\xe9=C:\\ZARVEX123\xff", "c:\\Zarvex123",
                    "caf\xe9=D:\\Games\\Zarvex\xff"},
        ReplaceCase{"NulInsideALineIsRefused", "a\0c:\\zarvex123"s, "C:\\ZARVEX123", ""}),
    [](const auto& row) { return row.param.name; });

// A stand-in for a code page where E9 upper-cases to C9 and the rest to itself (Latin-1 style).
std::string LatinUppered(std::string_view text) {
  std::string upper = AsciiUppered(text);
  for (char& c : upper) {
    if (c == '\xe9') c = '\xc9';
  }
  return upper;
}

TEST(Replace, LocaleFoldingFindsTheOccurrenceAndKeepsTheTextAsRead) {
  EXPECT_EQ(Stamped("Caf\xe9 caf\xc9", "xyz", "F", LatinUppered), "Caf\xe9 caf\xc9");
  EXPECT_EQ(Stamped("x=\xc9t\xe9/\xe9T\xc9", "\xe9t\xe9", "F", LatinUppered), "x=F/F");
  EXPECT_EQ(Stamped("\xc9\xe9", "\xe9", "F", LatinUppered), "FF");
}

// A stand-in for the system's upper-casing of characters: the Latin-1 range folds.
std::u16string LatinUppered16(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xe0 && unit <= 0xfe && unit != 0xf7)) {
      unit = static_cast<char16_t>(unit - 0x20);
    }
  }
  return upper;
}

// Non-ASCII text of a Unicode file folds character by character, the same in UTF-8 as in
// UTF-16; ASCII text takes the fast way with the same answer.
TEST(Stamp, UnicodeTextFoldsByCharacterInEveryUnicodeEncoding) {
  const std::string pattern = "c:\\z\xc3\xa4rvex";  // c:\zärvex
  const std::string text = "a=C:\\Z\xc3\x84RVEX\\x\r\nb=c:\\z\xc3\xa4rvex\r\nC:\\ZARVEX\r\n";
  for (const std::string& file : {text, "\xef\xbb\xbf" + text}) {
    TextPieces pieces = InMemoryPieces(file, TextPieces::Nul::Refused);
    pieces.DecideEncoding();
    MemoryWriter out(file);
    PlaceholderStamp(pattern, "F", AsciiUppered, LatinUppered16).Run(pieces, out);
    EXPECT_EQ(out.Content(),
              file.substr(0, file.size() - text.size()) + "a=F\\x\r\nb=F\r\nC:\\ZARVEX\r\n");
  }
}

TEST(LocaleUppered, FoldsAsciiLettersAndKeepsEveryPosition) {
  const std::string text = "az AZ 09 @[`{ \t\xe9\xff"s + '\0' + "q";
  const std::string upper = platform::LocaleUppered(text);
  ASSERT_EQ(upper.size(), text.size());
  EXPECT_EQ(upper.substr(0, 15), "AZ AZ 09 @[`{ \t");
  EXPECT_EQ(upper.substr(17), "\0Q"s);
}

struct AdjustCase {
  const char* name;
  std::string folder;
  std::string expected;
};

class Modereg2 : public testing::TestWithParam<AdjustCase> {};

TEST_P(Modereg2, DoublesTheFirstBackslashOnly) {
  EXPECT_EQ(AdjustedForModereg2(GetParam().folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Modereg2,
    testing::Values(AdjustCase{"DriveFolder", "C:\\Program Files\\Zarvex",
                               "C:\\\\Program Files\\Zarvex"},
                    AdjustCase{"NetworkShareUnchanged", "\\\\server\\Zarvex", "\\\\server\\Zarvex"},
                    AdjustCase{"NoBackslash", "Zarvex", "Zarvex"},
                    AdjustCase{"MissingValueMarkUnchanged", "?", "?"}, AdjustCase{"Empty", "", ""},
                    AdjustCase{"TrailingBackslashOnly", "D:\\", "D:\\\\"},
                    // Only the first run of three goes back to two, wherever it stands.
                    AdjustCase{"LaterRunOfThree", "C:\\a\\\\\\b", "C:\\\\a\\\\b"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace zv::rewriter
