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

// The first sixteen places from `at` on (fewer at the text's end) of which one or more hold bytes
// of both sets at their offsets; a start past `last` when there are none.
StartSearch::Candidates StartSearch::NextCandidates(const unsigned char* text, std::size_t at,
                                                    std::size_t last) const {
  if (scan_ == Scan::kSse2) return NextCandidatesSse2(text, at, last);
  for (; at <= last; at += kBlock) {
    if (const unsigned mask = CandidatesPortable(text, at, last); mask != 0) return {at, mask};
  }
  return {at, 0};
}

// Bit i set where place `at` + i, up to `last`, holds bytes of both sets at their offsets.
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

__m128i Load(const void* bytes) {
  return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

// A set of bytes, each sixteen times, to test sixteen bytes against at once.
class SpreadSet {
 public:
  SpreadSet(const std::array<std::array<unsigned char, 16>, StartSearch::kMostSetBytes>& spread,
            std::size_t count)
      : spread_(spread), count_(count), first_(Load(&spread[0])), second_(Load(&spread[1])) {}

  // All ones per byte of the sixteen at `bytes` that is in the set (a set of one holds its byte
  // twice).
  __m128i Hits(const unsigned char* bytes) const {
    const __m128i block = Load(bytes);
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, first_), _mm_cmpeq_epi8(block, second_));
    for (std::size_t index = 2; index < count_; ++index)
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, Load(&spread_[index])));
    return hits;
  }

 private:
  const std::array<std::array<unsigned char, 16>, StartSearch::kMostSetBytes>& spread_;
  std::size_t count_;
  __m128i first_;
  __m128i second_;
};

}  // namespace

// Whole blocks while the text has them; then the text's last sixteen places, of which those not
// yet tested count.
StartSearch::Candidates StartSearch::NextCandidatesSse2(const unsigned char* text, std::size_t at,
                                                        std::size_t last) const {
  if (at > last) return {at, 0};
  if (last < kBlock - 1) return {at, CandidatesPortable(text, at, last)};
  const SpreadSet firstSet(first_.spread, first_.bytes.size());
  const SpreadSet secondSet(second_.spread, second_.bytes.size());
  const unsigned char* firstBytes = text + first_.offset;
  const unsigned char* secondBytes = text + second_.offset;
  const auto candidates = [&](std::size_t start) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(firstSet.Hits(firstBytes + start), secondSet.Hits(secondBytes + start))));
  };
  for (; at <= last && last - at >= kBlock - 1; at += kBlock) {
    if (const unsigned mask = candidates(at); mask != 0) return {at, mask};
  }
  if (at > last) return {at, 0};
  const std::size_t start = last - (kBlock - 1);
  return {at, candidates(start) >> (at - start)};
}

#else

StartSearch::Candidates StartSearch::NextCandidatesSse2(const unsigned char* text, std::size_t at,
                                                        std::size_t last) const {
  for (; at <= last; at += kBlock) {
    if (const unsigned mask = CandidatesPortable(text, at, last); mask != 0) return {at, mask};
  }
  return {at, 0};
}

#endif

}  // namespace zv
