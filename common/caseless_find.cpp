#include "caseless_find.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The matcher is Crochemore and Perrin's two-way algorithm over folded bytes: the pattern is cut
// at a critical factorization, each window compares the right part left to right and then the
// left part right to left, and a mismatch shifts the window by an amount that never lets it skip
// a match nor compare a text byte more than a bounded number of times.
//
// Before the matcher looks at a window, a scan skips to the next window whose text holds the
// right bytes at two anchor offsets of the pattern. The scan keeps track of how far it skips per
// candidate and is switched off for the rest of the search when candidates come too densely for
// it to pay.

namespace zv {

namespace {

ByteFolding IdentityFolding() {
  ByteFolding folding{};
  for (std::size_t byte = 0; byte < folding.size(); ++byte)
    folding[byte] = static_cast<unsigned char>(byte);
  return folding;
}

struct Factorization {
  std::size_t split;
  std::size_t period;
};

// The start of the lexicographically greatest suffix of `word` (under the byte order, or its
// reverse) and the period of that suffix.
Factorization MaximalSuffix(std::string_view word, bool reversed) {
  std::size_t suffix = 0, candidate = 1, offset = 0, period = 1;
  while (candidate + offset < word.size()) {
    const auto next = static_cast<unsigned char>(word[candidate + offset]);
    const auto current = static_cast<unsigned char>(word[suffix + offset]);
    if (next == current) {
      if (offset + 1 == period) {
        candidate += period;
        offset = 0;
      } else {
        ++offset;
      }
    } else if ((next < current) != reversed) {  // the candidate suffix is smaller
      candidate += offset + 1;
      offset = 0;
      period = candidate - suffix;
    } else {  // the candidate suffix is greater: it becomes the one to beat
      suffix = candidate++;
      offset = 0;
      period = 1;
    }
  }
  return {suffix, period};
}

// Of the two maximal suffixes, the later one starts a critical factorization.
Factorization CriticalFactorization(std::string_view word) {
  const Factorization forward = MaximalSuffix(word, false);
  const Factorization backward = MaximalSuffix(word, true);
  return forward.split > backward.split ? forward : backward;
}

// Candidates must skip this many bytes each on average, once this many were found, for the scan
// to stay on.
constexpr std::size_t kMinSkipsBeforeJudging = 50;
constexpr std::size_t kMinBytesSkippedPerCandidate = 8;

class ScanRecord {
 public:
  explicit ScanRecord(bool on) : on_(on) {}

  bool Worthwhile() {
    if (!on_) return false;
    if (candidates_ < kMinSkipsBeforeJudging) return true;
    if (skipped_ >= kMinBytesSkippedPerCandidate * candidates_) return true;
    on_ = false;
    return false;
  }

  void Candidate(std::size_t bytesSkipped) {
    ++candidates_;
    skipped_ += bytesSkipped;
  }

