#include "crlf_output.h"
#include "text_decoder.h"
#include "text_pieces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../fake_eight_bit_code_pages.h"
#include "../memory_pieces.h"
#include "failure.h"

namespace zv {
namespace {

using namespace std::string_literals;

FileText Decoded(std::string_view bytes) {
  return DecodeFileText(ByteBuffer::CopyOf(bytes));
}

// What the text is written back as, one line at a time: every line followed by CR LF.
std::string WrittenLineByLine(std::string_view text) {
  std::string written;
  CrLfOutput output(TextEncoding::Ansi, [&](std::string_view bytes) { written += bytes; });
  ForEachLine(text, [&](std::string_view line) { output.PutLine(line); });
  return written;
}

std::string RandomText(std::mt19937& generator, std::string_view alphabet, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += alphabet[generator() % alphabet.size()];
  return text;
}

// Text that could not be saved back whole is told apart, so that the editors refuse it.
TEST(DecodeFileText, TellsTheEncodingAndWhetherTheTextIsWhole) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    bool whole;
    std::string text;
  };
  const Case cases[] = {
      {"a\r\nb", TextEncoding::Ansi, true, "a\r\nb"},
      {"a\r\n\0b"s, TextEncoding::Ansi, false, "a\r\n"},
      {"\xff\xfe\x41\x00\x0d\x00"s, TextEncoding::Utf16Le, true, "A\r"},
      {"\xfe\xff\x00\x41\x00\xe9"s, TextEncoding::Utf16Be, true, "A\xc3\xa9"},
      {"\xff\xfe"
       "a\0\0\0b\0"s,
       TextEncoding::Utf16Le, false, "a"},
      {"\xff\xfe"
       "a\0b"s,
       TextEncoding::Utf16Le, false, "a"},
      {"\xff\xfe"s, TextEncoding::Utf16Le, true, ""},
      {"\xef\xbb\xbf"
       "a",
       TextEncoding::Utf8Bom, true, "a"},
      {"\xef\xbb\xbf"
       "a\0"s,
       TextEncoding::Utf8Bom, false, "a"},
  };
  for (const Case& c : cases) {
    const FileText file = Decoded(c.bytes);
    EXPECT_EQ(file.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(file.whole, c.whole) << c.bytes;
    EXPECT_EQ(file.text, c.text) << c.bytes;
  }
}

// Written in long runs, cut anywhere but inside a CR LF pair, the output must be exactly that of
// writing the lines one by one.
TEST(CrLfOutput, WritesEveryLineWithCrLf) {
  std::mt19937 generator(2024);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(generator, "ab\r\n\xe9", generator() % 40);
    std::size_t cut = text.empty() ? 0 : generator() % text.size();
    if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n') ++cut;
    std::string written;
    CrLfOutput output(TextEncoding::Ansi, [&](std::string_view bytes) { written += bytes; });
    output.PutText(std::string_view(text).substr(0, cut));
    output.PutText(std::string_view(text).substr(cut));
    output.EndText();
    ASSERT_EQ(written, WrittenLineByLine(text)) << round;
  }
}

TEST(CrLfOutput, PutsInLineAndEncodesUtf16AfterItsByteOrderMark) {
  std::string written;
  CrLfOutput output(TextEncoding::Utf16Be, [&](std::string_view bytes) { written += bytes; });
  output.PutText("a\nb");
  output.PutInLine("\xc3\xa9");
  output.PutLine("c");
  output.PutInLine("");
  output.EndText();
  EXPECT_EQ(written, "\xfe\xff\0a\0\r\0\n\0b\0\xe9\0\r\0\n\0c\0\r\0\n\0\r\0\n"s);
}

std::string ReadAllPieces(TextPieces& pieces, std::string_view original) {
  std::string whole;
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    whole += piece;
    if (whole.size() < original.size()) {
      EXPECT_TRUE(IsLineBreak(piece.back()));
      EXPECT_FALSE(piece.back() == '\r' && original[whole.size()] == '\n');
    }
  }
  return whole;
}

