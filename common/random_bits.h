#pragma once

// Random numbers for the program's own choices (the pick of a game, the names of temporary
// files), where every outcome must be as likely as any other; they keep no secret.

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace zv {

// A number below `bound` (which is not 0), each as likely as any other, from the uniform words
// that `next` returns. A word's remainder alone would favour the low numbers wherever `bound`
// does not divide the number of words; the few lowest words, as many as that excess, are drawn
// again, so that the words kept are a whole multiple of `bound`.
template <std::unsigned_integral Word, typename Next>
Word DrawBelow(Word bound, Next&& next) {
  const auto excess = static_cast<Word>(static_cast<Word>(Word{0} - bound) % bound);
  for (;;) {
    const Word word = next();
    if (word >= excess) return static_cast<Word>(word % bound);
  }
}

// A number in the open interval (0, 1) from a uniform word: its top 52 bits and a half, over
// 2^52, so that every value is exact and neither end can come.
inline double OpenUnitInterval(std::uint64_t word) {
  return (static_cast<double>(word >> 12) + 0.5) * 0x1p-52;
}

// A small, fast generator of uniform 64-bit words (splitmix64: a counter with a strong mix).
class RandomBits {
 public:
  explicit RandomBits(std::uint64_t seed) : state_(seed) {}
  // Seeded from the system's random source, or from the clock and the process where it does not
  // answer.
  static RandomBits Seeded();

  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    return mixed ^ (mixed >> 31);
  }
  // A number below `bound` (not 0), each as likely.
  std::uint64_t Below(std::uint64_t bound) {
    return DrawBelow(bound, [this] { return Next(); });
  }
  // An index below `count` (not 0), each as likely.
  std::size_t IndexBelow(std::size_t count) { return static_cast<std::size_t>(Below(count)); }
  // A number in (0, 1).
  double InOpenUnitInterval() { return OpenUnitInterval(Next()); }

 private:
  std::uint64_t state_;
};

}  // namespace zv
