#pragma once

// Random numbers for the program's own choices (the pick of a game, the names of temporary
// files), where every outcome must be as likely as any other; they keep no secret.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace zv {

// The high and the low word of the product of two words.
template <std::unsigned_integral Word>
constexpr std::pair<Word, Word> WideProduct(Word a, Word b) {
  if constexpr (sizeof(Word) < sizeof(std::uint64_t)) {
    const std::uint64_t product = std::uint64_t{a} * b;
    return {static_cast<Word>(product >> (8 * sizeof(Word))), static_cast<Word>(product)};
  } else {
    // From the four products of the 32-bit halves.
    constexpr std::uint64_t kLowHalf = 0xFFFFFFFFu;
    const std::uint64_t lowLow = (a & kLowHalf) * (b & kLowHalf);
    const std::uint64_t lowHigh = (a & kLowHalf) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & kLowHalf);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLowHalf) + (highLow & kLowHalf);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & kLowHalf)};
  }
}

// A number below `bound` (which is not 0), each as likely as any other, from the uniform words
// that `next` returns, without a division as a rule (Lemire's method). A word times `bound` lies
// in [0, bound * 2^bits); its high word is the number. Each number would come from one word more
// than the others wherever `bound` does not divide 2^bits: the products whose low word is below
// 2^bits mod `bound` are drawn again, which leaves every number as many words.
template <std::unsigned_integral Word, typename Next>
Word DrawBelow(Word bound, Next&& next) {
  auto [number, low] = WideProduct<Word>(next(), bound);
  if (low < bound) {
    const auto excess = static_cast<Word>(static_cast<Word>(Word{0} - bound) % bound);
    while (low < excess)
      std::tie(number, low) = WideProduct<Word>(next(), bound);
  }
  return number;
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
