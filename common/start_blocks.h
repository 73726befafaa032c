#pragma once

// The many-pattern search's test of sixteen places at a time for where a pattern may start: the
// bytes at both chosen offsets are tested against their sets. An SSE2 form and a portable one,
// which processors without SSE2 take (and the SSE2 form where the text is short). Made once per
// search of a text and inline, so that the sets stay in registers from its first block to its
// last; sets of one or two bytes, the most common, are tested with no loop at all.

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "start_search.h"

namespace zv {

class StartSearch::Blocks {
 public:
  // For the places [0, last] of the text at `text`.
  Blocks(const StartSearch& search, const unsigned char* text, std::size_t last);

  // The first sixteen places from `at` on (fewer at the text's end) of which one or more hold
  // bytes of both sets at their offsets; a start past `last` when there are none.
  Candidates Next(std::size_t at) const;

 private:
  unsigned Portable(std::size_t at) const;
  Candidates NextSse2(std::size_t at) const;

  const StartSearch& search_;
  const unsigned char* firstBytes_;   // the text from the first set's offset on
  const unsigned char* secondBytes_;  // and from the second's
  std::size_t last_;

#if defined(__SSE2__)
  static __m128i Load(const void* bytes) {
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
  }
  // Per byte of the sixteen at `bytes`: all ones where it is in the set whose first two bytes,
  // each sixteen times, are `pair` (a set of one holds its byte twice) and whose others are in
  // `set` when `whole`.
  template <bool whole>
  static __m128i Hits(const unsigned char* bytes, const __m128i (&pair)[2], const OffsetSet& set) {
    const __m128i block = Load(bytes);
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, pair[0]), _mm_cmpeq_epi8(block, pair[1]));
    if constexpr (whole) {
      for (std::size_t index = 2; index < set.bytes.size(); ++index)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, Load(&set.spread[index])));
    }
    return hits;
  }
  template <bool whole>
  unsigned Sse2(std::size_t start) const {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(Hits<whole>(firstBytes_ + start, firstPair_, search_.first_),
                      Hits<whole>(secondBytes_ + start, secondPair_, search_.second_))));
  }
  template <bool whole>
  Candidates NextSse2(std::size_t at) const;

  __m128i firstPair_[2];
  __m128i secondPair_[2];
  bool pairs_ = false;  // both sets hold two bytes at most
#endif
};

inline StartSearch::Blocks::Blocks(const StartSearch& search, const unsigned char* text,
                                   std::size_t last)
    : search_(search),
      firstBytes_(text + search.first_.offset),
      secondBytes_(text + search.second_.offset),
      last_(last) {
#if defined(__SSE2__)
  for (std::size_t index = 0; index < 2; ++index) {
    firstPair_[index] = Load(&search.first_.spread[index]);
    secondPair_[index] = Load(&search.second_.spread[index]);
  }
  pairs_ = search.first_.bytes.size() <= 2 && search.second_.bytes.size() <= 2;
#endif
}

// Bit i set where place `at` + i, up to the last, holds bytes of both sets at their offsets.
inline unsigned StartSearch::Blocks::Portable(std::size_t at) const {
  const std::array<unsigned char, 256>& inSets = search_.inSets_;
  const std::size_t end = at + std::min(kBlock - 1, last_ - at);
  unsigned mask = 0;
  for (std::size_t place = end + 1; place-- > at;) {
    mask = mask << 1 | static_cast<unsigned>(
                           (inSets[firstBytes_[place]] & inSets[secondBytes_[place]] >> 1) & 1);
  }
  return mask;
}

inline StartSearch::Candidates StartSearch::Blocks::Next(std::size_t at) const {
  if (search_.scan_ == Scan::kSse2 && last_ >= kBlock - 1) return NextSse2(at);
  for (; at <= last_; at += kBlock) {
    if (const unsigned mask = Portable(at); mask != 0) return {at, mask};
  }
  return {at, 0};
}

#if defined(__SSE2__)

inline StartSearch::Candidates StartSearch::Blocks::NextSse2(std::size_t at) const {
  return pairs_ ? NextSse2<false>(at) : NextSse2<true>(at);
}

// Whole blocks while the text has them; then the text's last sixteen places, of which those not
// yet tested count.
template <bool whole>
StartSearch::Candidates StartSearch::Blocks::NextSse2(std::size_t at) const {
  const std::size_t lastBlock = last_ - (kBlock - 1);
  for (; at <= lastBlock; at += kBlock) {
    if (const unsigned mask = Sse2<whole>(at); mask != 0) return {at, mask};
  }
  if (at > last_) return {at, 0};
  return {at, Sse2<whole>(lastBlock) >> (at - lastBlock)};
}

#else

// Never taken: without SSE2 the scan is the portable one.
inline StartSearch::Candidates StartSearch::Blocks::NextSse2(std::size_t at) const {
  return {at, Portable(at)};
}

#endif

}  // namespace zv
