#include "start_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "failure.h"
#include "lines.h"
#include "multi_search.h"
#include "start_blocks.h"
#include "text.h"

namespace zv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::size_t kMostHashed = 16;
// Keys that begin alike are compared one after the other; more than this many, and the automaton
// pays better.
constexpr std::size_t kMostInGroup = 8;
// Offsets farther into the keys are not looked at for the scan.
constexpr std::size_t kMostScanOffset = 64;
// A word without the bit that tells an ASCII letter's cases apart, in each of its bytes.
constexpr std::uint64_t kWithoutCaseBits = ~(0x2020202020202020u);

std::uint64_t Load(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// How heavily a byte at an offset weighs in the choice of the scan's offsets: by how often it
// comes in text.
std::size_t Weight(unsigned char byte) {
  return static_cast<std::size_t>(ByteCommonness(byte)) + 1;
}

}  // namespace

std::optional<StartSearch> StartSearch::For(const std::vector<std::string_view>& patterns,
                                            const ByteFolding& folding) {
  StartSearch search(patterns, folding);
  if (search.keys_.size() < 2 || !search.SortKeys(kMostInGroup)) return std::nullopt;
  search.ChooseOffsets();
  search.FillBuckets();
  return search;
}

StartSearch::StartSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding)
    : folding_(folding), asciiFolding_(folding == AsciiFolding()), keyOf_(patterns.size(), kNone) {
  std::size_t total = 0;
  for (const std::string_view pattern : patterns)
    total += pattern.size();
  if (total >= kNone || patterns.size() >= kNone) {
    throw Failure("too many occurrences to look for at once");
  }
  folded_.resize(total + 8);
  keys_.reserve(patterns.size());
  shortest_ = SIZE_MAX;
  std::size_t end = 0;
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    const std::string_view pattern = patterns[index];
    if (pattern.empty()) continue;
    keyOf_[index] = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back({static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(pattern.size()),
                     static_cast<std::uint32_t>(index), 0});
    std::memcpy(folded_.data() + end, pattern.data(), pattern.size());
    end += pattern.size();
    shortest_ = std::min(shortest_, pattern.size());
  }
  FoldKeys();
  hashed_ = std::min(shortest_, kMostHashed);
  if (hashed_ < 8) {
    // The bytes of a word in the machine's order that the first `hashed_` bytes fill.
    firstMask_ = (std::uint64_t{1} << (8 * hashed_)) - 1;
    if constexpr (std::endian::native == std::endian::big) firstMask_ <<= 8 * (8 - hashed_);
  }
}

// The keys' bytes folded in place: eight at a time for the ASCII folding (the eight zero bytes
// after them stay zero).
void StartSearch::FoldKeys() {
  auto* bytes = reinterpret_cast<unsigned char*>(folded_.data());
  const std::size_t size = folded_.size() - 8;
  if (!asciiFolding_) {
    for (std::size_t at = 0; at < size; ++at)
      bytes[at] = folding_[bytes[at]];
    return;
  }
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = AsciiUpperedWord(Load(bytes + at));
    std::memcpy(bytes + at, &word, sizeof word);
  }
}

// The keys sorted by start, then size, then bytes: a pattern that comes again is one key with the
// lowest index of its patterns. False when more than `mostAlike` keys have the same start
// (counting a key that comes again as often as it comes), or fewer than two keys are left.
bool StartSearch::SortKeys(std::size_t mostAlike) {
  const auto* folded = reinterpret_cast<const unsigned char*>(folded_.data());
  for (Key& key : keys_)
    key.start = static_cast<std::uint32_t>(StartHash(folded + key.begin, SIZE_MAX, false) >> 32);
  SortByStart();
  const auto text = [&](const Key& key) {
    return std::string_view(folded_).substr(key.begin, key.size);
  };
  // Keys of one start are few: each run is put in order of size, then bytes, by insertion; the
  // sort by start kept them in the order of their patterns, so equal ones stay lowest first.
  const auto before = [&](const Key& a, const Key& b) {
    return a.size != b.size ? a.size < b.size : text(a) < text(b);
  };
  const auto runEnd = [&](std::size_t run) {
    std::size_t end = run + 1;
    while (end < keys_.size() && keys_[end].start == keys_[run].start)
      ++end;
    return end;
  };
  for (std::size_t run = 0, next = 0; run < keys_.size(); run = next) {
    next = runEnd(run);
    if (next - run > mostAlike) return false;
    for (std::size_t at = run + 1; at < next; ++at) {
      const Key key = keys_[at];
      std::size_t to = at;
      for (; to > run && before(key, keys_[to - 1]); --to)
        keys_[to] = keys_[to - 1];
      keys_[to] = key;
    }
  }
  // Each key holds its pattern's index yet; the first of equal ones has the lowest.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < keys_.size(); ++at) {
    const Key key = keys_[at];
    const bool again = kept > 0 && key.start == keys_[kept - 1].start &&
                       key.size == keys_[kept - 1].size && text(key) == text(keys_[kept - 1]);
    if (!again) keys_[kept++] = key;
    keyOf_[key.lowest] = static_cast<std::uint32_t>(kept - 1);
  }
  keys_.resize(kept);
  marked_.assign(keys_.size(), 0);
  return keys_.size() >= 2;
}

