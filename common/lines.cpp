#include "lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {
namespace {

// Sixteen bytes at a time where SSE2 is there, else eight in a machine word: a byte equal to CR
// or LF sets the high bit of its lane, and the lowest such lane is exact (a borrow only runs
// towards higher lanes).
std::size_t FindLineBreakInBlocks(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      const std::uint64_t cr = word ^ (kOnes * '\r');
      const std::uint64_t lf = word ^ (kOnes * '\n');
      const std::uint64_t hits =
          ((cr - kOnes) & ~cr & kHighBits) | ((lf - kOnes) & ~lf & kHighBits);
      if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits) / 8);
    }
  }
#endif
  return at;
}

}  // namespace

std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  std::size_t at = FindLineBreakInBlocks(text, from);
  while (at < text.size() && !IsLineBreak(text[at]))
    ++at;
  return at;
}

LineEnd FindLineEnd(std::string_view text, std::size_t from) {
  const std::size_t breakAt = FindLineBreak(text, from);
  if (breakAt == text.size()) return {breakAt, breakAt};
  const bool crLf = text[breakAt] == '\r' && breakAt + 1 < text.size() && text[breakAt + 1] == '\n';
  return {breakAt, breakAt + (crLf ? 2 : 1)};
}

std::size_t LineBegin(std::string_view text, std::size_t at, std::size_t floor) {
  while (at > floor && !IsLineBreak(text[at - 1]))
    --at;
  return at;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // At most one line per break byte, and one more.
  lines.reserve(static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsLineBreak)) + 1);
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

bool AllBreaksAreCrLf(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    if (end.breakAt < text.size() && !end.IsCrLf()) return false;
    at = end.next;
  }
  return true;
}

std::string_view UpToFirstNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

}  // namespace zv
