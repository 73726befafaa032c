#include "caseless_find.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "text.h"

// The matcher is Crochemore and Perrin's two-way algorithm over folded bytes: the pattern is cut
// at a critical factorization, each window compares the right part left to right and then the
// left part, and a mismatch shifts the window by an amount that never lets it skip a match nor
// compare a text byte more than a bounded number of times. Where every folded value of the
// pattern comes from two bytes at most, a window is compared sixteen bytes at a time against the
// pattern spelt both ways, and a pattern of sixteen bytes or fewer in one step.
//
// Before the matcher looks at a window, a scan skips to the next window whose text holds the
// right bytes at two anchor offsets of the pattern. The scan keeps track of how far it skips per
// candidate and is switched off for the rest of the search when candidates come too densely for
// it to pay; a search that goes on from match to match keeps that record.

namespace zv {

namespace {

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

// Texts shorter than this (two blocks) are searched bit-parallel, for patterns of one word's bits
// at most.
constexpr std::size_t kShortText = 32;
constexpr std::size_t kMostBitParallel = 64;

}  // namespace

int ByteCommonness(unsigned char byte) {
  constexpr std::string_view kByRarity = "zqjxkv\tb'\"()ywgp,f-m\\u_.:c=dlh9r8s7n6i5o4a3t2e1 0";
  const std::size_t at = kByRarity.find(AsciiLower(static_cast<char>(byte)));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Per folded value: how many bytes fold to it (counted up to three) and the first two of them.
struct CaselessFinder::FoldClasses {
  std::array<unsigned char, 256> members{};
  std::array<std::array<unsigned char, 2>, 256> firstTwo{};

  explicit FoldClasses(const ByteFolding& folding) {
    for (std::size_t byte = 0; byte < folding.size(); ++byte) {
      const unsigned char folded = folding[byte];
      if (members[folded] < 2) firstTwo[folded][members[folded]] = static_cast<unsigned char>(byte);
      if (members[folded] < 3) ++members[folded];
    }
  }
  // The two bytes that give `folded` (one twice), when no more do.
  std::array<unsigned char, 2> Bytes(unsigned char folded) const {
    return {firstTwo[folded][0], members[folded] == 2 ? firstTwo[folded][1] : firstTwo[folded][0]};
  }
};

const ByteFolding& IdentityFolding() {
  static const ByteFolding folding = [] {
    ByteFolding table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
      table[byte] = static_cast<unsigned char>(byte);
    return table;
  }();
  return folding;
}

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
  const FoldClasses classes(folding_);
  ChooseAnchors(classes);
  SpellBothWays(classes);
  MarkPositions();
}

// Per byte value, the positions of the pattern (up to its 64th) whose folded value it gives.
void CaselessFinder::MarkPositions() {
  std::array<std::uint64_t, 256> ofFolded{};
  for (std::size_t at = 0; at < std::min(folded_.size(), kMostBitParallel); ++at)
    ofFolded[static_cast<unsigned char>(folded_[at])] |= std::uint64_t{1} << at;
  for (std::size_t byte = 0; byte < positionsOf_.size(); ++byte)
    positionsOf_[byte] = ofFolded[folding_[byte]];
}

// The anchors are the positions whose bytes come the least often in text (the later one on a
// tie), among those whose folded value at most two bytes give: the rarest, and the rarest with
// another folded value, so that a run of one letter in the text does not pass both tests.
void CaselessFinder::ChooseAnchors(const FoldClasses& classes) {
  const auto anchorAt = [&](std::size_t offset) {
    const auto folded = static_cast<unsigned char>(folded_[offset]);
    Anchor anchor{offset, folded, classes.Bytes(folded)};
    anchor.spread[0].fill(anchor.bytes[0]);
    anchor.spread[1].fill(anchor.bytes[1]);
    return anchor;
  };
  const auto commonness = [&](std::size_t offset) {
    const auto bytes = classes.Bytes(static_cast<unsigned char>(folded_[offset]));
    return std::max(ByteCommonness(bytes[0]), ByteCommonness(bytes[1]));
  };
  const auto rarest = [&](auto admits) {
    std::size_t chosen = folded_.size();
    for (std::size_t offset = 0; offset < folded_.size(); ++offset) {
      if (!admits(offset) || classes.members[static_cast<unsigned char>(folded_[offset])] > 2)
        continue;
      if (chosen == folded_.size() || commonness(offset) <= commonness(chosen)) chosen = offset;
    }
    return chosen;
  };
  const std::size_t first = rarest([](std::size_t) { return true; });
  if (first == folded_.size()) return;  // no position can anchor: the matcher works alone
  const std::size_t second =
      rarest([&](std::size_t offset) { return folded_[offset] != folded_[first]; });
  rarest_ = anchorAt(first);
  second_ = second == folded_.size() ? rarest_ : anchorAt(second);
#if defined(__SSE2__)
  scan_ = Scan::kSse2;
#else
  scan_ = Scan::kPortable;
#endif
}

// The pattern spelt with the first and with the second byte of each folded value's class, where
// no class has more than two bytes.
void CaselessFinder::SpellBothWays(const FoldClasses& classes) {
#if defined(__SSE2__)
  twoWays_ = std::all_of(folded_.begin(), folded_.end(), [&](char folded) {
    return classes.members[static_cast<unsigned char>(folded)] <= 2;
  });
#endif
  oneBlock_ = twoWays_ && folded_.size() <= kBlock;
  if (!twoWays_) return;
  oneWay_.assign(kBlock + folded_.size() + kBlock - 1, '\0');
  otherWay_ = oneWay_;
  for (std::size_t at = 0; at < folded_.size(); ++at) {
    const std::array<unsigned char, 2> bytes =
        classes.Bytes(static_cast<unsigned char>(folded_[at]));
    oneWay_[kBlock + at] = static_cast<char>(bytes[0]);
    otherWay_[kBlock + at] = static_cast<char>(bytes[1]);
  }
}

bool CaselessFinder::ScanRecord::Worthwhile() {
  if (!on_) return false;
  if (candidates_ < kMinSkipsBeforeJudging) return true;
  if (skipped_ >= kMinBytesSkippedPerCandidate * candidates_) return true;
  on_ = false;
  return false;
}

void CaselessFinder::ScanRecord::Candidate(std::size_t bytesSkipped) {
  ++candidates_;
  skipped_ += bytesSkipped;
}

std::optional<std::size_t> CaselessFinder::Find(std::string_view text, std::size_t from) const {
  return Search(*this, text).From(from);
}

CaselessFinder::Search::Search(const CaselessFinder& finder, std::string_view text)
    : finder_(finder), text_(text), scan_(finder.scan_ != Scan::kNone) {}

// The steps of the search in this file are compiled into this one function (flatten), so that a
// text with a match on every line pays few calls per match; the sixteen-byte scans and compares of
// caseless_blocks.cpp stay calls.
[[gnu::flatten]] std::size_t CaselessFinder::Search::FirstFrom(std::size_t from) {
  const std::size_t size = finder_.folded_.size();
  if (size == 0 || from > text_.size() || text_.size() - from < size) return kNotFound;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t last = text_.size() - size;  // the last window's start
  const std::size_t found = finder_.SearchFrom(bytes, from, last, scan_);
  return found > last ? kNotFound : found;
}

// The first window start in [at, last] where the pattern matches, or last + 1.
std::size_t CaselessFinder::SearchFrom(const unsigned char* text, std::size_t at, std::size_t last,
                                       ScanRecord& scan) const {
  const std::size_t end = last + folded_.size();  // the text's size
  if (bitParallel_ && end < kShortText && folded_.size() <= kMostBitParallel) {
    return SearchShortText(text, at, last);
  }
  if (oneBlock_ && end >= kBlock) return SearchInBlocks(text, at, last, end - kBlock, scan);
  return periodic_ ? SearchPeriodic(text, at, last, scan) : SearchAperiodic(text, at, last, scan);
}

// A pattern of one block, in a text of one block at least: each window is compared whole, at
// once, in the block that starts with it or, past `lastBlock`, in the block that starts there, and
// moved on as the two-way matcher moves it (past a mismatch in the right part, or by the period
// after one in the left part).
std::size_t CaselessFinder::SearchInBlocks(const unsigned char* text, std::size_t at,
                                           std::size_t last, std::size_t lastBlock,
                                           ScanRecord& scan) const {
  const std::size_t size = folded_.size();
  const unsigned whole = size == kBlock ? 0xFFFFu : (1u << size) - 1;
  const unsigned left = (1u << split_) - 1;
  while (at <= last) {
    if (scan.Worthwhile()) {
      const std::size_t candidate = NextCandidate(text, at, last);
      scan.Candidate(candidate - at);
      at = candidate;
      if (at > last) break;
    }
    const std::size_t lead = at > lastBlock ? at - lastBlock : 0;  // bytes before the window
    const unsigned same = SameInBlock(text + at - lead, kBlock - lead) >> lead;
    const unsigned differ = ~same & whole;
    const unsigned rightDiffer = differ >> split_;
    if (rightDiffer != 0) {
      at += static_cast<std::size_t>(std::countr_zero(rightDiffer)) + 1;
    } else if ((differ & left) == 0) {
      return at;
    } else {
      at += period_;
    }
  }
  return last + 1;
}

// A short text, such as a file name, is searched a byte at a time with the windows that may still
// match as bits of a word (Baeza-Yates and Gonnet's shift-and): a scan or a block compare would
// cost more than the text.
std::size_t CaselessFinder::SearchShortText(const unsigned char* text, std::size_t at,
                                            std::size_t last) const {
  const std::size_t size = folded_.size();
  const std::uint64_t whole = std::uint64_t{1} << (size - 1);
  const unsigned char* const end = text + last + size;
  std::uint64_t matching = 0;  // bit j: the window that ends here matches up to its j-th byte
  for (const unsigned char* byte = text + at; byte != end; ++byte) {
    matching = (matching << 1 | 1) & positionsOf_[*byte];
    if ((matching & whole) != 0) return static_cast<std::size_t>(byte - text) + 1 - size;
  }
  return last + 1;
}

// No shift of the pattern against itself agrees on the left part: after a full match of the
// right part the window moves past it, and nothing is remembered from one window to the next.
std::size_t CaselessFinder::SearchAperiodic(const unsigned char* text, std::size_t at,
                                            std::size_t last, ScanRecord& scan) const {
  const std::size_t size = folded_.size();
  while (at <= last) {
    if (scan.Worthwhile()) {
      const std::size_t candidate = NextCandidate(text, at, last);
      scan.Candidate(candidate - at);
      at = candidate;
      if (at > last) break;
    }
    const std::size_t room = last - at + size;
    const std::size_t mismatch = RightMismatch(text + at, split_, room);
    if (mismatch < size) {
      at += mismatch - split_ + 1;
    } else if (LeftMatches(text + at, 0, room)) {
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
                                           std::size_t last, ScanRecord& scan) const {
  const std::size_t size = folded_.size();
  std::size_t known = 0;  // the window's first `known` bytes match
  while (at <= last) {
    if (known == 0 && scan.Worthwhile()) {
      const std::size_t candidate = NextCandidate(text, at, last);
      scan.Candidate(candidate - at);
      at = candidate;
      if (at > last) break;
    }
    const std::size_t room = last - at + size;
    const std::size_t mismatch = RightMismatch(text + at, std::max(split_, known), room);
    if (mismatch < size) {
      at += mismatch - split_ + 1;
      known = 0;
    } else if (LeftMatches(text + at, known, room)) {
      return at;
    } else {
      at += period_;
      known = size - period_;
    }
  }
  return last + 1;
}

}  // namespace zv
