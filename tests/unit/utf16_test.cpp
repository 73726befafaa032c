#include "utf16.h"

#include <gtest/gtest.h>

#include <random>

#include "line_list.h"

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

TEST(Utf16, DetectsTheByteOrderMark) {
  EXPECT_EQ(DetectEncoding("\xff\xfe" "a\0"s), TextEncoding::Utf16Le);
  EXPECT_EQ(DetectEncoding("\xfe\xff\0a"s), TextEncoding::Utf16Be);
  EXPECT_EQ(DetectEncoding("\xef\xbb\xbfx"), TextEncoding::Bytes);
  EXPECT_EQ(DetectEncoding("\xff"), TextEncoding::Bytes);
  EXPECT_EQ(DetectEncoding(""), TextEncoding::Bytes);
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

TEST(LineListUtf16, LoadsAndSavesInTheFilesOwnEncoding) {
  const std::string le = "\xff\xfe"s + Le(u"caf\u00e9\r\nx\ry\n");
  const LineList fromLe = LineList::FromBytes(le);
  EXPECT_EQ(fromLe.Encoding(), TextEncoding::Utf16Le);
  ASSERT_EQ(fromLe.Count(), 3u);
  EXPECT_EQ(fromLe.Line(0), "caf\xc3\xa9");
  EXPECT_EQ(fromLe.ToBytes(), "\xff\xfe"s + Le(u"caf\u00e9\r\nx\r\ny\r\n"));
  EXPECT_FALSE(fromLe.CutShort());

  LineList fromBe = LineList::FromBytes("\xfe\xff"s + Be(u"a"));
  fromBe.Append("\xe2\x82\xac");
  EXPECT_EQ(fromBe.ToBytes(), "\xfe\xff"s + Be(u"a\r\n\u20ac\r\n"));
}

TEST(LineListUtf16, OnlyAByteOrderMarkIsAnEmptyText) {
  LineList list = LineList::FromBytes("\xff\xfe");
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.ToBytes(), "\xff\xfe");
  list.Append("x");
  EXPECT_EQ(list.ToBytes(), "\xff\xfe" "x\0\r\0\n\0"s);
}

TEST(LineListUtf16, TextThatCannotBeSavedWholeIsCutShort) {
  EXPECT_TRUE(LineList::FromBytes("a\0b"s).CutShort());
  EXPECT_TRUE(LineList::FromBytes("\xff\xfe"s + Le(u"a\0b"s)).CutShort());
  EXPECT_TRUE(LineList::FromBytes("\xff\xfe" "a\0b"s).CutShort());
  EXPECT_FALSE(LineList::FromBytes("\xef\xbb\xbf" "a\r\n").CutShort());
  EXPECT_FALSE(LineList::FromBytes("plain\n").CutShort());
}

TEST(LineListUtf16, Utf8ByteOrderMarkStaysInTheFirstLine) {
  const LineList list = LineList::FromBytes("\xef\xbb\xbf" "a\nb");
  EXPECT_EQ(list.Encoding(), TextEncoding::Bytes);
  EXPECT_EQ(list.ToBytes(), "\xef\xbb\xbf" "a\r\nb\r\n");
}

}  // namespace
}  // namespace zv
