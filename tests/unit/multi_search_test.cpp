#include "multi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text.h"

namespace zv {
namespace {

using Patterns = std::vector<std::string_view>;

// A lone pattern is searched for in a way of its own; beside a pattern that the texts never hold,
// the same pattern goes through the automaton. Calls `check` with both searches.
template <typename Check>
void WithBothSearches(Patterns patterns, Check check) {
  check(MultiSearch(patterns, AsciiFolding()), "lone");
  patterns.push_back("\x01\x02never");
  check(MultiSearch(patterns, AsciiFolding()), "automaton");
}

TEST(MultiSearch, FoldsOnlyTheAsciiLetters) {
  struct Case {
    const char* text;
    const char* pattern;
    bool found;
  };
  const Case cases[] = {
      {"Beta Gamma", "beta", true},
      {"Beta Gamma", "A GAM", true},
      {"alpha", "ALPHA=1", false},
      {"alpha", "alpha ", false},
      {"", "", false},
      {"abc", "", false},
      {"[x]", "{X}", false},
      {"@A`", "`a@", false},
      {"CAF\xc9", "caf\xc9", true},
      {"caf\xe9", "CAF\xc9", false},
      {"\xff\xfe\xff", "\xfe\xff", true},
      {"x\xe1y", "X\xc1Y", false},
  };
  for (const Case& c : cases) {
    WithBothSearches({c.pattern}, [&](const MultiSearch& search, const char* way) {
      EXPECT_EQ(search.LowestFoundIn(c.text),
                c.found ? std::optional<std::size_t>(0) : std::nullopt)
          << way << ": '" << c.pattern << "' in '" << c.text << "'";
    });
  }
}

TEST(MultiSearch, FindsPatternsInsideAndAtTheEndsOfOthers) {
  const Patterns patterns = {"ABCD", "bc", "CD", "d", "", "BCD", "xbcq", "bc"};
  struct Case {
    const char* text;
    std::optional<std::size_t> firstEnd;
    std::optional<std::size_t> lowest;
  };
  const Case cases[] = {
      {"abcd", 3, 0},  // "bc" ends first; "ABCD" is the lowest found
      {"xbcd", 3, 1},  // "xbc" leads the automaton towards "xbcq", which fails over to "bc"
      {"cd", 2, 2},
      {"--D", 3, 3},
      {"bcq", 2, 1},
      {"xbcq", 3, 1},
      {"abd ab", 3, 3},
      {"axbx", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  const MultiSearch search(patterns, AsciiFolding());
  for (const Case& c : cases) {
    EXPECT_EQ(search.FirstEnd(c.text), c.firstEnd) << c.text;
    EXPECT_EQ(search.LowestFoundIn(c.text), c.lowest) << c.text;
  }
}

TEST(MultiSearch, LoneSearchFindsEveryPlace) {
  struct Case {
    const char* pattern;
    const char* text;
    std::size_t begin;
  };
  constexpr std::size_t kNowhere = std::string_view::npos;
  const Case cases[] = {
      {"CAB", "xxabcab", 4}, {"cab", "cab", 0},   {"caB", "ca", kNowhere},
      {"Zq", "zzzzZQ", 4},   {"zq", "qzZzQ", 3},  {"a=1", "=1a=1", 2},
      {"a=1", "A=2 a=1", 4}, {"1x", "11111x", 4}, {"\xe9t", "\xc9t\xe9T", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaselessFinder(c.pattern, AsciiFolding()).Find(c.text).value_or(kNowhere), c.begin)
        << "'" << c.pattern << "' in '" << c.text << "'";
  }
}

// A text that keeps almost matching at every candidate.
TEST(MultiSearch, RepetitiveTextsAreFoundToo) {
  const std::string pattern = std::string(40, 'b') + "c";
  const std::string text = std::string(5000, 'B') + "C" + std::string(100, 'b');
  EXPECT_EQ(CaselessFinder(pattern, AsciiFolding()).Find(text), 4960u);
  MultiSearch search({pattern}, AsciiFolding());
  EXPECT_EQ(search.FirstEnd(text), 5001u);
  EXPECT_EQ(search.LowestFoundIn(text), 0u);
  EXPECT_EQ(search.LowestFoundIn(std::string(5000, 'b')), std::nullopt);
  search.MarkFoundIn(std::string(5000, 'b'));
  EXPECT_FALSE(search.Marked(0));
  search.MarkFoundIn(text);
  EXPECT_TRUE(search.Marked(0));
}

TEST(MultiSearch, MarksEachPatternFoundInAnyTextSoFar) {
  const Patterns patterns = {"abc", "bc", "c", "", "ABC", "xc"};
  MultiSearch search(patterns, AsciiFolding());
  const auto marked = [&] {
    std::string flags;
    for (std::size_t index = 0; index < patterns.size(); ++index) {
      flags += search.Marked(index) ? '1' : '0';
    }
    return flags;
  };
  EXPECT_EQ(marked(), "000000");
  search.MarkFoundIn("-c-");
  EXPECT_EQ(marked(), "001000");
  // "c" is marked already, yet "abc" and "bc" before it on the chain are not.
  search.MarkFoundIn("ABc");
  EXPECT_EQ(marked(), "111010");
  search.MarkFoundIn("xC");
  EXPECT_EQ(marked(), "111011");
}

// Every answer of the search against a plain find over upper-cased copies, on texts and
// patterns drawn from a few bytes, so that patterns overlap, repeat and nest in each other.
TEST(MultiSearch, AgreesWithAPlainFind) {
  const std::string_view bytes = "aAbBc\xe1\xc1\xff";
  std::mt19937 generator(7);
  const auto draw = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator);
  };
  const auto drawText = [&](std::size_t longest) {
    std::string text;
    for (std::size_t length = draw(longest + 1); length > 0; --length) {
      text += bytes[draw(bytes.size())];
    }
    return text;
  };
  const auto found = [](std::string_view text, std::string_view pattern) {
    return pattern.empty() ? std::string::npos : AsciiUppered(text).find(AsciiUppered(pattern));
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> owned(1 + draw(12));
    for (std::string& pattern : owned)
      pattern = drawText(4);
    const Patterns patterns(owned.begin(), owned.end());
    MultiSearch search(patterns, AsciiFolding());
    std::vector<bool> expectMarked(patterns.size());
    for (int turn = 0; turn < 3; ++turn) {
      const std::string text = drawText(24);
      std::optional<std::size_t> firstEnd;
      std::optional<std::size_t> lowest;
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        const std::size_t begin = found(text, patterns[index]);
        if (begin == std::string::npos) continue;
        firstEnd = std::min(firstEnd.value_or(SIZE_MAX), begin + patterns[index].size());
        lowest = std::min(lowest.value_or(SIZE_MAX), index);
        expectMarked[index] = true;
      }
      ASSERT_EQ(search.FirstEnd(text), firstEnd) << text;
      ASSERT_EQ(search.LowestFoundIn(text), lowest) << text;
      search.MarkFoundIn(text);
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        ASSERT_EQ(search.Marked(index), expectMarked[index])
            << patterns[index] << " after " << text;
      }
    }
  }
}

}  // namespace
}  // namespace zv
