#pragma once

// What the fuzz targets of the many-pattern searches share: the foldings and patterns they draw,
// and the plain reading of the searches' rule that they are checked against (fold the text and
// each pattern, and look for the one in the other).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caseless_find.h"
#include "lines.h"
#include "multi_search.h"

namespace search_fuzz {

using zv::ByteFolding;

// ASCII's folding, Latin-1's, or a coarse one whose classes hold many bytes.
inline ByteFolding ChosenFolding(FuzzedDataProvider& input) {
  ByteFolding folding = zv::AsciiFolding();
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      break;
    case 1:
      for (std::size_t byte = 0xe0; byte <= 0xfe; ++byte) {
        if (byte != 0xf7) folding[byte] = static_cast<unsigned char>(byte - 0x20);
      }
      break;
    default:
      const unsigned divisor = input.ConsumeIntegralInRange(1u, 255u);
      for (unsigned byte = 0; byte < folding.size(); ++byte)
        folding[byte] = static_cast<unsigned char>(byte % divisor);
  }
  return folding;
}

inline std::string Folded(std::string_view text, const ByteFolding& folding) {
  std::string folded(text);
  for (char& byte : folded)
    byte = static_cast<char>(folding[static_cast<unsigned char>(byte)]);
  return folded;
}

// A slice of the text with the case of its ASCII letters changed where the bits say.
inline std::string SliceOf(std::string_view text, FuzzedDataProvider& input) {
  if (text.empty()) return {};
  const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
  const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - at);
  std::string slice(text.substr(at, size));
  const auto cases = input.ConsumeIntegral<std::uint32_t>();
  for (std::size_t index = 0; index < slice.size(); ++index) {
    const char byte = slice[index];
    if ((cases >> (index % 32) & 1) != 0 &&
        ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')))
      slice[index] = static_cast<char>(byte ^ 0x20);
  }
  return slice;
}

struct Reference {
  const ByteFolding& folding;
  const std::vector<std::string>& patterns;

  bool Holds(std::string_view text, std::size_t index) const {
    const std::string_view pattern = patterns[index];
    return !pattern.empty() &&
           Folded(text, folding).find(Folded(pattern, folding)) != std::string::npos;
  }

  std::optional<std::size_t> FirstEnd(std::string_view text) const {
    std::optional<std::size_t> firstEnd;
    const std::string folded = Folded(text, folding);
    for (const std::string& pattern : patterns) {
      const std::size_t at = folded.find(Folded(pattern, folding));
      if (pattern.empty() || at == std::string::npos) continue;
      firstEnd = std::min(firstEnd.value_or(SIZE_MAX), at + pattern.size());
    }
    return firstEnd;
  }

  std::vector<zv::MatchingLine> MatchingLines(std::string_view text) const {
    std::vector<zv::MatchingLine> lines;
    for (std::size_t at = 0; at < text.size();) {
      const zv::LineEnd end = zv::FindLineEnd(text, at);
      const std::string_view line = text.substr(at, end.breakAt - at);
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        if (!Holds(line, index)) continue;
        lines.push_back({at, end.next, index});
        break;
      }
      at = end.next;
    }
    return lines;
  }
};

// The text whole and in two parts, each in a buffer of its own size, so that a read past an end is
// caught.
class Texts {
 public:
  Texts(std::string_view text, std::size_t split)
      : whole_(text.begin(), text.end()),
        first_(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(split)),
        second_(text.begin() + static_cast<std::ptrdiff_t>(split), text.end()) {}

  std::string_view Whole() const { return {whole_.data(), whole_.size()}; }
  std::string_view First() const { return {first_.data(), first_.size()}; }
  std::string_view Second() const { return {second_.data(), second_.size()}; }

 private:
  std::vector<char> whole_, first_, second_;
};

// Empties the patterns that hold a byte folded as a line break is (the lines that hold a pattern
// are looked for with the others alone).
inline void ClearThoseWithABreak(std::vector<std::string>& patterns, const ByteFolding& folding) {
  const auto likeABreak = [&](char byte) {
    const unsigned char folded = folding[static_cast<unsigned char>(byte)];
    return folded == folding['\r'] || folded == folding['\n'];
  };
  for (std::string& pattern : patterns) {
    if (std::any_of(pattern.begin(), pattern.end(), likeABreak)) pattern.clear();
  }
}

}  // namespace search_fuzz
