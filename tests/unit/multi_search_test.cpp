#include "multi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../finder_means.h"
#include "lines.h"
#include "text.h"

namespace zv {
namespace {

using Patterns = std::vector<std::string_view>;

// The lowest index among the patterns found in a text that holds no line break: the one line
// that the text is, as the search tells its matching lines.
std::optional<std::size_t> LowestFoundIn(const MultiSearch& search, std::string_view text) {
  MultiSearch::MatchingLines lines(search, text);
  const std::optional<MatchingLine> line = lines.Next();
  return line ? std::optional<std::size_t>(line->lowest) : std::nullopt;
}

using Ways = SearchByWay::Ways;
constexpr Ways kWays[] = {Ways::kFastest, Ways::kAutomatonAlone};

const char* NameOf(Ways ways) {
  return ways == Ways::kFastest ? "fastest" : "automaton";
}

// A lone pattern is searched for in a way of its own; beside a pattern that the texts never hold,
// the same pattern goes through the search by starts, and through the automaton. Calls `check`
// with each search.
template <typename Check>
void WithEveryWay(Patterns patterns, Check check) {
  check(MultiSearch(patterns, AsciiFolding()), "lone");
  patterns.push_back("\x01\x02never");
  for (const Ways ways : kWays)
    check(SearchByWay(patterns, AsciiFolding(), ways), NameOf(ways));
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
    WithEveryWay({c.pattern}, [&](const MultiSearch& search, const char* way) {
      EXPECT_EQ(LowestFoundIn(search, c.text),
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
  for (const Ways ways : kWays) {
    const SearchByWay search(patterns, AsciiFolding(), ways);
    for (const Case& c : cases) {
      EXPECT_EQ(search.FirstEnd(c.text), c.firstEnd) << NameOf(ways) << ": " << c.text;
      EXPECT_EQ(LowestFoundIn(search, c.text), c.lowest) << NameOf(ways) << ": " << c.text;
    }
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
  EXPECT_EQ(LowestFoundIn(search, text), 0u);
  EXPECT_EQ(LowestFoundIn(search, std::string(5000, 'b')), std::nullopt);
  search.MarkFoundIn(std::string(5000, 'b'));
  EXPECT_FALSE(search.Marked(0));
  search.MarkFoundIn(text);
  EXPECT_TRUE(search.Marked(0));
}

TEST(MultiSearch, MarksEachPatternFoundInAnyTextSoFar) {
  const Patterns patterns = {"abc", "bc", "c", "", "ABC", "xc"};
  for (const Ways ways : kWays) {
    SearchByWay search(patterns, AsciiFolding(), ways);
    const auto marked = [&] {
      std::string flags;
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        flags += search.Marked(index) ? '1' : '0';
      }
      return flags;
    };
    EXPECT_EQ(marked(), "000000") << NameOf(ways);
    search.MarkFoundIn("-c-");
    EXPECT_EQ(marked(), "001000") << NameOf(ways);
    // "c" is marked already, yet "abc" and "bc" before it on the chain are not.
    search.MarkFoundIn("ABc");
    EXPECT_EQ(marked(), "111010") << NameOf(ways);
    search.MarkFoundIn("xC");
    EXPECT_EQ(marked(), "111011") << NameOf(ways);
  }
}

// One pattern of a few at every place of a text of every length up to three blocks of the scan,
// so that a match in the scan's last, overlapping block and in texts shorter than one is found;
// the filler holds the pattern's bytes at one of the offsets, but not the pattern.
TEST(MultiSearch, FindsAPatternAtEveryPlaceOfTextsOfEveryLength) {
  const Patterns patterns = {"q=1", "key=22", "other=333"};
  for (const Ways ways : kWays) {
    SearchByWay search(patterns, AsciiFolding(), ways);
    for (std::size_t index = 0; index < patterns.size(); ++index) {
      const std::size_t size = patterns[index].size();
      for (std::size_t length = size; length <= 48; ++length) {
        for (std::size_t at = 0; at + size <= length; ++at) {
          std::string text(length, '=');
          text.replace(at, size, AsciiUppered(patterns[index]));
          const std::string where = std::string(NameOf(ways)) + ": " + text;
          ASSERT_EQ(search.FirstEnd(text), at + size) << where;
          ASSERT_EQ(LowestFoundIn(search, text), index) << where;
          ASSERT_EQ(search.FirstEnd(std::string_view(text).substr(0, at + size - 1)), std::nullopt)
              << where;
        }
      }
    }
  }
}

// Patterns that share their start, more of them than the search by starts compares at a place
// (then the automaton takes over) and fewer: shorter and longer ones, and one that comes twice.
TEST(MultiSearch, FindsPatternsThatShareTheirStart) {
  for (const std::size_t count : {3u, 8u, 9u, 40u}) {
    std::vector<std::string> owned = {"Start"};
    for (std::size_t index = 1; index < count; ++index)
      owned.push_back("start" + std::string(index, index % 2 == 0 ? 'x' : 'y'));
    owned.push_back("START");
    const Patterns patterns(owned.begin(), owned.end());
    for (const Ways ways : kWays) {
      SearchByWay search(patterns, AsciiFolding(), ways);
      const std::string where = std::to_string(count) + " " + NameOf(ways);
      EXPECT_EQ(search.FirstEnd("a startxxxx"), 7u) << where;
      const std::string longest = owned[count - 1];
      EXPECT_EQ(LowestFoundIn(search, "-" + longest + "-"), 0u) << where;
      search.MarkFoundIn("-" + AsciiUppered(longest));
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        const bool inLongest =
            index == 0 || index == count ||
            longest.compare(0, owned[index].size(), owned[index], 0, owned[index].size()) == 0;
        EXPECT_EQ(search.Marked(index), inLongest) << where << " " << owned[index];
      }
    }
  }
}

std::size_t PlainFind(std::string_view text, std::string_view pattern) {
  return pattern.empty() ? std::string::npos : AsciiUppered(text).find(AsciiUppered(pattern));
}

// Texts and patterns drawn from a few bytes, so that patterns overlap, repeat and nest in each
// other: short ones, and ones long enough for the filter of starts, which a text of runs of the
// same few bytes keeps testing.
struct Drawing {
  std::string_view bytes;
  std::size_t shortestPattern;
  std::size_t longestPattern;
  std::size_t longestText;
};
constexpr Drawing kDrawings[] = {
    {"aAbBc\xe1\xc1\xff", 0, 4, 24}, {"aAb\r\n", 8, 14, 300}, {"aAb", 16, 24, 600}};

class Draws {
 public:
  explicit Draws(const Drawing& drawing) : drawing_(drawing) {}
  std::size_t Below(std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator_);
  }
  std::string Text(std::size_t shortest, std::size_t longest) {
    std::string text;
    for (std::size_t length = shortest + Below(longest - shortest + 1); length > 0; --length)
      text += drawing_.bytes[Below(drawing_.bytes.size())];
    return text;
  }
  std::vector<std::string> Patterns() {
    std::vector<std::string> patterns(1 + Below(12));
    for (std::string& pattern : patterns)
      pattern = Text(drawing_.shortestPattern, drawing_.longestPattern);
    return patterns;
  }

 private:
  const Drawing& drawing_;
  std::mt19937 generator_{7};
};

// Every answer of the search against a plain find over upper-cased copies.
TEST(MultiSearch, AgreesWithAPlainFind) {
  for (const Drawing& drawing : kDrawings) {
    Draws draw(drawing);
    for (int round = 0; round < 2000; ++round) {
      const std::vector<std::string> owned = draw.Patterns();
      const Patterns patterns(owned.begin(), owned.end());
      SearchByWay search(patterns, AsciiFolding(), kWays[round % 2]);
      std::vector<bool> expectMarked(patterns.size());
      for (int turn = 0; turn < 3; ++turn) {
        const std::string text = draw.Text(0, drawing.longestText);
        std::optional<std::size_t> firstEnd;
        std::optional<std::size_t> lowest;
        for (std::size_t index = 0; index < patterns.size(); ++index) {
          const std::size_t begin = PlainFind(text, patterns[index]);
          if (begin == std::string::npos) continue;
          firstEnd = std::min(firstEnd.value_or(SIZE_MAX), begin + patterns[index].size());
          lowest = std::min(lowest.value_or(SIZE_MAX), index);
          expectMarked[index] = true;
        }
        ASSERT_EQ(search.FirstEnd(text), firstEnd) << text;
        if (text.find_first_of("\r\n") == std::string::npos) {
          ASSERT_EQ(LowestFoundIn(search, text), lowest) << text;
        }
        search.MarkFoundIn(text);
        for (std::size_t index = 0; index < patterns.size(); ++index) {
          ASSERT_EQ(search.Marked(index), expectMarked[index])
              << patterns[index] << " after " << text;
        }
      }
    }
  }
}

// Each line of the text that holds a pattern, read line by line with a plain find.
std::vector<MatchingLine> PlainMatchingLines(std::string_view text, const Patterns& patterns) {
  std::vector<MatchingLine> lines;
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    const std::string_view line = text.substr(at, end.breakAt - at);
    std::optional<std::size_t> lowest;
    for (std::size_t index = patterns.size(); index > 0; --index) {
      if (PlainFind(line, patterns[index - 1]) != std::string::npos) lowest = index - 1;
    }
    if (lowest) lines.push_back({at, end.next, *lowest});
    at = end.next;
  }
  return lines;
}

// The patterns hold no break, as the lines they are looked for in.
TEST(MultiSearch, TellsTheLinesThatHoldAPattern) {
  for (const Drawing& drawing : kDrawings) {
    Draws draw(drawing);
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::string> owned = draw.Patterns();
      for (std::string& pattern : owned) {
        if (pattern.find_first_of("\r\n") != std::string::npos) pattern.clear();
      }
      const Patterns patterns(owned.begin(), owned.end());
      const SearchByWay search(patterns, AsciiFolding(), kWays[round % 2]);
      const std::string text =
          draw.Text(0, drawing.longestText) + "\n" + draw.Text(0, drawing.longestText);
      MultiSearch::MatchingLines matching(search, text);
      std::vector<MatchingLine> found;
      for (auto line = matching.Next(); line; line = matching.Next())
        found.push_back(*line);
      const std::vector<MatchingLine> expected = PlainMatchingLines(text, patterns);
      ASSERT_EQ(found.size(), expected.size()) << text;
      for (std::size_t line = 0; line < found.size(); ++line) {
        EXPECT_EQ(found[line].begin, expected[line].begin) << text;
        EXPECT_EQ(found[line].end, expected[line].end) << text;
        EXPECT_EQ(found[line].lowest, expected[line].lowest) << text;
      }
    }
  }
}

}  // namespace
}  // namespace zv
