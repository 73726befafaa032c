// The many-pattern search's test of sixteen places at a time for where a pattern may start: the
// bytes at both chosen offsets are tested against their sets. An SSE2 form and a portable one,
// which processors without SSE2 take (and the SSE2 form where the sets are large or the text
// short).

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "start_search.h"

namespace zv {

// Bit i set where place `at` + i, up to `last`, holds bytes of both sets at their offsets.
unsigned StartSearch::CandidatesIn(const unsigned char* text, std::size_t at,
                                   std::size_t last) const {
  return scan_ == Scan::kSse2 ? CandidatesSse2(text, at, last) : CandidatesPortable(text, at, last);
}

unsigned StartSearch::CandidatesPortable(const unsigned char* text, std::size_t at,
                                         std::size_t last) const {
  const unsigned char* firstBytes = text + first_.offset;
  const unsigned char* secondBytes = text + second_.offset;
  const std::size_t end = at + std::min(kBlock - 1, last - at);
  unsigned mask = 0;
  for (std::size_t place = end + 1; place-- > at;) {
    mask = mask << 1 | static_cast<unsigned>(
                           (inSets_[firstBytes[place]] & inSets_[secondBytes[place]] >> 1) & 1);
  }
  return mask;
}

#if defined(__SSE2__)

namespace {

// Per byte of the sixteen at `bytes`, all ones where it is one of the set's `count` bytes.
__m128i SetHits(const unsigned char* bytes,
                const std::array<std::array<unsigned char, 16>, StartSearch::kMostSetBytes>& spread,
                std::size_t count) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const auto hitsOf = [&](std::size_t index) {
    return _mm_cmpeq_epi8(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&spread[index])));
  };
  __m128i hits = _mm_or_si128(hitsOf(0), hitsOf(1));  // a set of one holds its byte twice
  for (std::size_t index = 2; index < count; ++index)
    hits = _mm_or_si128(hits, hitsOf(index));
  return hits;
}

}  // namespace

// A whole block where the text has one; the last places of the text in its last sixteen.
unsigned StartSearch::CandidatesSse2(const unsigned char* text, std::size_t at,
                                     std::size_t last) const {
  std::size_t start = at;
  if (last - at < kBlock - 1) {
    if (last < kBlock - 1) return CandidatesPortable(text, at, last);
    start = last - (kBlock - 1);
  }
  const __m128i hits =
      _mm_and_si128(SetHits(text + start + first_.offset, first_.spread, first_.bytes.size()),
                    SetHits(text + start + second_.offset, second_.spread, second_.bytes.size()));
  return static_cast<unsigned>(_mm_movemask_epi8(hits)) >> (at - start);
}

#else

unsigned StartSearch::CandidatesSse2(const unsigned char* text, std::size_t at,
                                     std::size_t last) const {
  return CandidatesPortable(text, at, last);
}

#endif

}  // namespace zv
