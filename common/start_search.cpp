#include "start_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "failure.h"
#include "lines.h"
#include "multi_search.h"

namespace zv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::size_t kMostHashed = 16;
// Keys that begin alike are compared one after the other; more than this many, and the automaton
// pays better.
constexpr std::size_t kMostInGroup = 8;
// Offsets farther into the keys are not looked at for the scan.
constexpr std::size_t kMostScanOffset = 64;

std::uint64_t Load(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Eight bytes with their ASCII letters upper-cased all at once: a byte below 0x80 whose low seven
// bits lie in 'a'..'z' loses 0x20.
std::uint64_t AsciiUppered(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low = word & (0x7F * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;      // top bit: low >= 'a'
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // top bit: low > 'z'
  const std::uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word - (lower >> 2);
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
  if (search.keys_.size() < 2 || !search.GroupKeys(kMostInGroup)) return std::nullopt;
  search.ChooseOffsets();
  search.FillGroupTable();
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
  folded_.reserve(total + 8);
  shortest_ = SIZE_MAX;
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    const std::string_view pattern = patterns[index];
    if (pattern.empty()) continue;
    keyOf_[index] = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back({static_cast<std::uint32_t>(folded_.size()),
                     static_cast<std::uint32_t>(pattern.size()),
                     static_cast<std::uint32_t>(index)});
    for (const char byte : pattern)
      folded_ += static_cast<char>(folding_[static_cast<unsigned char>(byte)]);
    shortest_ = std::min(shortest_, pattern.size());
  }
  folded_.append(8, '\0');
  hashed_ = std::min(shortest_, kMostHashed);
}

// The keys sorted by start hash, then size, then bytes: a pattern that comes again is one key
// with the lowest index of its patterns, and the keys of a start hash make a group. False when a
// group is larger than `mostInGroup`.
bool StartSearch::GroupKeys(std::size_t mostInGroup) {
  std::vector<std::uint64_t> hashes(keys_.size());
  for (std::size_t key = 0; key < keys_.size(); ++key) {
    hashes[key] = StartHash(
        reinterpret_cast<const unsigned char*>(folded_.data()) + keys_[key].begin, SIZE_MAX, false);
  }
  const auto text = [&](std::uint32_t key) {
    return std::string_view(folded_).substr(keys_[key].begin, keys_[key].size);
  };
  std::vector<std::uint32_t> order(keys_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (hashes[a] != hashes[b]) return hashes[a] < hashes[b];
    if (keys_[a].size != keys_[b].size) return keys_[a].size < keys_[b].size;
    if (text(a) != text(b)) return text(a) < text(b);
    return a < b;
  });
  std::vector<Key> sorted;
  std::vector<std::uint32_t> newKey(keys_.size());
  for (const std::uint32_t key : order) {
    const bool again =
        !sorted.empty() && hashes[key] == groupHash_.back() &&
        text(key) == std::string_view(folded_).substr(sorted.back().begin, sorted.back().size);
    if (!again) {
      if (groupHash_.empty() || hashes[key] != groupHash_.back()) {
        groupHash_.push_back(hashes[key]);
        groupBegin_.push_back(static_cast<std::uint32_t>(sorted.size()));
      }
      sorted.push_back(keys_[key]);
      if (sorted.size() - groupBegin_.back() > mostInGroup) return false;
    }
    // The keys were made in the order of the patterns, so the first of equal ones is the lowest.
    newKey[key] = static_cast<std::uint32_t>(sorted.size() - 1);
  }
  groupBegin_.push_back(static_cast<std::uint32_t>(sorted.size()));
  for (std::uint32_t& key : keyOf_) {
    if (key != kNone) key = newKey[key];
  }
  keys_ = std::move(sorted);
  marked_.assign(keys_.size(), 0);
  return keys_.size() >= 2;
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
#if defined(__SSE2__)
  if (first_.bytes.size() <= kMostSetBytes && second_.bytes.size() <= kMostSetBytes) {
    scan_ = Scan::kSse2;
  }
#endif
}

