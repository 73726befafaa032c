// The many-pattern search's scan for places where a pattern may start, sixteen places at a time:
// the bytes at both chosen offsets are tested against their sets. An SSE2 form and a portable
// one, which processors without SSE2 take (and the SSE2 form for the last few places).

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "start_search.h"

namespace zv {

// The first place in [at, last] whose bytes at both offsets are in their sets, or last + 1.
std::size_t StartSearch::NextCandidate(const unsigned char* text, std::size_t at,
                                       std::size_t last) const {
  return scan_ == Scan::kSse2 ? NextCandidateSse2(text, at, last)
                              : NextCandidatePortable(text, at, last);
}

std::size_t StartSearch::NextCandidatePortable(const unsigned char* text, std::size_t at,
                                               std::size_t last) const {
  const unsigned char* firstBytes = text + first_.offset;
  const unsigned char* secondBytes = text + second_.offset;
  for (; at <= last; ++at) {
    if ((inSets_[firstBytes[at]] & 1) != 0 && (inSets_[secondBytes[at]] & 2) != 0) return at;
  }
  return last + 1;
}

#if defined(__SSE2__)

namespace {

constexpr std::size_t kBlock = 16;

// Per byte of the sixteen at `bytes`, all ones where it is one of `set`'s (eight at most).
__m128i SetHits(const unsigned char* bytes, const std::vector<unsigned char>& set) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i hits = _mm_setzero_si128();
  for (const unsigned char byte : set)
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(byte))));
  return hits;
}

}  // namespace

std::size_t StartSearch::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                           std::size_t last) const {
  const auto candidates = [&](std::size_t start) {
    const __m128i hits = _mm_and_si128(SetHits(text + start + first_.offset, first_.bytes),
                                       SetHits(text + start + second_.offset, second_.bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  for (; at <= last && last - at >= kBlock - 1; at += kBlock) {
    if (const unsigned mask = candidates(at); mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
  // The places left, fewer than a block's: in the text's last sixteen places when it has them.
  if (at > last || last < kBlock - 1) return NextCandidatePortable(text, at, last);
  const std::size_t start = last - (kBlock - 1);
  const unsigned mask = candidates(start) >> (at - start);
  return mask != 0 ? at + static_cast<std::size_t>(std::countr_zero(mask)) : last + 1;
}

#else

std::size_t StartSearch::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                           std::size_t last) const {
  return NextCandidatePortable(text, at, last);
}

#endif

}  // namespace zv
