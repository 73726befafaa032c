#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "random_bits.h"
#include "random_names.h"

namespace zv {
namespace {

// With 8-bit words every word can be tried for every bound: each number below the bound must
// come from as many words as any other, and as many words as 256 exceeds a multiple of the bound
// must be drawn again, no more.
TEST(DrawBelow, EveryNumberBelowTheBoundFromAsManyWords) {
  for (unsigned bound = 1; bound <= 255; ++bound) {
    std::vector<unsigned> hits(bound);
    unsigned drawnAgain = 0;
    for (unsigned word = 0; word <= 255; ++word) {
      // The word under test first; should it be refused, the highest word, which never is.
      int calls = 0;
      const std::uint8_t number = DrawBelow(static_cast<std::uint8_t>(bound), [&] {
        return static_cast<std::uint8_t>(++calls == 1 ? word : 255);
      });
      ASSERT_LT(number, bound);
      ASSERT_LE(calls, 2) << "bound " << bound << " word " << word;
      if (calls == 1) {
        ++hits[number];
      } else {
        ++drawnAgain;
      }
    }
    for (unsigned number = 0; number < bound; ++number)
      ASSERT_EQ(hits[number], 256 / bound) << "bound " << bound << " number " << number;
    ASSERT_EQ(drawnAgain, 256 % bound) << "bound " << bound;
  }
}

// The edges of 64-bit bounds: the lowest and highest words, and those next to a refused one.
TEST(DrawBelow, SixtyFourBitEdges) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  struct Case {
    std::uint64_t bound;
    std::uint64_t word;
    bool refused;
    std::uint64_t number;  // when kept
  };
  const Case cases[] = {
      {1, 0, false, 0},
      {1, kMax, false, 0},
      {2, 0, false, 0},
      {2, kHalf - 1, false, 0},
      {2, kHalf, false, 1},
      {2, kMax, false, 1},
      {3, 0, true, 0},  // 2^64 is one more than a multiple of 3
      {3, 1, false, 0},
      {3, kMax, false, 2},
      {kHalf + 1, 0, true, 0},  // 2^64 mod (2^63 + 1) = 2^63 - 1
      {kHalf + 1, 1, false, 0},
      {kHalf + 1, 2, true, 0},
      {kHalf + 1, 3, false, 1},
      {kHalf + 1, kMax, false, kHalf},
      {kMax, 0, true, 0},
      {kMax, 1, false, 0},
      {kMax, kMax, false, kMax - 1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    const std::uint64_t number = DrawBelow(c.bound, [&] { return ++calls == 1 ? c.word : kMax; });
    EXPECT_EQ(calls == 2, c.refused) << "bound " << c.bound << " word " << c.word;
    if (!c.refused) {
      EXPECT_EQ(number, c.number) << "bound " << c.bound << " word " << c.word;
    }
  }
}

// The 64-bit product from 32-bit halves, against the compiler's 128-bit arithmetic.
TEST(WideProduct, SixtyFourBitsAgainstTheCompilersOwn) {
  __extension__ using Wide = unsigned __int128;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> words = {
      0, 1, 2, 0xFFFFFFFFu, 0x100000000u, kMax, kMax - 1, std::uint64_t{1} << 63};
  RandomBits bits(99);
  for (int n = 0; n < 200; ++n)
    words.push_back(bits.Next() >> (n % 64));
  for (const std::uint64_t a : words) {
    for (const std::uint64_t b : words) {
      const Wide product = static_cast<Wide>(a) * b;
      const auto [high, low] = WideProduct(a, b);
      ASSERT_EQ(high, static_cast<std::uint64_t>(product >> 64)) << a << " * " << b;
      ASSERT_EQ(low, static_cast<std::uint64_t>(product)) << a << " * " << b;
    }
  }
}

TEST(OpenUnitInterval, NeitherEndComes) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_GT(OpenUnitInterval(0), 0.0);
  EXPECT_EQ(OpenUnitInterval(0), 0x1p-53);
  EXPECT_LT(OpenUnitInterval(kMax), 1.0);
  EXPECT_EQ(OpenUnitInterval(kMax), 1.0 - 0x1p-53);
  EXPECT_EQ(OpenUnitInterval(std::uint64_t{1} << 63), 0.5 + 0x1p-53);
  // Words that differ in the top 52 bits give different numbers, in their order.
  EXPECT_LT(OpenUnitInterval(std::uint64_t{1} << 12), OpenUnitInterval(std::uint64_t{2} << 12));
}

// splitmix64's published sequence from the seed 0.
TEST(RandomBits, GivesSplitmix64sSequence) {
  RandomBits bits(0);
  EXPECT_EQ(bits.Next(), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(bits.Next(), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(bits.Next(), 0x06C45D188009454Fu);
}

TEST(RandomBits, TwoSeededGeneratorsDiffer) {
  RandomBits first = RandomBits::Seeded();
  RandomBits second = RandomBits::Seeded();
  EXPECT_NE(first.Next(), second.Next());
}

TEST(RandomBits, DrawsStayBelowTheirBoundAndInsideTheInterval) {
  RandomBits bits(12345);
  for (const std::uint64_t bound : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{7},
                                    std::uint64_t{1} << 40, std::uint64_t{3} << 62}) {
    for (int draw = 0; draw < 1000; ++draw)
      ASSERT_LT(bits.Below(bound), bound);
  }
  for (int draw = 0; draw < 1000; ++draw) {
    const double number = bits.InOpenUnitInterval();
    ASSERT_GT(number, 0.0);
    ASSERT_LT(number, 1.0);
  }
}

TEST(HexDigits, TheLowestDigitsWithZerosInFront) {
  struct Case {
    std::uint64_t value;
    std::size_t digits;
    std::string text;
  };
  const Case cases[] = {
      {0, 8, "00000000"},
      {0xABC, 8, "00000abc"},
      {0xDEADBEEF, 8, "deadbeef"},
      {0x123456789ABCDEF0u, 8, "9abcdef0"},
      {0x123456789ABCDEF0u, 16, "123456789abcdef0"},
      {0xFFu, 1, "f"},
      {0xFFu, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HexDigits(c.value, c.digits), c.text) << c.value << " in " << c.digits;
}

// FNV-1a's published values, and a name whose bytes are not ASCII.
TEST(NameHash, IsFnv1a) {
  EXPECT_EQ(NameHash(""), 0x811C9DC5u);
  EXPECT_EQ(NameHash("a"), 0xE40C292Cu);
  EXPECT_EQ(NameHash("foobar"), 0xBF9CF968u);
  EXPECT_NE(NameHash("\xC3\xA9t\xC3\xA9"), NameHash("\xC3\xA9t\xC3\xA8"));
}

// 64 letters, each one that a file name may hold on every system and none that a shell or cmd
// acts on; six bits choose one.
TEST(NameLetter, SixtyFourSafeLettersChosenBySixBits) {
  std::set<char> letters;
  for (std::uint64_t bits = 0; bits < 64; ++bits) {
    const char letter = NameLetter(bits);
    EXPECT_NE(std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_")
                  .find(letter),
              std::string::npos);
    letters.insert(letter);
    EXPECT_EQ(NameLetter(bits | 0xFFC0u), letter);
  }
  EXPECT_EQ(letters.size(), 64u);
}

}  // namespace
}  // namespace zv