// Pieces end after a break and never split a CR LF pair, whatever the piece and read sizes, and
// a line longer than a piece comes whole; read again after Rewind, they are the same.
TEST(TextPieces, CutWholeLinesWhateverTheSizes) {
  std::mt19937 generator(7);
  for (int round = 0; round < 400; ++round) {
    std::string text = RandomText(generator, round % 2 ? "abc\r\n" : "x\r", generator() % 300);
    text.insert(text.size() / 2, std::string(generator() % 100, 'L'));
    TextPieces pieces =
        InMemoryPieces(text, TextPieces::Nul::Refused, 2 + generator() % 40, 1 + generator() % 50);
    ASSERT_EQ(ReadAllPieces(pieces, text), text) << round;
    pieces.Rewind();
    ASSERT_EQ(ReadAllPieces(pieces, text), text) << round;
  }
}

// A line longer than a piece ends its piece as soon as its break is read: the reader holds that
// line, not the text after it, however large the room it made for the line (the rest of the
// source, as the source tells its size).
TEST(TextPieces, ALongLineIsHandedOutOnceItsBreakIsRead) {
  class CountedSource : public MemorySource {
   public:
    using MemorySource::MemorySource;
    std::size_t Read(char* data, std::size_t size) override {
      const std::size_t got = MemorySource::Read(data, size);
      read += got;
      return got;
    }
    std::size_t read = 0;
  };
  const std::string longLine = std::string(100000, 'L') + "\r\n";
  std::string text = longLine;
  for (int line = 0; line < 20000; ++line)
    text += "ab\r\n";
  constexpr std::size_t kRead = 4096;
  auto source = std::make_unique<CountedSource>(text, kRead);
  const CountedSource& counted = *source;
  TextPieces pieces(std::move(source), "(memory)", TextPieces::Nul::Refused, {64 << 10, kRead});
  ASSERT_EQ(pieces.Next().size(), longLine.size());
  EXPECT_LE(counted.read, longLine.size() + kRead);
  ASSERT_EQ(ReadAllPieces(pieces, text.substr(longLine.size())), text.substr(longLine.size()));
}

// UTF-16 without a mark is read as such, whatever the sizes, and written back without one.
TEST(TextPieces, Utf16WithoutAMarkComesBackWithout) {
  const std::string bytes = "G\0a\0m\0e\0\r\0\n\0\x18\x04.\0z\0i\0p\0\n\0"s;
  for (const std::size_t pieceSize : {std::size_t{4}, std::size_t{7}, std::size_t{1} << 20}) {
    TextPieces pieces = InMemoryPieces(bytes, TextPieces::Nul::Refused, pieceSize, 3);
    ASSERT_EQ(pieces.Encoding(), TextEncoding::Utf16LeBare) << pieceSize;
    std::string written;
    CrLfOutput output(pieces.Encoding(), [&](std::string_view put) { written += put; });
    output.PutText(pieces.Next());
    output.EndText();
    EXPECT_EQ(written, "G\0a\0m\0e\0\r\0\n\0\x18\x04.\0z\0i\0p\0\r\0\n\0"s) << pieceSize;
  }
}

