// Reads arbitrary 8-bit bytes as text, in pieces whose sizes the fuzzer chooses, and compares the
// lines, the pieces, what the reader tells of the text (its end, its encoding, its breaks), the
// vector searches for line bounds and the text written back with a plain byte-by-byte reading of
// the same rules.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../fake_eight_bit_code_pages.h"
#include "../memory_pieces.h"
#include "crlf_output.h"
#include "failure.h"
#include "lines.h"
#include "text_decoder.h"
#include "text_pieces.h"

namespace {

std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(line);
  return lines;
}

void Expect(bool holds) {
  if (!holds) std::abort();
}

// The text up to its first NUL: whether a byte is above 0x7F, and whether every CR is followed by
// an LF and every LF follows a CR.
zv::TextSurvey ReferenceSurvey(std::string_view bytes) {
  std::size_t size = 0;
  bool ascii = true;
  bool crLfOnly = true;
  for (; size < bytes.size() && bytes[size] != '\0'; ++size) {
    const auto byte = static_cast<unsigned char>(bytes[size]);
    ascii = ascii && byte < 0x80;
    const bool crBefore = size > 0 && bytes[size - 1] == '\r';
    const bool lfAfter = size + 1 < bytes.size() && bytes[size + 1] == '\n';
    if ((byte == '\n' && !crBefore) || (byte == '\r' && !lfAfter)) crLfOnly = false;
  }
  return {size, ascii, crLfOnly};
}

std::size_t ReferenceLineBegin(std::string_view text, std::size_t at, std::size_t floor) {
  while (at > floor && text[at - 1] != '\r' && text[at - 1] != '\n')
    --at;
  return at;
}

// Every piece but the last ends after a line break, and no piece ends between CR and LF.
void ExpectWholeLines(std::string_view text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    at += pieces[piece].size();
    if (piece + 1 == pieces.size()) break;
    const char last = pieces[piece].back();
    Expect(last == '\n' || (last == '\r' && text[at] != '\n'));
  }
  Expect(at == text.size());
}

// Code pages in which the OEM and the ANSI reading of a text differ in how many letters they see
// (roughly as 850 and 1252 do), so that the judgement of 8-bit text counts them; the ANSI one
// has characters of two bytes when `twoByteAnsi`.
zv::fakes::FakeEightBitCodePages CodePages(bool twoByteAnsi) {
  std::string oemLetters;
  std::string ansiLetters;
  for (int byte = 0x80; byte <= 0xA5; ++byte)
    oemLetters += static_cast<char>(byte);
  for (int byte = 0xC0; byte <= 0xFF; ++byte)
    ansiLetters += static_cast<char>(byte);
  return zv::fakes::FakeEightBitCodePages(oemLetters, ansiLetters, twoByteAnsi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(2, 2048);
  const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::size_t lineAt = input.ConsumeIntegral<std::uint16_t>();
  const std::size_t floorAt = input.ConsumeIntegral<std::uint16_t>();
  const zv::fakes::FakeEightBitCodePages codePages = CodePages(input.ConsumeBool());
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const std::vector<std::string> expected = ReferenceLines(bytes);
  std::string saved;
  for (const std::string& line : expected)
    saved += line + "\r\n";

  const std::string_view text = zv::UpToFirstNul(bytes);
  const std::vector<std::string_view> lines = zv::SplitLines(text);
  Expect(std::vector<std::string>(lines.begin(), lines.end()) == expected);

  const zv::TextSurvey survey = zv::SurveyText(bytes);
  const zv::TextSurvey plain = ReferenceSurvey(bytes);
  Expect(survey.size == plain.size && survey.ascii == plain.ascii &&
         survey.crLfOnly == plain.crLfOnly);
  const zv::TextSurvey leavingBreaks = zv::SurveyText(bytes, zv::Breaks::Left);
  Expect(leavingBreaks.size == plain.size && leavingBreaks.ascii == plain.ascii);
  const std::size_t at = lineAt % (bytes.size() + 1);
  const std::size_t floor = floorAt % (at + 1);
  Expect(zv::LineBegin(bytes, at, floor) == ReferenceLineBegin(bytes, at, floor));

  zv::TextPieces pieces =
      zv::InMemoryPieces(bytes, zv::TextPieces::Nul::EndsText, pieceSize, readSize, codePages);
  // Text that the reader takes for one with a byte-order mark, or for UTF-16 without one, is
  // decoded whole, elsewhere.
  if (pieces.Encoding() != zv::TextEncoding::Ansi) return 0;
  pieces.CheckBreaks();
  std::string written;
  std::vector<std::string> given;
  zv::CrLfOutput output(zv::TextEncoding::Ansi, [&](std::string_view b) { written += b; });
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    output.PutText(piece);
    given.emplace_back(piece);
  }
  output.EndText();
  Expect(written == saved);
  ExpectWholeLines(text, given);
  Expect(pieces.CrLfOnlySoFar() == plain.crLfOnly);
  // Every reader judges the text alike.
  Expect(pieces.EncodingReadSoFar() == zv::EightBitEncodingOf(text, codePages));
  Expect(zv::DecodeFileText(zv::ByteBuffer::CopyOf(bytes), codePages).encoding ==
         pieces.EncodingReadSoFar());
  return 0;
}
