// Loads arbitrary 8-bit bytes as a line list, compares the lines with a plain byte-by-byte reading of
// the same rules, and checks that saving and loading again gives the same lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "line_list.h"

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

void ExpectLines(const zv::LineList& list, const std::vector<std::string>& expected) {
  if (list.Count() != expected.size()) std::abort();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (list.Line(i) != expected[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Text with a UTF-16 byte-order mark is the UTF-16 target's business.
  if (zv::DetectEncoding(bytes) != zv::TextEncoding::Bytes) return 0;
  const std::vector<std::string> expected = ReferenceLines(bytes);
  const zv::LineList list = zv::LineList::FromBytes(bytes);
  ExpectLines(list, expected);
  ExpectLines(zv::LineList::FromBytes(list.ToBytes()), expected);
  return 0;
}