// The keys in order of their starts, a byte of the start at a time from the lowest (a radix
// sort): linear in their number, and keys of one start keep their order.
void StartSearch::SortByStart() {
  std::vector<Key> sorted(keys_.size());
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 257> first{};
    for (const Key& key : keys_)
      ++first[((key.start >> shift) & 0xFF) + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    for (const Key& key : keys_)
      sorted[first[(key.start >> shift) & 0xFF]++] = key;
    keys_.swap(sorted);
  }
}

// Per offset of the keys: the bytes that fold to one of their values there, weighed by how often
// they come in text. The scan tests the two lightest offsets, sixteen places at a time where
// each set is small.
void StartSearch::ChooseOffsets() {
  const std::size_t offsets = std::min(shortest_, kMostScanOffset);
  std::vector<std::array<bool, 256>> folds(offsets);
  for (const Key& key : keys_) {
    for (std::size_t offset = 0; offset < offsets; ++offset)
      folds[offset][static_cast<unsigned char>(folded_[key.begin + offset])] = true;
  }
  std::vector<OffsetSet> sets(offsets);
  std::vector<std::size_t> weights(offsets, 0);
  for (std::size_t offset = 0; offset < offsets; ++offset) {
    sets[offset].offset = offset;
    for (std::size_t byte = 0; byte < 256; ++byte) {
      if (!folds[offset][folding_[byte]]) continue;
      sets[offset].bytes.push_back(static_cast<unsigned char>(byte));
      weights[offset] += Weight(static_cast<unsigned char>(byte));
    }
  }
  std::vector<std::size_t> byWeight(offsets);
  std::iota(byWeight.begin(), byWeight.end(), 0);
  std::stable_sort(byWeight.begin(), byWeight.end(),
                   [&](std::size_t a, std::size_t b) { return weights[a] < weights[b]; });
  first_ = sets[byWeight.front()];
  second_ = sets[byWeight.size() > 1 ? byWeight[1] : byWeight.front()];
  for (const unsigned char byte : first_.bytes)
    inSets_[byte] |= 1;
  for (const unsigned char byte : second_.bytes)
    inSets_[byte] |= 2;
  for (OffsetSet* set : {&first_, &second_}) {
    for (std::size_t index = 0; index < kMostSetBytes; ++index)
      set->spread[index].fill(set->bytes[index < set->bytes.size() ? index : 0]);
  }
#if defined(__SSE2__)
  if (first_.bytes.size() <= kMostSetBytes && second_.bytes.size() <= kMostSetBytes) {
    scan_ = Scan::kSse2;
  }
#endif
}