// About 32 bits of the set of start hashes per group, and a table at most half full.
void StartSearch::FillGroupTable() {
  const std::size_t groups = groupHash_.size();
  const int bits = std::clamp(static_cast<int>(std::bit_width(groups * 32)), 12, 26);
  startHashes_.assign((std::size_t{1} << bits) / 64, 0);
  hashShift_ = 64 - bits;
  const int tableBits = static_cast<int>(std::bit_width(groups * 2));
  table_.assign(std::size_t{1} << tableBits, 0);
  tableShift_ = 64 - tableBits;
  for (std::size_t group = 0; group < groups; ++group) {
    const std::uint64_t hash = groupHash_[group];
    const std::uint64_t bit = hash >> hashShift_;
    startHashes_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    std::size_t slot = hash >> tableShift_;
    while (table_[slot] != 0)
      slot = (slot + 1) & (table_.size() - 1);
    table_[slot] = static_cast<std::uint32_t>(group + 1);
  }
}

// Up to eight bytes at `bytes`, `hashed_` at most, as a word in the machine's order (zero past
// them), folded where `fold` says; `room` is how many bytes may be read there.
std::uint64_t StartSearch::Word(const unsigned char* bytes, std::size_t room, bool fold) const {
  const std::size_t size = std::min<std::size_t>(hashed_, 8);
  std::uint64_t word = 0;
  if (room >= 8) {
    word = Load(bytes);
    if (size < 8) word &= (std::uint64_t{1} << (8 * size)) - 1;  // the machine is little-endian
  } else {
    std::memcpy(&word, bytes, size);
  }
  if (!fold) return word;
  if (asciiFolding_) return AsciiUppered(word);
  std::array<unsigned char, 8> folded = std::bit_cast<std::array<unsigned char, 8>>(word);
  for (std::size_t at = 0; at < size; ++at)
    folded[at] = folding_[folded[at]];
  return std::bit_cast<std::uint64_t>(folded);
}

// A hash of the first `hashed_` bytes: of the first eight and the last eight of them (or of the
// few there are), multiplied apart and mixed.
std::uint64_t StartSearch::StartHash(const unsigned char* bytes, std::size_t room,
                                     bool fold) const {
  const std::uint64_t first = Word(bytes, room, fold);
  const std::uint64_t last =
      hashed_ > 8 ? Word(bytes + hashed_ - 8, room - (hashed_ - 8), fold) : 0;
  return (first * 0x9E3779B97F4A7C15u) ^ (last * 0xC2B2AE3D27D4EB4Fu);
}

std::uint32_t StartSearch::GroupOf(std::uint64_t hash) const {
  const std::uint64_t bit = hash >> hashShift_;
  if ((startHashes_[bit / 64] >> (bit % 64) & 1) == 0) return kNone;
  for (std::size_t slot = hash >> tableShift_;; slot = (slot + 1) & (table_.size() - 1)) {
    const std::uint32_t entry = table_[slot];
    if (entry == 0) return kNone;
    if (groupHash_[entry - 1] == hash) return entry - 1;
  }
}

// Whether the text at `text`, which has room for the key, holds it with case folded.
bool StartSearch::Equal(const unsigned char* text, const Key& key) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(folded_.data()) + key.begin;
  if (asciiFolding_ && key.size >= 8) {
    std::size_t at = 0;
    for (; at + 8 < key.size; at += 8) {
      if (AsciiUppered(Load(text + at)) != Load(bytes + at)) return false;
    }
    at = key.size - 8;
    return AsciiUppered(Load(text + at)) == Load(bytes + at);
  }
  for (std::size_t at = 0; at < key.size; ++at) {
    if (folding_[text[at]] != bytes[at]) return false;
  }
  return true;
}

// Calls `found` with each match from `at` on, by start and the keys of one start shortest first,
// until it returns true; returns where that match starts, or the text's size.
template <typename Found>
std::size_t StartSearch::EachMatch(std::string_view text, std::size_t at, Found found) const {
  if (text.size() < shortest_) return text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.size() - shortest_;
  for (at = NextCandidate(bytes, at, last); at <= last; at = NextCandidate(bytes, at + 1, last)) {
    const std::size_t room = text.size() - at;
    const std::uint32_t group = GroupOf(StartHash(bytes + at, room, true));
    if (group == kNone) continue;
    for (std::uint32_t key = groupBegin_[group]; key < groupBegin_[group + 1]; ++key) {
      if (keys_[key].size > room) break;
      if (Equal(bytes + at, keys_[key]) && found(at, key)) return at;
    }
  }
  return text.size();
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
