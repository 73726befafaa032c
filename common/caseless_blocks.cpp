// The caseless finder's work on sixteen bytes at a time: the scan for the next window whose anchors
// hold, and the comparison of a window with the pattern spelt both ways. Each has an SSE2 form and
// a portable one, which processors without SSE2 take.

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "caseless_find.h"

namespace zv {

// The first window start in [at, last] whose anchors both hold, or last + 1.
std::size_t CaselessFinder::NextCandidate(const unsigned char* text, std::size_t at,
                                          std::size_t last) const {
  return scan_ == Scan::kSse2 ? NextCandidateSse2(text, at, last)
                              : NextCandidatePortable(text, at, last);
}

std::size_t CaselessFinder::NextCandidatePortable(const unsigned char* text, std::size_t at,
                                                  std::size_t last) const {
  for (; at <= last; ++at) {
    if (folding_[text[at + rarest_.offset]] == rarest_.folded &&
        folding_[text[at + second_.offset]] == second_.folded) {
      return at;
    }
  }
  return last + 1;
}

#if defined(__SSE2__)

namespace {

__m128i Load(const void* bytes) {
  return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

// Per byte of the 16 at `bytes`, all ones where it is one of the anchor's bytes.
__m128i AnchorHits(const unsigned char* bytes, __m128i first, __m128i second) {
  const __m128i block = Load(bytes);
  return _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second));
}

}  // namespace

// Sixteen window starts at a time: both anchor offsets are loaded and tested against both bytes
// of their class, and the two masks are joined. Past the first 64 windows, which hold the next
// candidate where they come densely, 64 windows in which the rarest anchor's bytes do not come
// are passed over on that test alone; the last windows are tested in the last sixteen.
std::size_t CaselessFinder::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                              std::size_t last) const {
  const __m128i rarest0 = Load(rarest_.spread[0].data()), rarest1 = Load(rarest_.spread[1].data());
  const __m128i second0 = Load(second_.spread[0].data()), second1 = Load(second_.spread[1].data());
  const auto rarestHits = [&](std::size_t start) {
    return AnchorHits(text + start + rarest_.offset, rarest0, rarest1);
  };
  const auto candidates = [&](std::size_t start) {
    const __m128i hits = _mm_and_si128(rarestHits(start),
                                       AnchorHits(text + start + second_.offset, second0, second1));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  // The first candidate in blocks up to `end`, or SIZE_MAX; `at` is left where they end.
  const auto firstIn = [&](std::size_t end) {
    for (; at <= last && last - at >= kBlock - 1 && at < end; at += kBlock) {
      if (const unsigned mask = candidates(at); mask != 0)
        return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
    return SIZE_MAX;
  };
  // The windows left, fewer than a block's: in the text's last sixteen windows when it has them.
  const auto inLastWindows = [&] {
    if (at > last || last < kBlock - 1) return NextCandidatePortable(text, at, last);
    const std::size_t start = last - (kBlock - 1);
    const unsigned mask = candidates(start) >> (at - start);
    return mask != 0 ? at + static_cast<std::size_t>(std::countr_zero(mask)) : last + 1;
  };
  if (at > last || last - at < kBlock - 1) return inLastWindows();
  if (const std::size_t found = firstIn(at + 4 * kBlock); found != SIZE_MAX) return found;
  while (at <= last && last - at >= 4 * kBlock - 1) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(rarestHits(at), rarestHits(at + kBlock)),
                     _mm_or_si128(rarestHits(at + 2 * kBlock), rarestHits(at + 3 * kBlock)));
    if (_mm_movemask_epi8(any) == 0) {
      at += 4 * kBlock;
    } else if (const std::size_t found = firstIn(at + 4 * kBlock); found != SIZE_MAX) {
      return found;
    }
  }
  if (const std::size_t found = firstIn(SIZE_MAX); found != SIZE_MAX) return found;
  return inLastWindows();
}

#else

std::size_t CaselessFinder::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                              std::size_t last) const {
  return NextCandidatePortable(text, at, last);
}

#endif

// The first position from `start` on where the window differs from the pattern, or its size.
// `room` is how many bytes the text holds from the window's start.
std::size_t CaselessFinder::RightMismatch(const unsigned char* window, std::size_t start,
                                          std::size_t room) const {
  const std::size_t size = folded_.size();
  std::size_t at = start;
  if (twoWays_) {
    for (; at < size && room - at >= kBlock; at += kBlock) {
      const unsigned differ = ~SameInBlock(window + at, kBlock + at) & 0xFFFFu;
      if (differ != 0)
        return std::min(size, at + static_cast<std::size_t>(std::countr_zero(differ)));
    }
    at = std::min(at, size);
  }
  while (at < size && folding_[window[at]] == static_cast<unsigned char>(folded_[at]))
    ++at;
  return at;
}

// Whether the window matches the pattern from `stop` up to the split.
bool CaselessFinder::LeftMatches(const unsigned char* window, std::size_t stop,
                                 std::size_t room) const {
  std::size_t at = stop;
  if (twoWays_) {
    for (; at < split_ && room - at >= kBlock; at += kBlock) {
      unsigned differ = ~SameInBlock(window + at, kBlock + at) & 0xFFFFu;
      if (split_ - at < kBlock) differ &= (1u << (split_ - at)) - 1;
      if (differ != 0) return false;
    }
  }
  for (; at < split_; ++at) {
    if (folding_[window[at]] != static_cast<unsigned char>(folded_[at])) return false;
  }
  return true;
}

#if defined(__SSE2__)

// One bit per byte of the sixteen at `bytes`, set where the byte is one of the two that give the
// pattern's folded value at the same place of the spellings from `spelledAt` on.
unsigned CaselessFinder::SameInBlock(const unsigned char* bytes, std::size_t spelledAt) const {
  const __m128i block = Load(bytes);
  const __m128i same = _mm_or_si128(_mm_cmpeq_epi8(block, Load(oneWay_.data() + spelledAt)),
                                    _mm_cmpeq_epi8(block, Load(otherWay_.data() + spelledAt)));
  return static_cast<unsigned>(_mm_movemask_epi8(same));
}

#else

unsigned CaselessFinder::SameInBlock(const unsigned char* bytes, std::size_t spelledAt) const {
  unsigned same = 0;
  for (std::size_t lane = 0; lane < kBlock; ++lane) {
    const auto byte = static_cast<char>(bytes[lane]);
    if (byte == oneWay_[spelledAt + lane] || byte == otherWay_[spelledAt + lane])
      same |= 1u << lane;
  }
  return same;
}

#endif

}  // namespace zv