// About one key per bucket, and 16 bits of the set of start hashes per key.
void StartSearch::FillBuckets() {
  const int bucketBits = std::clamp(static_cast<int>(std::bit_width(keys_.size())), 1, 30);
  bucket_.assign((std::size_t{1} << bucketBits) + 1, 0);
  bucketShift_ = 32 - bucketBits;
  for (const Key& key : keys_)
    ++bucket_[(key.start >> bucketShift_) + 1];
  std::partial_sum(bucket_.begin(), bucket_.end(), bucket_.begin());
  const int bits = std::clamp(static_cast<int>(std::bit_width(keys_.size() * 16)), 12, 26);
  startHashes_.assign((std::size_t{1} << bits) / 64, 0);
  hashShift_ = 32 - bits;
  for (const Key& key : keys_) {
    const std::uint32_t bit = key.start >> hashShift_;
    startHashes_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

// Up to eight bytes at `bytes`, `hashed_` at most, as a word in the machine's order (zero past
// them), folded where `fold` says; `room` is how many bytes may be read there. For the ASCII
// folding, folded or not, every byte loses its case bit instead: bytes that fold alike still
// hash alike, at the cost of a few other pairs that now do too (which the comparison tells
// apart).
std::uint64_t StartSearch::Word(const unsigned char* bytes, std::size_t room, bool fold) const {
  const std::size_t size = std::min<std::size_t>(hashed_, 8);
  std::uint64_t word = 0;
  if (room >= 8) {
    word = Load(bytes) & firstMask_;
  } else {
    std::memcpy(&word, bytes, size);
  }
  if (asciiFolding_) return word & kWithoutCaseBits;
  if (!fold) return word;
  std::array<unsigned char, 8> folded = std::bit_cast<std::array<unsigned char, 8>>(word);
  for (std::size_t at = 0; at < size; ++at)
    folded[at] = folding_[folded[at]];
  return std::bit_cast<std::uint64_t>(folded);
}

namespace {

std::uint64_t Mixed(std::uint64_t first, std::uint64_t last) {
  return (first * 0x9E3779B97F4A7C15u) ^ (last * 0xC2B2AE3D27D4EB4Fu);
}

}  // namespace

// A hash of the first `hashed_` bytes: of the first eight and the last eight of them (or of the
// few there are), multiplied apart and mixed.
std::uint64_t StartSearch::StartHash(const unsigned char* bytes, std::size_t room,
                                     bool fold) const {
  const std::uint64_t first = Word(bytes, room, fold);
  const std::uint64_t last =
      hashed_ > 8 ? Word(bytes + hashed_ - 8, room - (hashed_ - 8), fold) : 0;
  return Mixed(first, last);
}

// The same for text with room for every hashed byte and the ASCII folding, all in words.
std::uint64_t StartSearch::AsciiStartHash(const unsigned char* bytes) const {
  const std::uint64_t first = Load(bytes) & firstMask_ & kWithoutCaseBits;
  const std::uint64_t last = hashed_ > 8 ? Load(bytes + hashed_ - 8) & kWithoutCaseBits : 0;
  return Mixed(first, last);
}

// Whether the text at `text`, which has room for the key, holds it with case folded.
bool StartSearch::Equal(const unsigned char* text, const Key& key) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(folded_.data()) + key.begin;
  if (asciiFolding_ && key.size >= 8) {
    std::size_t at = 0;
    for (; at + 8 < key.size; at += 8) {
      if (AsciiUpperedWord(Load(text + at)) != Load(bytes + at)) return false;
    }
    at = key.size - 8;
    return AsciiUpperedWord(Load(text + at)) == Load(bytes + at);
  }
  for (std::size_t at = 0; at < key.size; ++at) {
    if (folding_[text[at]] != bytes[at]) return false;
  }
  return true;
}

// Calls `found` with each match from `at` on, by start and the keys of one start shortest first,
// until it returns true; returns where that match starts, or the text's size. The places are
// tested sixteen at a time, and those whose bytes are in the sets are looked at one by one.
template <typename Found>
std::size_t StartSearch::EachMatch(std::string_view text, std::size_t at, Found found) const {
  if (text.size() < shortest_) return text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.size() - shortest_;
  const Blocks blocks(*this, bytes, last);
  for (Candidates next = blocks.Next(at); next.start <= last;
       next = blocks.Next(next.start + kBlock)) {
    for (unsigned mask = next.mask; mask != 0; mask &= mask - 1) {
      const std::size_t place = next.start + static_cast<std::size_t>(std::countr_zero(mask));
      if (MatchAt(bytes, text.size(), place, found)) return place;
    }
  }
  return text.size();
}

// Calls `found` with each key at `place` of the text of `size` bytes at `bytes`, shortest first,
// until it returns true; returns whether it did.
template <typename Found>
bool StartSearch::MatchAt(const unsigned char* bytes, std::size_t size, std::size_t place,
                          Found found) const {
  const std::size_t room = size - place;
  const std::uint64_t hash = asciiFolding_ && room >= kMostHashed
                                 ? AsciiStartHash(bytes + place)
                                 : StartHash(bytes + place, room, true);
  const auto start = static_cast<std::uint32_t>(hash >> 32);
  const std::uint32_t bit = start >> hashShift_;
  if ((startHashes_[bit / 64] >> (bit % 64) & 1) == 0) return false;
  const std::uint32_t bucket = start >> bucketShift_;
  for (std::uint32_t key = bucket_[bucket]; key < bucket_[bucket + 1]; ++key) {
    const Key& candidate = keys_[key];
    if (candidate.start != start || candidate.size > room) continue;
    if (Equal(bytes + place, candidate) && found(place, key)) return true;
  }
  return false;
}

std::optional<StartSearch::Match> StartSearch::FirstMatch(std::string_view text,
                                                          std::size_t at) const {
  std::optional<Match> first;
  EachMatch(text, at, [&](std::size_t start, std::uint32_t key) {
    first = Match{start, key};
    return true;
  });
  return first;
}

// A match found, the search goes on for one that ends before it, until there is none.
std::optional<std::size_t> StartSearch::FirstEnd(std::string_view text) const {
  std::optional<std::size_t> end;
  for (std::optional<Match> match = FirstMatch(text, 0); match;) {
    end = match->start + keys_[match->key].size;
    match = FirstMatch(text.substr(0, *end - 1), match->start + 1);
  }
  return end;
}

void StartSearch::MarkFoundIn(std::string_view text) {
  EachMatch(text, 0, [&](std::size_t, std::uint32_t key) {
    marked_[key] = 1;
    return false;
  });
}

bool StartSearch::Marked(std::size_t index) const {
  return keyOf_[index] != kNone && marked_[keyOf_[index]] != 0;
}

// The line of the first match: every match that starts in it from there on ends in it.
std::optional<MatchingLine> StartSearch::NextLine(std::string_view text, std::size_t& at) const {
  const std::optional<Match> first = FirstMatch(text, at);
  if (!first) {
    at = text.size();
    return std::nullopt;
  }
  const LineEnd end = FindLineEnd(text, first->start);
  const std::size_t begin = LineBegin(text, first->start, at);
  std::uint32_t lowest = keys_[first->key].lowest;
  EachMatch(text.substr(0, end.breakAt), first->start, [&](std::size_t, std::uint32_t key) {
    lowest = std::min(lowest, keys_[key].lowest);
    return false;
  });
  at = end.next;
  return MatchingLine{begin, end.next, lowest};
}

}  // namespace zv
