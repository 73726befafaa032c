// Reads arbitrary 8-bit bytes as text, in pieces whose sizes the fuzzer chooses, and compares the
// lines and the text written back with a plain byte-by-byte reading of the same rules.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "lines.h"
#include "text_file.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(2, 64);
  const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  // Text with a UTF-16 byte-order mark is decoded whole, elsewhere.
  if (zv::EncodingByMark(bytes) != zv::TextEncoding::Bytes) return 0;
  const std::vector<std::string> expected = ReferenceLines(bytes);
  std::string saved;
  for (const std::string& line : expected)
    saved += line + "\r\n";

  const std::vector<std::string_view> lines = zv::SplitLines(zv::UpToFirstNul(bytes));
  Expect(std::vector<std::string>(lines.begin(), lines.end()) == expected);

  zv::TextPieces pieces =
      zv::TextPieces::InMemory(bytes, zv::TextPieces::Nul::EndsText, pieceSize, readSize);
  std::string written;
  zv::CrLfOutput output(zv::TextEncoding::Bytes, [&](std::string_view b) { written += b; });
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    output.PutText(piece);
  output.EndText();
  Expect(written == saved);
  return 0;
}
