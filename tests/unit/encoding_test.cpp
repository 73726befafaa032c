#include "encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crlf_output.h"
#include "text_decoder.h"

namespace zv {
namespace {

using namespace std::string_literals;

std::string Le(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Be(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// A file's encoding: its byte-order mark, else UTF-8 for valid UTF-8 that is not plain ASCII,
// else the platform's 8-bit text.
TEST(Encodings, TheMarkDecidesElseTheText) {
  const std::pair<std::string, TextEncoding> cases[] = {
      {"\xff\xfe"
       "a\0"s,
       TextEncoding::Utf16Le},
      {"\xfe\xff\0a"s, TextEncoding::Utf16Be},
      {"\xef\xbb\xbfx", TextEncoding::Utf8Bom},
      {"\xef\xbb\xbf", TextEncoding::Utf8Bom},
      {"\xef\xbb", TextEncoding::Ansi},
      {"\xff", TextEncoding::Ansi},
      {"", TextEncoding::Ansi},
      {"plain ascii\r\n", TextEncoding::Ansi},
      {"name=Caf\xc3\xa9\r\n", TextEncoding::Utf8},
      {"\xe3\x83\x9d\xe3\x82\xb1\xe3\x83\xa2\xe3\x83\xb3.zip", TextEncoding::Utf8},
      {"\xf0\x9f\x98\x80", TextEncoding::Utf8},
      {"name=Caf\xe9\r\n", TextEncoding::Ansi},         // Latin-1 / code page 1252
      {"Caf\xc3\xa9 and caf\xe9", TextEncoding::Ansi},  // one byte that is no UTF-8 decides
      {"\xc0\xaf", TextEncoding::Ansi},                 // overlong
      {"\xed\xa0\x80", TextEncoding::Ansi},             // a surrogate
      {"\xf4\x90\x80\x80", TextEncoding::Ansi},         // past U+10FFFF
      {"caf\xc3", TextEncoding::Ansi},                  // cut short
      {"\xef\xbf\xbd", TextEncoding::Utf8},             // U+FFFD itself
      // UTF-16 without a mark, as cmd /u writes it, when its NULs say so unmistakably.
      {"A\0\r\0\n\0"s, TextEncoding::Utf16LeBare},
      {"\0A\0\r\0\n"s, TextEncoding::Utf16BeBare},
      {"G\0a\0\x18\x04.\0z\0"s, TextEncoding::Utf16LeBare},     // a Cyrillic letter among ASCII
      {"\0abc"s, TextEncoding::Ansi},                           // a single NUL ends 8-bit text
      {"A\0\r\0\n"s, TextEncoding::Ansi},                       // an odd size
      {"A\0\0\0B\0\r\0"s, TextEncoding::Ansi},                  // a NUL unit
      {"A\0B\0\0C\0D"s, TextEncoding::Ansi},                    // NULs on both sides
      {"\x18\x04\x19\x04\x1a\x04a\0b\0"s, TextEncoding::Ansi},  // mostly not ASCII
  };
  for (const auto& [bytes, encoding] : cases) {
    EXPECT_EQ(DecodeFileText(ByteBuffer::CopyOf(bytes)).encoding, encoding) << bytes;
  }
}

TEST(Utf16, DecodesBothByteOrdersToUtf8) {
  const std::u16string units = u"A\u00e9\u20ac\U0001F600";
  const std::string utf8 = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(DecodeUtf16(Le(units), TextEncoding::Utf16Le).utf8, utf8);
  EXPECT_EQ(DecodeUtf16(Be(units), TextEncoding::Utf16Be).utf8, utf8);
  std::string encoded;
  AppendUtf16(utf8, TextEncoding::Utf16Be, encoded);
  EXPECT_EQ(encoded, Be(units));
  EXPECT_EQ(Utf8ToUtf16(utf8), units);
  EXPECT_EQ(Utf16ToUtf8(units), utf8);
}

TEST(Utf16, OddLastByteAndLoneSurrogatesAreReported) {
  const DecodedText odd = DecodeUtf16("a\0b"s, TextEncoding::Utf16Le);
  EXPECT_EQ(odd.utf8, "a");
  EXPECT_FALSE(odd.exact);
  const DecodedText lone = DecodeUtf16(Le(u"x\xd800y"), TextEncoding::Utf16Le);
  EXPECT_TRUE(lone.exact);
  EXPECT_FALSE(lone.wellFormed);
}

TEST(Utf16, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  std::string encoded;
  AppendUtf16("a\xff\xc3(\xe0\x80\x80", TextEncoding::Utf16Le, encoded);
  EXPECT_EQ(encoded, Le(u"a\xfffd\xfffd(\xfffd\xfffd\xfffd"));
}

// Any sequence of units, lone surrogates included, must come back exactly: a UTF-16 file edited
// through UTF-8 may not change a unit it did not touch.
TEST(Utf16, EveryUnitSequenceSurvivesTheRoundTrip) {
  std::mt19937 generator(12345);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int round = 0; round < 2000; ++round) {
    std::u16string units;
    for (int i = 0; i < 12; ++i) {
      const int k = kind(generator);
      const unsigned base = k < 4 ? 0 : k < 6 ? 0xD800 : k < 8 ? 0xDC00 : 0xE000;
      units += static_cast<char16_t>(base + generator() % (k < 4 ? 0xD800u : 0x400u));
    }
    for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
      const std::string bytes = encoding == TextEncoding::Utf16Le ? Le(units) : Be(units);
      std::string again;
      AppendUtf16(DecodeUtf16(bytes, encoding).utf8, encoding, again);
      ASSERT_EQ(again, bytes) << "round " << round;
    }
  }
}

// The lines of a UTF-16 text, written back in the text's own encoding.
std::string RewrittenWith(std::string_view bytes, std::string_view added) {
  const FileText file = DecodeFileText(ByteBuffer::CopyOf(bytes));
  std::string written;
  CrLfOutput output(file.encoding, [&](std::string_view piece) { written += piece; });
  output.PutText(file.text);
  if (!added.empty()) output.PutLine(added);
  output.EndText();
  return written;
}

TEST(Utf16Text, ReadAndWrittenInItsOwnEncoding) {
  const std::string le = "\xff\xfe"s + Le(u"caf\u00e9\r\nx\ry\n");
  const FileText fromLe = DecodeFileText(ByteBuffer::CopyOf(le));
  EXPECT_EQ(fromLe.encoding, TextEncoding::Utf16Le);
  EXPECT_EQ(SplitLines(fromLe.text), (std::vector<std::string_view>{"caf\xc3\xa9", "x", "y"}));
  EXPECT_TRUE(fromLe.whole);
  EXPECT_EQ(RewrittenWith(le, ""), "\xff\xfe"s + Le(u"caf\u00e9\r\nx\r\ny\r\n"));
  EXPECT_EQ(RewrittenWith("\xfe\xff"s + Be(u"a"), "\xe2\x82\xac"),
            "\xfe\xff"s + Be(u"a\r\n\u20ac\r\n"));
}

TEST(Utf16Text, OnlyAByteOrderMarkIsAnEmptyText) {
  EXPECT_EQ(RewrittenWith("\xff\xfe", ""), "\xff\xfe");
  EXPECT_EQ(RewrittenWith("\xff\xfe", "x"),
            "\xff\xfe"
            "x\0\r\0\n\0"s);
}

TEST(Utf16Text, TextThatCannotBeSavedWholeIsToldApart) {
  const auto whole = [](std::string_view bytes) {
    return DecodeFileText(ByteBuffer::CopyOf(bytes)).whole;
  };
  EXPECT_FALSE(whole("a\0b"s));
  EXPECT_FALSE(whole("\xff\xfe"s + Le(u"a\0b"s)));
  EXPECT_FALSE(
      whole("\xff\xfe"
            "a\0b"s));
  EXPECT_TRUE(
      whole("\xef\xbb\xbf"
            "a\r\n"));
  EXPECT_TRUE(whole("plain\n"));
}

TEST(Utf8Text, TheMarkIsNoPartOfTheFirstLineAndIsWrittenBack) {
  const FileText file =
      DecodeFileText(ByteBuffer::CopyOf("\xef\xbb\xbf"
                                        "a\nb"));
  EXPECT_EQ(SplitLines(file.text), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(RewrittenWith("\xef\xbb\xbf"
                          "a\nb",
                          "c"),
            "\xef\xbb\xbf"
            "a\r\nb\r\nc\r\n");
  EXPECT_EQ(RewrittenWith("\xef\xbb\xbf", ""), "\xef\xbb\xbf");
}

}  // namespace
}  // namespace zv