TEST(TextPieces, ANulByteIsRefusedOrEndsTheText) {
  const std::string text = "a\r\nb\r\n" + std::string(1, '\0') + "c\r\n";
  TextPieces refused = InMemoryPieces(text, TextPieces::Nul::Refused, 4, 4);
  EXPECT_THROW(ReadAllPieces(refused, text), Failure);
  TextPieces ended = InMemoryPieces(text, TextPieces::Nul::EndsText, 4, 4);
  EXPECT_EQ(ReadAllPieces(ended, text), "a\r\nb\r\n");
  const std::string utf16 =
      "\xff\xfe"
      "a\0\0\0"s;
  EXPECT_THROW(InMemoryPieces(utf16, TextPieces::Nul::Refused), Failure);
  TextPieces utf16Ended = InMemoryPieces(utf16, TextPieces::Nul::EndsText);
  EXPECT_EQ(utf16Ended.Encoding(), TextEncoding::Utf16Le);
  EXPECT_EQ(utf16Ended.Next(), "a");
  EXPECT_EQ(utf16Ended.Next(), "");
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

// What a refused text is told to be: 8-bit or UTF-8 text with a NUL byte, UTF-16 text with
// U+0000 (marked, or unmarked with U+0000 past the bytes that tell its encoding), or UTF-16 text
// whose size is odd.
TEST(TextPieces, TheRefusalSaysWhatCutsTheTextShort) {
  const std::string nulByte = "(it holds a NUL byte)";
  const std::string nulUnit = "(it is UTF-16 text that holds U+0000)";
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\n\0b\r\n"s, nulByte},
      {"caf\xc3\xa9\r\n\0"s, nulByte},
      {"\xef\xbb\xbf"
       "a\0"s,
       nulByte},
      {"\xff\xfe"
       "a\0\0\0b\0"s,
       nulUnit},
      {"\xfe\xff\0a\0\0"s, nulUnit},
      {Repeated("a\0"s, 3000) + "\0\0"s, nulUnit},
      {"\xff\xfe"
       "a\0b"s,
       "(it is UTF-16 text of an odd size)"},
  };
  for (const auto& [bytes, what] : cases) {
    try {
      TextPieces pieces = InMemoryPieces(bytes, TextPieces::Nul::Refused, 64, 64);
      ForEachPiece(pieces, [](std::string_view) {});
      ADD_FAILURE() << "not refused: " << bytes;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(),
                "'(memory)' cannot be saved back whole " + what + ", so it is left as it was");
    }
  }
}

// Each row: the bytes of a file without a mark, the system's code pages, and the encoding that
// every reader must read them in.
struct JudgementCase {
  const char* name;
  std::string bytes;
  bool twoByteAnsi;
  std::string oemLetters;
  std::string ansiLetters;
  TextEncoding encoding;
};

// The whole-file decoder and the piece reader, whatever its sizes, judge a text alike. In a
// two-byte ANSI code page (here one shaped like 932) text that reads exactly in it stays 8-bit
// text unless a UTF-8 sequence of three or four bytes is in it; 8-bit text is the OEM code page's
// when that reads more of all its bytes as letters.
TEST(EightBitJudgement, EveryReaderJudgesAlike) {
  // 28 KB of UTF-8, past a piece, whose 4000 bytes C3 the last line's 2000 bytes follow.
  const std::string utf8Lines = Repeated("caf\xc3\xa9\r\n", 4000);
  const JudgementCase cases[] = {
      {"AsciiOnly", "game.zip\r\n", true, "", "", TextEncoding::Ansi},
      {"Utf8Latin", "Caf\xc3\xa9\r\n", false, "", "", TextEncoding::Utf8},
      {"Utf8LatinReadExactlyByTwoByteAnsi", "Caf\xc3\xa9\r\n", true, "", "", TextEncoding::Ansi},
      {"TwoByteTextThatIsValidUtf8", "\xc8\xad\xcd\xb7\r\n", true, "", "", TextEncoding::Ansi},
      {"TheSameWhereAnsiIsSingleByte", "\xc8\xad\xcd\xb7\r\n", false, "", "", TextEncoding::Utf8},
      {"Utf8ThreeByteSequence", "\xc3\xa9\xe4\xb8\xad\r\n", true, "", "", TextEncoding::Utf8},
      {"Utf8FourByteSequence", "\xc3\xa9\xf0\x9f\x98\x80\r\n", true, "", "", TextEncoding::Utf8},
      {"Utf8NotReadExactlyByAnsi", "\xc4\x80\r\n", true, "", "", TextEncoding::Utf8},
      {"ThreeByteSequenceAfterManyLines", utf8Lines + "\xe4\xb8\xad\r\n", true, "", "",
       TextEncoding::Utf8},
      {"ByteAnsiCannotReadAfterManyLines", utf8Lines + "\xc4\x80\r\n", true, "", "",
       TextEncoding::Utf8},
      {"OemReadsMoreLetters", "\x82\x82\xe9\r\n", false, "\x82", "\xe9", TextEncoding::Oem},
      {"AnsiReadsAsManyLetters", "\x82\xe9\r\n", false, "\x82", "\xe9", TextEncoding::Ansi},
      {"Utf8LinesCountTowardsAnsi", utf8Lines + std::string(2000, '\x82') + "\r\n", false, "\x82",
       "\xc3", TextEncoding::Ansi},
      {"Utf8LinesCountTowardsOem", utf8Lines + std::string(2000, '\xe9') + "\r\n", false, "\xc3",
       "\xe9", TextEncoding::Oem},
      {"NotUtf8UnderTwoByteAnsi", "\xc8\xad\xe9\r\n", true, "", "", TextEncoding::Ansi},
  };
  for (const JudgementCase& c : cases) {
    const fakes::FakeEightBitCodePages codePages(c.oemLetters, c.ansiLetters, c.twoByteAnsi);
    EXPECT_EQ(EightBitEncodingOf(c.bytes, codePages), c.encoding) << c.name;
    EXPECT_EQ(DecodeFileText(ByteBuffer::CopyOf(c.bytes), codePages).encoding, c.encoding)
        << c.name;
    for (const std::size_t pieceSize : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
      TextPieces pieces =
          InMemoryPieces(c.bytes, TextPieces::Nul::Refused, pieceSize, 7, codePages);
      ForEachPiece(pieces, [](std::string_view) {});
      EXPECT_EQ(pieces.EncodingReadSoFar(), c.encoding) << c.name << " " << pieceSize;
    }
  }
}

