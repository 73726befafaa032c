#include "caseless_find.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../finder_means.h"
#include "text.h"

namespace zv {

namespace {

using Found = std::optional<std::size_t>;

enum class Lane { kAsBuilt, kPortableScan, kMatcherAlone };
constexpr Lane kLanes[] = {Lane::kAsBuilt, Lane::kPortableScan, Lane::kMatcherAlone};

const char* LaneName(Lane lane) {
  switch (lane) {
    case Lane::kAsBuilt:
      return "as built";
    case Lane::kPortableScan:
      return "portable scan";
    case Lane::kMatcherAlone:
      return "matcher alone";
  }
  return "?";
}

FinderByMeans FinderIn(Lane lane, std::string_view pattern, const ByteFolding& folding) {
  constexpr FinderByMeans::Means kMeans[] = {FinderByMeans::Means::kFastest,
                                             FinderByMeans::Means::kPortable,
                                             FinderByMeans::Means::kMatcherAlone};
  return FinderByMeans(pattern, folding, kMeans[static_cast<int>(lane)]);
}

std::string Folded(std::string_view text, const ByteFolding& folding) {
  std::string folded(text);
  for (char& byte : folded)
    byte = static_cast<char>(folding[static_cast<unsigned char>(byte)]);
  return folded;
}

// The plain reading of the rule: fold both and look for the one in the other.
Found Reference(std::string_view pattern, std::string_view text, std::size_t from,
                const ByteFolding& folding) {
  if (pattern.empty()) return std::nullopt;
  const std::size_t at =
      std::string_view(Folded(text, folding)).find(Folded(pattern, folding), from);
  return at == std::string_view::npos ? Found() : Found(at);
}

// Every match from `from` on, left to right and never overlapping, as the rewriter takes them.
template <typename FindFrom>
std::vector<std::size_t> EveryMatch(std::size_t patternSize, std::size_t from, FindFrom find) {
  std::vector<std::size_t> matches;
  for (Found at = find(from); at; at = find(*at + patternSize))
    matches.push_back(*at);
  return matches;
}

// Latin-1's letters: besides A-Z, 0xE0-0xFE fold to 0xC0-0xDE, except the division sign 0xF7.
const ByteFolding& Latin1Folding() {
  static const ByteFolding folding = [] {
    ByteFolding table = AsciiFolding();
    for (std::size_t byte = 0xe0; byte <= 0xfe; ++byte) {
      if (byte != 0xf7) table[byte] = static_cast<unsigned char>(byte - 0x20);
    }
    return table;
  }();
  return folding;
}

std::string Latin1Upper(std::string_view text) {
  return Folded(text, Latin1Folding());
}

TEST(CaselessFind, FoldingsTakenFromAnUpperCasing) {
  const ByteFolding& ascii = AsciiFolding();
  EXPECT_EQ(ascii['a'], 'A');
  EXPECT_EQ(ascii['z'], 'Z');
  EXPECT_EQ(ascii['A'], 'A');
  for (const char kept : std::string_view("@[`{0\xe9\xff\0", 8)) {
    const auto byte = static_cast<unsigned char>(kept);
    EXPECT_EQ(ascii[byte], byte) << int{byte};
  }
  EXPECT_EQ(FoldingBy(AsciiUppered), ascii);
  EXPECT_EQ(FoldingBy(Latin1Upper), Latin1Folding());
  EXPECT_EQ(FoldingBy(Latin1Upper)[0xf7], 0xf7);
}

struct Case {
  const char* name;
  std::string pattern;
  std::string text;
  std::size_t from;
  Found expected;
  const ByteFolding* folding = &AsciiFolding();
};

std::vector<Case> TableOfCases() {
  const std::string run(5000, 'a');
  const std::string config = "[Paths]\r\nroot=C:\\Zarvex123\\roms\r\nsaves=c:\\zarvex123\\sav\r\n";
  return {
      {"match at the start", "zarvex123", "Zarvex123=1", 0, 0},
      {"match at the end", "abc", "xxxABC", 0, 3},
      {"pattern equal to the text", "C:\\ZARVEX123", "c:\\zarvex123", 0, 0},
      {"pattern longer than the text", "abcd", "abc", 0, std::nullopt},
      {"empty pattern", "", "abc", 0, std::nullopt},
      {"empty text", "a", "", 0, std::nullopt},
      {"from past an earlier match", "ab", "abxAB", 1, 3},
      {"from on a match", "ab", "abxAB", 3, 3},
      {"from at the end", "b", "abxAB", 5, std::nullopt},
      {"from too close to the end", "ab", "abxAB", 4, std::nullopt},
      {"second match in a config file", "c:\\zarvex123", config, 15, 39},
      {"one byte, other case", "q", "xyzQ", 0, 3},
      {"one byte, no letter", "\n", "ab\r\ncd", 0, 3},
      {"one high byte", "\xff", "\xfe\xff", 0, 1},
      {"anchors only in the other case", "xyz", "abcXYZ", 0, 3},
      {"anchors hold, the rest does not", "zarvex123", "x23 zarvex12 varvex123 Zarvex123", 0, 23},
      {"brackets are no letters", "{x}", "[X] {X}", 0, 4},
      {"grave and at are no letters", "`a", "@A `A", 0, 3},
      {"high bytes do not fold in ASCII", "caf\xe9", "CAF\xc9 caf\xe9", 0, 5},
      {"bytes around NUL", std::string("a\0b", 3), std::string("xA\0B", 4), 0, 1},
      {"a run then the pattern", run + "b", run + run + "B", 0, 5000},
      {"a run without the last byte", run + "b", run + run, 0, std::nullopt},
      {"run of the pattern's byte", std::string(1000, 'e'),
       std::string(999, 'E').append("\n" + run), 0, std::nullopt},
      {"run longer than the pattern", std::string(1000, 'e'), std::string(1500, 'E'), 300, 300},
      {"pattern of one block", "0123456789abcdef", "0123456789ABCDE 0123456789ABCDEF", 0, 16},
      {"one block, the text no longer", "0123456789abcdef", "0123456789ABCDEF", 0, 0},
      {"a block and one byte", "0123456789abcdefg", "0123456789ABCDEFG0123456789ABCDEFG", 1, 17},
      {"periodic pattern", "abab", "abaabaabABAB", 0, 6},
      {"periodic pattern, overlapping candidates", "abaabaab", "abaabaAbaABAAB", 1, 3},
      {"period longer than half", "aabaaab", "aabaabaabaaab", 0, 6},
      {"shorter by one", "aaa", "aa", 0, std::nullopt},
      {"Latin-1 letters", "\xe9t\xe9", "ETE \xc9T\xc9", 0, 4, &Latin1Folding()},
      {"Latin-1 division sign", "\xf7", "\xd7\xf7", 0, 1, &Latin1Folding()},
      {"Latin-1 times sign", "\xd7", "\xf7\xf7", 0, std::nullopt, &Latin1Folding()},
      {"Latin-1 y with diaeresis stays", "\xff", "\xdf\xff", 0, 1, &Latin1Folding()},
  };
}

TEST(CaselessFind, TableOfCasesInEveryLane) {
  for (const Case& c : TableOfCases()) {
    ASSERT_EQ(Reference(c.pattern, c.text, c.from, *c.folding), c.expected) << c.name;
    for (Lane lane : kLanes) {
      const CaselessFinder finder = FinderIn(lane, c.pattern, *c.folding);
      EXPECT_EQ(finder.Size(), c.pattern.size()) << c.name;
      EXPECT_EQ(finder.Find(c.text, c.from), c.expected) << c.name << " (" << LaneName(lane) << ")";
    }
  }
}

// Neither symmetric nor idempotent: 'x' and 'Y' fold to 'y', while 'y' and 'Z' fold to 'z' and 'z'
// to 'Z'. Bytes match exactly when their folded values agree: 'x' matches 'Y' but not 'y'.
TEST(CaselessFind, AnyFoldingTableDecidesWhatMatches) {
  ByteFolding odd = AsciiFolding();
  odd['x'] = 'y';
  odd['Y'] = 'y';
  odd['y'] = 'z';
  odd['Z'] = 'z';
  struct OddCase {
    const char* pattern;
    const char* text;
    Found expected;
  };
  const OddCase cases[] = {
      {"x", "yzY", 2},
      {"y", "xYZ", 2},
      {"ax", "AyaY", 2},
      {"yy", "xxyZ", 2},
  };
  for (const OddCase& c : cases) {
    ASSERT_EQ(Reference(c.pattern, c.text, 0, odd), c.expected) << c.pattern;
    for (Lane lane : kLanes)
      EXPECT_EQ(FinderIn(lane, c.pattern, odd).Find(c.text), c.expected) << LaneName(lane);
  }
}

// Where every byte folds alike, no byte can anchor a scan; the matcher alone finds the pattern
// everywhere it fits.
TEST(CaselessFind, NoAnchorWhenEveryByteFoldsAlike) {
  ByteFolding oneClass{};
  const FinderByMeans finder("abc", oneClass, FinderByMeans::Means::kFastest);
  EXPECT_FALSE(finder.Scans());
  EXPECT_EQ(finder.Find("xyzw", 0), 0u);
  EXPECT_EQ(finder.Find("xyzw", 1), 1u);
  EXPECT_EQ(finder.Find("xyzw", 2), std::nullopt);
  EXPECT_TRUE(FinderByMeans("abc", AsciiFolding(), FinderByMeans::Means::kFastest).Scans());
}

// A pattern spelled with each byte swapped for a random byte that folds the same.
std::string Respelled(std::string_view text, std::string_view alphabet, const ByteFolding& folding,
                      std::mt19937& random) {
  std::string result(text);
  for (char& byte : result) {
    std::string alike;
    for (char other : alphabet) {
      if (folding[static_cast<unsigned char>(other)] == folding[static_cast<unsigned char>(byte)])
        alike += other;
    }
    if (!alike.empty()) byte = alike[random() % alike.size()];
  }
  return result;
}

std::string RandomText(std::size_t size, std::string_view alphabet, std::mt19937& random) {
  std::string text(size, '\0');
  for (char& byte : text)
    byte = alphabet[random() % alphabet.size()];
  return text;
}

// A folding that maps the alphabet's bytes onto a few of them, at random: classes of one, two or
// more bytes, neither symmetric nor idempotent.
ByteFolding RandomFolding(std::string_view alphabet, std::mt19937& random) {
  ByteFolding folding = AsciiFolding();
  for (char byte : alphabet)
    folding[static_cast<unsigned char>(byte)] =
        static_cast<unsigned char>(alphabet[random() % alphabet.size()]);
  return folding;
}

std::size_t RandomSize(std::size_t most, std::mt19937& random) {
  // Mostly small sizes, now and then large ones.
  const std::size_t bound = random() % 4 == 0 ? most : most / 16 + 1;
  return random() % (bound + 1);
}

TEST(CaselessFind, RandomTextsOverSmallAlphabetsAgreeWithReference) {
  std::mt19937 random(20261212);
  const std::string_view alphabets[] = {"aA", "abAB\n", "aAbBcC12", "\xe0\xc0\xf7\xd7zZ"};
  for (int round = 0; round < 3000; ++round) {
    const std::string_view alphabet = alphabets[random() % std::size(alphabets)];
    const int foldingChoice = static_cast<int>(random() % 3);
    const ByteFolding folding = foldingChoice == 0   ? AsciiFolding()
                                : foldingChoice == 1 ? Latin1Folding()
                                                     : RandomFolding(alphabet, random);
    const std::string text = RandomText(RandomSize(4000, random), alphabet, random);
    std::string pattern;
    if (random() % 2 == 0 && !text.empty()) {
      const std::size_t start = random() % text.size();
      pattern =
          Respelled(text.substr(start, 1 + RandomSize(300, random)), alphabet, folding, random);
    } else {
      pattern = RandomText(1 + RandomSize(40, random), alphabet, random);
    }
    const std::size_t from = random() % (text.size() + 1);
    const auto expected = EveryMatch(pattern.size(), from, [&](std::size_t at) {
      return Reference(pattern, text, at, folding);
    });
    // The text in a buffer of its own size, so that a sanitizer build sees a read past its end.
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view exactText(exact.data(), exact.size());
    for (Lane lane : kLanes) {
      const CaselessFinder finder = FinderIn(lane, pattern, folding);
      const auto found = EveryMatch(pattern.size(), from,
                                    [&](std::size_t at) { return finder.Find(exactText, at); });
      ASSERT_EQ(found, expected) << "round " << round << " (" << LaneName(lane) << "), pattern of "
                                 << pattern.size() << " in text of " << text.size() << " from "
                                 << from;
      // One search that goes on from match to match finds the same.
      CaselessFinder::Search search(finder, exactText);
      ASSERT_EQ(EveryMatch(pattern.size(), from, [&](std::size_t at) { return search.From(at); }),
                expected)
          << "round " << round << " (" << LaneName(lane) << "), one search";
    }
  }
}

}  // namespace
}  // namespace zv
