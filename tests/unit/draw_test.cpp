#include "draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lines.h"
#include "text.h"

namespace zv::picker {
namespace {

ExclusionList Exclusions(std::string_view fileBytes) {
  return ExclusionList(SplitLines(fileBytes));
}

struct ExclusionCase {
  const char* entries;
  const char* name;
  bool excluded;
};

TEST(ExclusionList, MatchesNameAndExtensionEntries) {
  const ExclusionCase cases[] = {
      {"  Game.ZIP \r\n", "game.zip", true},
      {"  Game.ZIP \r\n", "GAME.Zip", true},
      {"  Game.ZIP \r\n", " game.zip\t", true},
      {"  Game.ZIP \r\n", "game.zip.bak", false},
      {".ZIP\n", "pack.zip", true},
      {".ZIP\n", "pack.ZIP.txt", true},
      {".ZIP\n", "a.zipper", true},
      {".ZIP\n", "zip", false},
      {"zip\n", "ZIP", true},
      {"zip\n", "a.zip", false},
      {"\t.nes \n", "x.NES", true},
      {"", "anything", false},
      {"\n  \n\t\n", "", false},
      {"\n  \n\t\n", "x", false},
      {"a\n\nb\n", "", false},
      {"a\n\nb\n", "b", true},
      {"caf\xc9.nes\n", "CAF\xc9.NES", true},
      {"caf\xc9.nes\n", "caf\xe9.nes", false},
      // Names in UTF-8: every letter folds, as file names compare.
      {"POK\xc3\x89MON.ZIP\n", "Pok\xc3\xa9mon.zip", true},
      {"\xd0\x81\xd0\x96\xd0\x98\xd0\x9a \xd0\x92 "
       "\xd0\xa2\xd0\xa3\xd0\x9c\xd0\x90\xd0\x9d\xd0\x95.ZIP\n",
       " \xd1\x91\xd0\xb6\xd0\xb8\xd0\xba \xd0\xb2 "
       "\xd1\x82\xd1\x83\xd0\xbc\xd0\xb0\xd0\xbd\xd0\xb5.zip ",
       true},
      {".\xc3\x89XT\n", "a.\xc3\xa9xt", true},
      {".\xc3\xa9xt\n", "A.\xc3\x89XT.BAK", true},
      {"pok\xc3\xa9mon.zip\n", "pokemon.zip", false},
      {".\xc3\xa9xt\n", "a.ext", false},
  };
  for (const ExclusionCase& c : cases) {
    EXPECT_EQ(Exclusions(c.entries).IsExcluded(c.name), c.excluded)
        << "entries '" << c.entries << "' name '" << c.name << "'";
  }
}

// The plain reading of the rule: every entry lower-cased and trimmed, tested one after the other.
bool PlainIsExcluded(const std::vector<std::string_view>& lines, std::string_view name) {
  const std::string candidate(Trimmed(AsciiLowered(name)));
  for (const std::string_view line : lines) {
    const std::string entry(Trimmed(AsciiLowered(line)));
    if (entry.starts_with('.') ? Contains(candidate, entry)
                               : !entry.empty() && entry == candidate) {
      return true;
    }
  }
  return false;
}

// Many entries are tested at once; the answer must be that of testing them one by one.
TEST(ExclusionList, ManyEntriesAtOnceAnswerAsOneByOne) {
  std::mt19937 generator(5);
  const std::string alphabet = "aB.z \xc9";
  const auto word = [&](std::size_t most) {
    std::string text;
    for (std::size_t n = generator() % most; n > 0; --n)
      text += alphabet[generator() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> entries;
    for (std::size_t n = generator() % 30; n > 0; --n)
      entries.push_back(word(5));
    const std::vector<std::string_view> lines(entries.begin(), entries.end());
    const ExclusionList exclusions(lines);
    for (int name = 0; name < 30; ++name) {
      const std::string candidate = word(9);
      ASSERT_EQ(exclusions.IsExcluded(candidate), PlainIsExcluded(lines, candidate))
          << "round " << round << " name '" << candidate << "'";
    }
  }
}

// cmd must give ROMPICKED exactly the name and run nothing in it; plain names keep the line that
// callers have always read.
TEST(ResultLine, QuotesNamesThatCmdWouldActOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"game.nes", "set ROMPICKED=game.nes\r\n"},
      {"", "set ROMPICKED=\r\n"},
      {"Super Game (U) [!].nes", "set ROMPICKED=Super Game (U) [!].nes\r\n"},
      {"roms\\Tom & Jerry (U).zip", "set \"ROMPICKED=roms\\Tom & Jerry (U).zip\"\r\n"},
      {"100% Pure", "set \"ROMPICKED=100%% Pure\"\r\n"},
      {"%PATH%", "set \"ROMPICKED=%%PATH%%\"\r\n"},
      {"Game^2.zip", "set \"ROMPICKED=Game^2.zip\"\r\n"},
      {"a|b", "set \"ROMPICKED=a|b\"\r\n"},
      {"<in>", "set \"ROMPICKED=<in>\"\r\n"},
      {"a & mkdir x & rem .zip", "set \"ROMPICKED=a & mkdir x & rem .zip\"\r\n"},
  };
  for (const auto& [value, line] : cases)
    EXPECT_EQ(ResultLine(value), line) << value;
}

TEST(StripExtension, CutsAtTheLastDotOfTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Game (E).zip", "Game (E)"},
      {"a.b.c", "a.b"},
      {"noext", "noext"},
      {".nes", ""},
      {"sub.d\\game", "sub.d\\game"},
      {"C:game", "C:game"},
      {"d.x:game", "d.x:game"},
      {"dir\\g.nes", "dir\\g"},
      {"trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [name, stripped] : cases)
    EXPECT_EQ(StripExtension(name), stripped) << name;
}

TEST(ReservoirSample, KeepsEveryItemWhileThereIsRoom) {
  std::mt19937_64 generator = SeededGenerator();
  ReservoirSample sample(32, generator);
  for (const char* item : {"a", "b", "", "d"})
    sample.Offer(item);
  EXPECT_EQ(sample.Offered(), 4u);
  std::vector<std::string> items = sample.Shuffled();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", "b", "d"}));
}

// Every item must be as likely to be in the sample as any other, early or late in the stream
// (the draws ahead skip most items), and the first of the shuffled sample must be any of them.
TEST(ReservoirSample, EveryItemIsAsLikelyToBeTaken) {
  std::mt19937_64 generator = SeededGenerator();
  constexpr std::size_t kItems = 1000, kSize = 32, kTrials = 4000, kGroups = 10;
  std::vector<int> taken(kGroups), first(kGroups);
  std::vector<std::string> names;
  for (std::size_t item = 0; item < kItems; ++item)
    names.push_back(std::to_string(item));
  for (std::size_t trial = 0; trial < kTrials; ++trial) {
    ReservoirSample sample(kSize, generator);
    for (const std::string& name : names)
      sample.Offer(name);
    const std::vector<std::string> items = sample.Shuffled();
    ASSERT_EQ(items.size(), kSize);
    for (const std::string& item : items)
      ++taken[std::stoul(item) * kGroups / kItems];
    ++first[std::stoul(items.front()) * kGroups / kItems];
  }
  const double takenPerGroup = double{kTrials} * kSize / kGroups;
  const double firstPerGroup = double{kTrials} / kGroups;
  for (std::size_t group = 0; group < kGroups; ++group) {
    EXPECT_NEAR(taken[group], takenPerGroup, takenPerGroup * 0.05) << "group " << group;
    EXPECT_NEAR(first[group], firstPerGroup, firstPerGroup * 0.25) << "group " << group;
  }
}

TEST(UniformPick, EveryCandidateOfferedIsAsLikely) {
  std::mt19937_64 generator = SeededGenerator();
  std::map<std::string, int> hits;
  constexpr int kTrials = 40000;
  for (int trial = 0; trial < kTrials; ++trial) {
    UniformPick pick(generator);
    for (const char* name : {"a", "b", "c", "d"})
      pick.Offer(name);
    ASSERT_EQ(pick.Offered(), 4u);
    ++hits[pick.Picked()];
  }
  ASSERT_EQ(hits.size(), 4u);
  for (const auto& [name, n] : hits)
    EXPECT_NEAR(n, kTrials / 4, kTrials / 20) << name;
}

TEST(UniformPick, NothingOfferedPicksNothing) {
  std::mt19937_64 generator = SeededGenerator();
  const UniformPick pick(generator);
  EXPECT_EQ(pick.Offered(), 0u);
  EXPECT_EQ(pick.Picked(), "");
}

TEST(SeededGenerator, TwoGeneratorsDiffer) {
  std::mt19937_64 first = SeededGenerator();
  std::mt19937_64 second = SeededGenerator();
  EXPECT_NE(first(), second());
}

}  // namespace
}  // namespace zv::picker
