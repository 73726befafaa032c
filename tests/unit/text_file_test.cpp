#include "text_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "failure.h"
#include "line_list.h"

namespace zv {
namespace {

using namespace std::string_literals;

LoadedText Loaded(std::string_view bytes) {
  ByteBuffer copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
  return TextFromBytes(std::move(copy));
}

// Text that could not be saved back whole is told apart, so that the editors refuse it.
TEST(TextFromBytes, TellsTheEncodingAndWhetherTheTextIsWhole) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    bool whole;
    std::string text;
  };
  const Case cases[] = {
      {"a\r\nb", TextEncoding::Bytes, true, "a\r\nb"},
      {"a\r\n\0b"s, TextEncoding::Bytes, false, "a\r\n"},
      {"\xff\xfe\x41\x00\x0d\x00"s, TextEncoding::Utf16Le, true, "A\r"},
      {"\xfe\xff\x00\x41\x00\xe9"s, TextEncoding::Utf16Be, true, "A\xc3\xa9"},
      {"\xff\xfe"
       "a\0\0\0b\0"s,
       TextEncoding::Utf16Le, false, "a"},
      {"\xff\xfe"
       "a\0b"s,
       TextEncoding::Utf16Le, false, "a"},
      {"\xef\xbb\xbf"
       "a",
       TextEncoding::Bytes, true,
       "\xef\xbb\xbf"
       "a"},
  };
  for (const Case& c : cases) {
    const LoadedText loaded = Loaded(c.bytes);
    EXPECT_EQ(loaded.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(loaded.whole, c.whole) << c.bytes;
    EXPECT_EQ(loaded.text, c.text) << c.bytes;
  }
}

TEST(TextFromBytes, TellsTextWhoseBreaksAreAllCrLf) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},         {"a\r\nb\r\n", true}, {"a\r\nb", true}, {"a\r", true},
      {"a\nb", false},    {"a\rb", false},      {"\nb", false},   {"a\r\n\r", true},
      {"a\n\r\n", false}, {"a\r\r\n", false},
  };
  for (const auto& [bytes, crLfOnly] : cases)
    EXPECT_EQ(Loaded(bytes).crLfOnly, crLfOnly) << bytes;
}

TEST(LineBounds, FindTheLineAroundAnOffset) {
  const std::string_view text = "ab\r\ncd\ref\n\ngh";
  EXPECT_EQ(LineBegin(text, 5), 4u);
  EXPECT_EQ(LineEnd(text, 5), 7u);
  EXPECT_EQ(LineBegin(text, 1), 0u);
  EXPECT_EQ(LineEnd(text, 1), 4u);
  EXPECT_EQ(LineEnd(text, 10), 11u);
  EXPECT_EQ(LineEnd(text, 12), 13u);
  EXPECT_EQ(FindLineBreak(text, 0), 2u);
  EXPECT_EQ(FindLineBreak(text, 11), 13u);
}

// Written in long runs or line by line, and in either encoding, the output must be exactly what
// the line list would save of the same text.
TEST(CrLfOutput, WritesWhatTheLineListWouldSave) {
  std::mt19937 generator(2024);
  const std::string alphabet = "ab\r\n\xe9";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = generator() % 40;
    for (std::size_t i = 0; i < length; ++i)
      text += alphabet[generator() % alphabet.size()];
    const LoadedText loaded = Loaded(text);
    std::string written;
    CrLfOutput output(TextEncoding::Bytes, [&](std::string_view bytes) { written += bytes; });
    output.PutLines(loaded.text, loaded.crLfOnly);
    ASSERT_EQ(written, LineList::FromBytes(text).ToBytes()) << round;
  }
}

TEST(CrLfOutput, EncodesUtf16AfterItsByteOrderMark) {
  std::string written;
  CrLfOutput output(TextEncoding::Utf16Be, [&](std::string_view bytes) { written += bytes; });
  output.PutLines("a\nb", false);
  output.PutLine("\xc3\xa9");
  EXPECT_EQ(written, "\xfe\xff\0a\0\r\0\n\0b\0\r\0\n\0\xe9\0\r\0\n"s);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The index must give every line the line list gives, across the blocks it is cut into (a CR LF
// pair or a line may straddle two blocks).
TEST(LineIndex, GivesTheLinesOfTheLineList) {
  std::mt19937 generator(99);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, std::size_t{70000}, std::size_t{200000}}) {
    for (const std::string alphabet : {"ab\r\n", "abcdefgh\r\n", "\r\n", "aaaaaaaaaaaaaaaaa\n"}) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i)
        text += alphabet[generator() % alphabet.size()];
      const LineIndex index(text);
      const std::vector<std::string_view> lines = SplitLines(text);
      ASSERT_EQ(index.Count(), lines.size()) << size << " " << alphabet;
      for (std::size_t i = 0; i < lines.size(); i += 1 + generator() % 400) {
        ASSERT_EQ(index.Line(i), lines[i]) << "line " << i;
      }
      if (!lines.empty()) {
        EXPECT_EQ(index.Line(lines.size() - 1), lines.back());
      }
    }
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

std::string WriteTemporary(const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zv-pieces-" + std::to_string(std::random_device()())))
                               .string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Read in pieces and written back, a text must come out exactly as the line list saves it, with
// pieces that end after a break and never split a CR LF pair; a line longer than a piece too.
TEST(TextPieces, WriteWhatTheLineListWouldSave) {
  std::mt19937 generator(7);
  for (const std::string alphabet : {"abc\r\n", "abcdefghij\r\n", "x\r"}) {
    std::string text;
    for (int i = 0; i < 3'000'000; ++i)
      text += alphabet[generator() % alphabet.size()];
    text.insert(1'500'000, std::string(2'500'000, 'L'));
    const std::string path = WriteTemporary(text);
    TextPieces pieces(path);
    std::string whole, written;
    CrLfOutput output(TextEncoding::Bytes, [&](std::string_view bytes) { written += bytes; });
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      whole += piece;
      if (whole.size() < text.size()) {
        ASSERT_TRUE(IsLineBreak(piece.back()));
        ASSERT_FALSE(piece.back() == '\r' && text[whole.size()] == '\n');
      }
      output.PutLines(piece, pieces.CrLfOnly());
    }
    std::filesystem::remove(path);
    ASSERT_EQ(whole, text);
    ASSERT_EQ(written, LineList::FromBytes(text).ToBytes());
  }
}

TEST(TextPieces, RefuseTextWithANulByte) {
  const std::string path = WriteTemporary("a\r\n" + std::string(1, '\0') + "b\r\n");
  TextPieces pieces(path);
  EXPECT_THROW(pieces.Next(), Failure);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zv
