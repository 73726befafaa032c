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

#if defined(__SSE2__)

__m128i LoadBlock(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// All ones in the lanes of the sixteen bytes at `bytes` that are CR or LF.
__m128i BreaksIn(const char* bytes) {
  const __m128i block = LoadBlock(bytes);
  return _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
}

// Past the first four blocks, which hold the break of most lines: four blocks a turn until a turn
// holds one, then the block that holds it. Out of line, so that the search of a short line stays
// small enough to be compiled into its callers.
[[gnu::noinline]] std::size_t FindFarLineBreak(std::string_view text, std::size_t at) {
  for (; at + 64 <= text.size(); at += 64) {
    const __m128i any = _mm_or_si128(
        _mm_or_si128(BreaksIn(text.data() + at), BreaksIn(text.data() + at + 16)),
        _mm_or_si128(BreaksIn(text.data() + at + 32), BreaksIn(text.data() + at + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; at + 16 <= text.size(); at += 16) {
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(BreaksIn(text.data() + at)));
    if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits));
  }
  return at;
}

#endif

// Sixteen bytes at a time where SSE2 is there (the first four blocks one by one, then on out of
// line), else eight in a machine word: a byte equal to CR or LF sets the high bit of its lane,
// and the lowest such lane is exact (a borrow only runs towards higher lanes).
std::size_t FindLineBreakInBlocks(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  for (std::size_t block = 0; block < 4; ++block, at += 16) {
    if (at + 16 > text.size()) return at;
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(BreaksIn(text.data() + at)));
    if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits));
  }
  return FindFarLineBreak(text, at);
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
  return at;
#endif
}

// Going back from `at`, sixteen bytes at a time where SSE2 is there: just past the last break
// before `at`, or where the search stopped without one. The last block may start before
// `floor`, though never before the text; its bytes there do not count.
std::size_t LineBeginInBlocks(std::string_view text, std::size_t at, std::size_t floor) {
#if defined(__SSE2__)
  while (at > floor && at >= 16) {
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(BreaksIn(text.data() + at - 16)));
    const std::size_t left = at - floor;
    if (left < 16) hits &= 0xFFFFu << (16 - left);
    if (hits != 0) return at - 16 + static_cast<std::size_t>(std::bit_width(hits));
    if (left <= 16) return floor;
    at -= 16;
  }
#else
  static_cast<void>(text);
  static_cast<void>(floor);
#endif
  return at;
}

// The survey byte by byte from `at`, after what the blocks before found: a CR must be followed
// by LF, and an LF must follow a CR.
template <bool kBreaks>
TextSurvey SurveyRest(std::string_view bytes, std::size_t at, bool afterCr, TextSurvey found) {
  for (; at < bytes.size() && bytes[at] != '\0'; ++at) {
    const char byte = bytes[at];
    found.ascii = found.ascii && static_cast<unsigned char>(byte) < 0x80;
    if constexpr (kBreaks) {
      found.crLfOnly = found.crLfOnly && (byte == '\n') == afterCr;
      afterCr = byte == '\r';
    }
  }
  return {at, found.ascii, kBreaks && found.crLfOnly && !afterCr};
}

// Sixteen bytes at a time where SSE2 is there, four blocks a turn up to the turn that holds a
// NUL: the high bits tell a byte above 0x7F, and a block loaded one byte further on tells, for
// each byte, whether an LF follows it, which must be so exactly where the byte is a CR.
template <bool kBreaks>
TextSurvey Survey(std::string_view bytes) {
  std::size_t at = 0;
  bool afterCr = false;
  TextSurvey found{0, true, kBreaks};
#if defined(__SSE2__)
  constexpr std::size_t kTurn = 64;
  if (!bytes.empty() && bytes[0] == '\n') found.crLfOnly = false;
  const __m128i zero = _mm_setzero_si128();
  __m128i high = zero;
  __m128i stray = zero;
  for (; at + kTurn < bytes.size(); at += kTurn) {
    const char* turn = bytes.data() + at;
    const __m128i b0 = LoadBlock(turn), b1 = LoadBlock(turn + 16);
    const __m128i b2 = LoadBlock(turn + 32), b3 = LoadBlock(turn + 48);
    const __m128i least = _mm_min_epu8(_mm_min_epu8(b0, b1), _mm_min_epu8(b2, b3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) break;
    high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3)));
    if constexpr (kBreaks) {
      for (std::size_t block = 0; block < kTurn; block += 16) {
        const __m128i crs = _mm_cmpeq_epi8(LoadBlock(turn + block), _mm_set1_epi8('\r'));
        const __m128i lfsNext = _mm_cmpeq_epi8(LoadBlock(turn + block + 1), _mm_set1_epi8('\n'));
        stray = _mm_or_si128(stray, _mm_xor_si128(crs, lfsNext));
      }
    }
  }
  afterCr = at > 0 && bytes[at - 1] == '\r';
  found.ascii = _mm_movemask_epi8(high) == 0;
  found.crLfOnly = found.crLfOnly && _mm_movemask_epi8(stray) == 0;
#endif
  return SurveyRest<kBreaks>(bytes, at, afterCr, found);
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
  at = LineBeginInBlocks(text, at, floor);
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

std::string_view UpToFirstNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

TextSurvey SurveyText(std::string_view bytes, Breaks breaks) {
  return breaks == Breaks::Checked ? Survey<true>(bytes) : Survey<false>(bytes);
}

}  // namespace zv