// Where both readings see as many letters, the one that sees more letters of the system's
// language where words have them wins; a capital inside a word of small letters is no such letter.
// The bytes stand for Czech and Lithuanian words that cmd wrote in code page 852 or 775, with
// what 1250 or 1257 makes of them (cestina: 9F and E7 are c and s with carons in 852, z acute and
// c cedilla in 1250; Mesto: D8 is a small e with caron in 852, a capital R with caron in 1250).
TEST(EightBitJudgement, TieGoesToTheLettersOfTheSystemsLanguage) {
  struct TieCase {
    const char* name;
    std::string bytes;
    fakes::FakeReading oem;
    fakes::FakeReading ansi;
    TextEncoding encoding;
  };
  const TieCase cases[] = {
      {"OwnSmallLettersOnlyInOem",
       "\x9f"
       "e\xe7tina\r\n",
       {"\x9f\xe7", "", "\x9f\xe7"},
       {"\x9f\xe7"},
       TextEncoding::Oem},
      {"OwnSmallLettersOnlyInAnsi",
       "\x9f"
       "e\xe7tina\r\n",
       {"\x9f\xe7"},
       {"\x9f\xe7", "", "\x9f\xe7"},
       TextEncoding::Ansi},
      {"CapitalInsideASmallWord",
       "M\xd8sto\r\n",
       {"\xd8", "", "\xd8"},
       {"", "\xd8", "\xd8"},
       TextEncoding::Oem},
      {"CapitalAfterASmallLetter",
       "ma\xd8\r\n",
       {"\xd8", "", "\xd8"},
       {"", "\xd8", "\xd8"},
       TextEncoding::Oem},
      {"CapitalAtTheStartOfAWord",
       "\xd8"
       "eka\r\n",
       {"\xd8", "", "\xd8"},
       {"", "\xd8", "\xd8"},
       TextEncoding::Ansi},
      {"CapitalAmongCapitals",
       "M\xd8STO\r\n",
       {"\xd8", "", "\xd8"},
       {"", "\xd8", "\xd8"},
       TextEncoding::Ansi},
      {"CapitalAtTheEndOfAWordOfCapitals",
       "MST\xd8\r\n",
       {"\xd8", "", "\xd8"},
       {"", "\xd8", "\xd8"},
       TextEncoding::Ansi},
      {"NoOwnLettersInEither",
       "\x9f"
       "e\xe7tina\r\n",
       {"\x9f\xe7"},
       {"\x9f\xe7"},
       TextEncoding::Ansi},
      {"MoreLettersOutweighOwnLetters",
       "\x82\x82\xe9\r\n",
       {"\x82"},
       {"\xe9", "", "\xe9"},
       TextEncoding::Oem},
  };
  for (const TieCase& c : cases) {
    const fakes::FakeEightBitCodePages codePages(c.oem, c.ansi, false);
    EXPECT_EQ(EightBitEncodingOf(c.bytes, codePages), c.encoding) << c.name;
    TextPieces pieces = InMemoryPieces(c.bytes, TextPieces::Nul::Refused, 64, 7, codePages);
    ForEachPiece(pieces, [](std::string_view) {});
    EXPECT_EQ(pieces.EncodingReadSoFar(), c.encoding) << c.name;
  }
}

