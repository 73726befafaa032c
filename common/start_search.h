#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caseless_find.h"

// Many patterns looked for at the places where one may start: a scan of the text for the bytes
// that the patterns hold at two chosen offsets, then a hash of the first bytes there, and only
// where that hash is one of the patterns' the few patterns that begin so are compared.
namespace zv {

struct MatchingLine;

class StartSearch {
 public:
  // The most bytes a set of the scan holds to be tested sixteen places at a time.
  static constexpr std::size_t kMostSetBytes = 8;

  // The search for `patterns` (folded by `folding`), or nothing where it would not pay: fewer
  // than two distinct patterns, or many that begin alike (they are compared one after the other).
  // Patterns are known by their index in the list; the empty pattern is found nowhere.
  static std::optional<StartSearch> For(const std::vector<std::string_view>& patterns,
                                        const ByteFolding& folding);

  // Where the match that ends first in `text` ends.
  std::optional<std::size_t> FirstEnd(std::string_view text) const;
  // Marks every pattern found in `text`.
  void MarkFoundIn(std::string_view text);
  bool Marked(std::size_t index) const;
  // The first line of `text` from `at` on that holds a match, for patterns that hold no line
  // break; `at` is left at the next line. Nothing (and `at` at the end) when there is none.
  std::optional<MatchingLine> NextLine(std::string_view text, std::size_t& at) const;

 private:
  // A distinct folded pattern: its bytes in folded_, the lowest index of a pattern with them, and
  // the top half of the hash of its first `hashed_` bytes (its start).
  struct Key {
    std::uint32_t begin;
    std::uint32_t size;
    std::uint32_t lowest;
    std::uint32_t start;
  };
  struct Match {
    std::size_t start;
    std::uint32_t key;
  };
  enum class Scan { kPortable, kSse2 };
  // The raw bytes that a folded value at an offset of the patterns may come from; for the
  // sixteen-place test, each of them sixteen times (the first one where there are fewer than
  // kMostSetBytes).
  struct OffsetSet {
    std::size_t offset = 0;
    std::vector<unsigned char> bytes;
    std::array<std::array<unsigned char, 16>, kMostSetBytes> spread{};
  };

  StartSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding);
  void FoldKeys();
  bool SortKeys(std::size_t mostAlike);
  void SortByStart();
  void ChooseOffsets();
  void FillBuckets();

  static constexpr std::size_t kBlock = 16;
  template <typename Found>
  std::size_t EachMatch(std::string_view text, std::size_t at, Found found) const;
  template <typename Found>
  bool MatchAt(const unsigned char* bytes, std::size_t size, std::size_t place, Found found) const;
  std::optional<Match> FirstMatch(std::string_view text, std::size_t at) const;
  // Sixteen places from `start` on, bit i set where start + i may hold a match.
  struct Candidates {
    std::size_t start;
    unsigned mask;
  };
  class Blocks;  // the scan for them (start_blocks.h)
  std::uint64_t Word(const unsigned char* bytes, std::size_t room, bool fold) const;
  std::uint64_t StartHash(const unsigned char* bytes, std::size_t room, bool fold) const;
  std::uint64_t AsciiStartHash(const unsigned char* bytes) const;
  bool Equal(const unsigned char* text, const Key& key) const;

  ByteFolding folding_;
  bool asciiFolding_;
  std::string folded_;                 // the keys' bytes, folded, and eight zero bytes after them
  std::vector<Key> keys_;              // by start, then size (shortest first), then bytes
  std::vector<std::uint32_t> keyOf_;   // per pattern: its key, or none for the empty pattern
  std::vector<unsigned char> marked_;  // per key
  std::size_t shortest_ = 0;
  std::size_t hashed_ = 0;  // how many first bytes are hashed: the shortest key's, 16 at most
  std::uint64_t firstMask_ = ~std::uint64_t{0};  // the part of a word that they fill
  // The keys by the top bits of their start: those of bucket b are [bucket_[b], bucket_[b + 1]).
  std::vector<std::uint32_t> bucket_;
  int bucketShift_ = 0;
  // A set of the keys' start hashes, by their top bits, that most places fail at once.
  std::vector<std::uint64_t> startHashes_;
  int hashShift_ = 0;
  // The scan: the two offsets whose sets of bytes are the rarest in text; per byte value, bit 0
  // where it is in the first set and bit 1 where it is in the second.
  Scan scan_ = Scan::kPortable;
  OffsetSet first_;
  OffsetSet second_;
  std::array<unsigned char, 256> inSets_{};
};

}  // namespace zv
