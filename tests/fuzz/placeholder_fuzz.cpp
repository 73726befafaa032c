// Compares the placeholder replacement with a plain reading of its rule: walk the line, and where
// the pattern starts (case folded) put the folder and jump past it, else copy one unit. The
// whole-file form is checked over 8-bit text read in pieces whose sizes the fuzzer chooses, line
// by line, and the UTF-16 form of a line.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../memory_pieces.h"
#include "../memory_writer.h"
#include "content_writer.h"
#include "lines.h"
#include "text_pieces.h"

#include "placeholder.h"
#include "placeholder_stamp.h"
#include "text.h"

namespace {

template <typename Char>
Char Fold(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 32) : c;
}

template <typename Char>
std::basic_string<Char> Folded(std::basic_string_view<Char> text) {
  std::basic_string<Char> folded(text);
  for (Char& c : folded)
    c = Fold(c);
  return folded;
}

std::string Upper8(std::string_view text) {
  return Folded(text);
}
std::u16string Upper16(std::u16string_view text) {
  return Folded(text);
}

template <typename Char>
std::basic_string<Char> Reference(std::basic_string_view<Char> line,
                                  std::basic_string_view<Char> pattern,
                                  std::basic_string_view<Char> folder) {
  std::basic_string<Char> result;
  for (std::size_t at = 0; at < line.size();) {
    if (!pattern.empty() && Folded(line.substr(at, pattern.size())) == Folded(pattern)) {
      result += folder;
      at += pattern.size();
    } else {
      result += line[at++];
    }
  }
  return result;
}

std::u16string Widened(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return units;
}

// The whole-file form: every line of the text stamped and written with CR LF.
void CheckWholeText(const std::string& text, const std::string& pattern, const std::string& folder,
                    std::size_t pieceSize, std::size_t readSize) {
  if (text.find('\0') != std::string::npos || zv::EncodingByMark(text) != zv::TextEncoding::Ansi) {
    return;
  }
  std::string expected;
  const bool patternHoldsABreak = pattern.find_first_of("\r\n") != std::string::npos;
  zv::ForEachLine(text, [&](std::string_view line) {
    expected += patternHoldsABreak ? std::string(line) : Reference<char>(line, pattern, folder);
    expected += "\r\n";
  });
  zv::TextPieces pieces =
      zv::InMemoryPieces(text, zv::TextPieces::Nul::Refused, pieceSize, readSize);
  zv::MemoryWriter out(text);
  zv::rewriter::PlaceholderStamp(pattern, folder, Upper8).Run(pieces, out);
  if (out.Content() != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(16);
  const std::string folder = input.ConsumeRandomLengthString(16);
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(2, 64);
  const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string line = input.ConsumeRemainingBytesAsString();
  CheckWholeText(line, pattern, folder, pieceSize, readSize);
  using zv::rewriter::ReplacePlaceholder;
  const std::u16string line16 = Widened(line), pattern16 = Widened(pattern);
  const std::u16string folder16 = Widened(folder);
  if (ReplacePlaceholder(line16, pattern16, folder16, Upper16) !=
      Reference<char16_t>(line16, pattern16, folder16)) {
    std::abort();
  }
  return 0;
}