// A text read again after Rewind is judged as when read once, also after a part of it.
TEST(EightBitJudgement, ReadingAgainCountsNothingTwice) {
  const std::string text = Repeated("\x82\r\n", 3) + Repeated("\xe9\r\n", 5);
  const fakes::FakeEightBitCodePages codePages("\x82", "\xe9", false);
  TextPieces pieces = InMemoryPieces(text, TextPieces::Nul::Refused, 3 * 64, 4, codePages);
  for (int piece = 0; piece < 3; ++piece)
    ASSERT_EQ(pieces.Next(), "\x82\r\n");
  pieces.Rewind();
  ForEachPiece(pieces, [](std::string_view) {});
  EXPECT_EQ(pieces.EncodingReadSoFar(), TextEncoding::Ansi);
  pieces.Rewind();
  pieces.DecideEncoding();
  EXPECT_EQ(pieces.Encoding(), TextEncoding::Ansi);
}

// Text of a two-byte ANSI code page is decoded whole, so that it is matched by whole characters;
// a UTF-8 mark keeps it UTF-8.
TEST(EightBitJudgement, TwoByteAnsiTextIsDecodedWhole) {
  const fakes::FakeEightBitCodePages codePages("", "", true);
  const std::string bytes = "\xc8\xad\xcd\xb7\r\n";
  TextPieces pieces = InMemoryPieces(bytes, TextPieces::Nul::Refused, 64, 64, codePages);
  pieces.DecideEncoding();
  EXPECT_EQ(pieces.Encoding(), TextEncoding::MultiByte);
  fakes::FakeDoubleByteCodePage ansi;
  EXPECT_EQ(pieces.Next(), DecodeExactly(bytes, ansi));
  TextPieces marked =
      InMemoryPieces("\xef\xbb\xbf" + bytes, TextPieces::Nul::Refused, 64, 64, codePages);
  marked.DecideEncoding();
  EXPECT_EQ(marked.Encoding(), TextEncoding::Utf8Bom);
}

std::string WriteTemporary(const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zv-pieces-" + std::to_string(std::random_device()())))
                               .string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A file of several pieces with a line longer than a piece in it.
TEST(TextPieces, ReadAFileInPieces) {
  std::mt19937 generator(11);
  std::string text = RandomText(generator, "abcdefghij\r\n", 3'000'000);
  text.insert(1'500'000, std::string(2'500'000, 'L'));
  const std::string path = WriteTemporary(text);
  std::string whole;
  {
    TextPieces pieces(path, TextPieces::Nul::Refused);
    whole = ReadAllPieces(pieces, text);
  }
  std::filesystem::remove(path);
  EXPECT_EQ(whole, text);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Sizes of files past 4 GiB, as a 32-bit build meets them: what one call moves never wraps.
TEST(NextChunk, SizesPastFourGibibytes) {
  constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
  struct Case {
    std::uint64_t left;
    std::size_t most;
    std::size_t chunk;
  };
  const Case cases[] = {
      {kFourGiB + 139, 1 << 20, 1 << 20},
      {kFourGiB, 1 << 30, 1 << 30},
      {kFourGiB - 1, 1 << 30, 1 << 30},
      {139, 1 << 20, 139},
      {0, 1 << 20, 0},
      {kFourGiB + 1, SIZE_MAX,
       SIZE_MAX > kFourGiB ? static_cast<std::size_t>(kFourGiB + 1) : SIZE_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextChunk(c.left, c.most), c.chunk) << c.left;
}

}  // namespace
}  // namespace zv
