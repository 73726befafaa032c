#include "exclusions.h"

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

ExclusionList Exclusions(const std::vector<std::string_view>& lines) {
  ExclusionList exclusions;
  for (const std::string_view line : lines)
    exclusions.Add(line);
  exclusions.Seal();
  return exclusions;
}

ExclusionList Exclusions(std::string_view fileBytes) {
  return Exclusions(SplitLines(fileBytes));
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
      {".\n", "a.b", true},
      {".\n", "ab", false},
      {"..\n", "a.b.c.", false},
      {"..\n", "a.b..c", true},
      {".SAV\n.srm\n", "x.sa.sav", true},
      {".SAV\n.srm\n", "x.sa.sr", false},
      // More extensions, or a longer one, than are looked for at the dots.
      {".a\n.b\n.c\n.d\n.ZIP\n", "game.zip", true},
      {".a\n.b\n.c\n.d\n.ZIP\n", "game.zi", false},
      {".abcdefghijklmnopq\n", "x.ABCDEFGHIJKLMNOPQ.zip", true},
      {".abcdefghijklmnopq\n", "x.ABCDEFGHIJKLMNOP.zip", false},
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
    if (entry.starts_with('.') ? candidate.find(entry) != std::string::npos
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
    const ExclusionList exclusions = Exclusions(lines);
    for (int name = 0; name < 30; ++name) {
      const std::string candidate = word(9);
      ASSERT_EQ(exclusions.IsExcluded(candidate), PlainIsExcluded(lines, candidate))
          << "round " << round << " name '" << candidate << "'";
    }
  }
}

// Names are folded eight bytes at a time: every length around a word, a capital at every place,
// and the bytes next to the capitals and the small letters ('@', '[', '`', '{'), which fold to
// nothing else. Each name is tested against entries made from it and from its neighbours.
TEST(ExclusionList, FoldsEveryLengthAndPlaceAsOneByOne) {
  std::mt19937 generator(11);
  const std::string alphabet = "@AZ[`az{.";
  const auto spell = [&](std::size_t size) {
    std::string text;
    for (std::size_t n = 0; n < size; ++n)
      text += alphabet[generator() % alphabet.size()];
    return text;
  };
  for (std::size_t size = 0; size <= 26; ++size) {
    for (int round = 0; round < 40; ++round) {
      const std::string name = spell(size);
      std::string neighbour = name;
      if (!neighbour.empty()) neighbour[generator() % size] ^= 0x20;
      std::vector<std::string> entries = {AsciiUppered(name), neighbour,
                                          spell(generator() % 4).insert(0, 1, '.'), spell(size)};
      if (size > 2) entries.push_back(name.substr(generator() % size));
      const std::vector<std::string_view> lines(entries.begin(), entries.end());
      const ExclusionList exclusions = Exclusions(lines);
      for (const std::string& candidate : {name, neighbour, AsciiLowered(neighbour), spell(size)}) {
        ASSERT_EQ(exclusions.IsExcluded(candidate), PlainIsExcluded(lines, candidate))
            << "name '" << name << "' candidate '" << candidate << "'";
      }
    }
  }
}

}  // namespace
}  // namespace zv::picker