 private:
  bool on_;
  std::size_t candidates_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace

const ByteFolding& AsciiFolding() {
  static const ByteFolding folding = [] {
    ByteFolding table = IdentityFolding();
    for (unsigned char byte = 'a'; byte <= 'z'; ++byte)
      table[byte] = static_cast<unsigned char>(byte - 'a' + 'A');
    return table;
  }();
  return folding;
}

ByteFolding FoldingBy(std::string (*upper)(std::string_view)) {
  std::string everyByte(256, '\0');
  for (std::size_t byte = 0; byte < everyByte.size(); ++byte)
    everyByte[byte] = static_cast<char>(byte);
  const std::string uppered = upper(everyByte);
  ByteFolding folding = IdentityFolding();
  for (std::size_t byte = 0; byte < std::min(uppered.size(), folding.size()); ++byte)
    folding[byte] = static_cast<unsigned char>(uppered[byte]);
  return folding;
}

CaselessFinder::CaselessFinder(std::string_view pattern, const ByteFolding& folding)
    : folding_(folding), folded_(pattern) {
  for (char& byte : folded_)
    byte = static_cast<char>(folding_[static_cast<unsigned char>(byte)]);
  if (folded_.empty()) return;  // matches nowhere
  const Factorization critical = CriticalFactorization(folded_);
  split_ = critical.split;
  const std::string_view folded = folded_;
  periodic_ = folded.substr(0, split_) == folded.substr(critical.period, split_);
  period_ = periodic_ ? critical.period : std::max(split_, folded.size() - split_) + 1;
  ChooseAnchors();
}

std::size_t CaselessFinder::Size() const {
  return folded_.size();
}

// The far anchor is the last position whose folded value at most two bytes give; the near one is
// the closest position before it with another such value, so that a run of one letter in the
// text does not pass both tests.
void CaselessFinder::ChooseAnchors() {
  std::array<unsigned char, 256> members{};
  std::array<std::array<unsigned char, 2>, 256> firstTwo{};
  for (std::size_t byte = 0; byte < folding_.size(); ++byte) {
    const unsigned char folded = folding_[byte];
    if (members[folded] < 2) firstTwo[folded][members[folded]] = static_cast<unsigned char>(byte);
    if (members[folded] < 3) ++members[folded];
  }
  const auto anchorAt = [&](std::size_t offset) {
    const auto folded = static_cast<unsigned char>(folded_[offset]);
    const auto& bytes = firstTwo[folded];
    return Anchor{offset, folded, {bytes[0], members[folded] == 2 ? bytes[1] : bytes[0]}};
  };
  const auto usable = [&](std::size_t offset) {
    return members[static_cast<unsigned char>(folded_[offset])] <= 2;
  };

  std::size_t far = folded_.size();
  while (far > 0 && !usable(far - 1))
    --far;
  if (far == 0) return;  // no position can anchor: the matcher works alone
  far_ = anchorAt(far - 1);
  near_ = far_;
  for (std::size_t offset = far_.offset; offset > 0; --offset) {
    if (usable(offset - 1) && folded_[offset - 1] != folded_[far_.offset]) {
      near_ = anchorAt(offset - 1);
      break;
    }
  }
#if defined(__SSE2__)
  scan_ = Scan::kSse2;
#else
  scan_ = Scan::kPortable;
#endif
}

std::optional<std::size_t> CaselessFinder::Find(std::string_view text, std::size_t from) const {
  const std::size_t size = folded_.size();
  if (size == 0 || from > text.size() || text.size() - from < size) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.size() - size;  // the last window's start
  const std::size_t found =
      periodic_ ? SearchPeriodic(bytes, from, last) : SearchAperiodic(bytes, from, last);
  if (found > last) return std::nullopt;
  return found;
}

// No shift of the pattern against itself agrees on the left part: after a full match of the
// right part the window moves past it, and nothing is remembered from one window to the next.
std::size_t CaselessFinder::SearchAperiodic(const unsigned char* text, std::size_t at,
                                            std::size_t last) const {
  const std::size_t size = folded_.size();
  ScanRecord scan(scan_ != Scan::kNone);
  while (at <= last) {
    if (scan.Worthwhile()) {
      const std::size_t candidate = NextCandidate(text, at, last);
      scan.Candidate(candidate - at);
      at = candidate;
      if (at > last) break;
    }
    const std::size_t mismatch = RightMismatch(text + at, split_);
    if (mismatch < size) {
      at += mismatch - split_ + 1;
    } else if (LeftMatches(text + at, 0)) {
      return at;
    } else {
      at += period_;
    }
  }
  return last + 1;
}

// The pattern has period `period_`: after a full match of the right part the window moves by the
// period, and the first `size - period_` bytes of the next window are known to match already.
std::size_t CaselessFinder::SearchPeriodic(const unsigned char* text, std::size_t at,
                                           std::size_t last) const {
  const std::size_t size = folded_.size();
  ScanRecord scan(scan_ != Scan::kNone);
  std::size_t known = 0;  // the window's first `known` bytes match
  while (at <= last) {
    if (known == 0 && scan.Worthwhile()) {
      const std::size_t candidate = NextCandidate(text, at, last);
      scan.Candidate(candidate - at);
      at = candidate;
      if (at > last) break;
    }
    const std::size_t mismatch = RightMismatch(text + at, std::max(split_, known));
    if (mismatch < size) {
      at += mismatch - split_ + 1;
      known = 0;
    } else if (LeftMatches(text + at, known)) {
      return at;
    } else {
      at += period_;
      known = size - period_;
    }
  }
  return last + 1;
}

// The first window start in [at, last] whose anchors both hold, or last + 1.
std::size_t CaselessFinder::NextCandidate(const unsigned char* text, std::size_t at,
                                          std::size_t last) const {
  return scan_ == Scan::kSse2 ? NextCandidateSse2(text, at, last)
                              : NextCandidatePortable(text, at, last);
}

std::size_t CaselessFinder::NextCandidatePortable(const unsigned char* text, std::size_t at,
                                                  std::size_t last) const {
  for (; at <= last; ++at) {
    if (folding_[text[at + far_.offset]] == far_.folded &&
        folding_[text[at + near_.offset]] == near_.folded) {
      return at;
    }
  }
  return last + 1;
}

#if defined(__SSE2__)

namespace {

// Per byte of the 16 at `bytes`, all ones where it is one of the anchor's bytes.
__m128i AnchorHits(const unsigned char* bytes, __m128i first, __m128i second) {
  const __m128i block =
      _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(bytes)));
  return _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second));
}

__m128i Splat(unsigned char byte) {
  return _mm_set1_epi8(static_cast<char>(byte));
}

}  // namespace

// Sixteen window starts at a time: both anchor offsets are loaded and tested against both bytes
// of their class, and the two masks are joined.
std::size_t CaselessFinder::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                              std::size_t last) const {
  const __m128i near0 = Splat(near_.bytes[0]), near1 = Splat(near_.bytes[1]);
  const __m128i far0 = Splat(far_.bytes[0]), far1 = Splat(far_.bytes[1]);
  constexpr std::size_t kBlock = 16;
  while (at <= last && last - at >= kBlock - 1) {
    const __m128i hits = _mm_and_si128(AnchorHits(text + at + near_.offset, near0, near1),
                                       AnchorHits(text + at + far_.offset, far0, far1));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += kBlock;
  }
  return NextCandidatePortable(text, at, last);
}

#else

std::size_t CaselessFinder::NextCandidateSse2(const unsigned char* text, std::size_t at,
                                              std::size_t last) const {
  return NextCandidatePortable(text, at, last);
}

#endif

// The first position from `start` on where the window differs from the pattern, or its size.
std::size_t CaselessFinder::RightMismatch(const unsigned char* window, std::size_t start) const {
  std::size_t at = start;
  while (at < folded_.size() && folding_[window[at]] == static_cast<unsigned char>(folded_[at]))
    ++at;
  return at;
}

// Whether the window matches the pattern from `stop` up to the split, compared right to left.
bool CaselessFinder::LeftMatches(const unsigned char* window, std::size_t stop) const {
  for (std::size_t at = split_; at > stop; --at) {
    if (folding_[window[at - 1]] != static_cast<unsigned char>(folded_[at - 1])) return false;
  }
  return true;
}

}  // namespace zv
