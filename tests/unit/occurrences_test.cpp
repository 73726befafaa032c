#include "occurrences.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text.h"

namespace zv::lineedit {
namespace {

std::vector<std::string_view> LinesOf(const LineList& list) {
  return list.Lines();
}

TEST(LineContains, SubstringWithAsciiCaseIgnored) {
  struct Case {
    const char* line;
    const char* occurrence;
    bool contained;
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineContains(c.line, c.occurrence), c.contained)
        << "line '" << c.line << "' occurrence '" << c.occurrence << "'";
  }
}

TEST(AddOccurrences, LaterOccurrencesMeetTheLinesAddedBefore) {
  LineList lines = LineList::FromBytes("alpha\r\n");
  const std::size_t appended =
      AddOccurrences(lines, {"Delta Force", "delta", "", "", "alpha=1 and more", "ALPHA=1", "a"});
  EXPECT_EQ(appended, 4u);
  EXPECT_EQ(LinesOf(lines),
            (std::vector<std::string_view>{"alpha", "Delta Force", "", "", "alpha=1 and more"}));
}

TEST(DeleteOccurrences, CountsOnlyOccurrencesThatStillFindALine) {
  LineList lines = LineList::FromBytes("abc\nxyz\nCAB\nb\n\n");
  EXPECT_EQ(DeleteOccurrences(lines, {"a", "ab", "", "B", "q"}), 2u);
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string_view>{"xyz", ""}));
}

// The tool as a script calling it once per occurrence would see it: every step starts from the
// bytes the previous one left, and rewrites them only when it changes a line.
struct Outcome {
  std::string bytes;
  std::size_t changes = 0;
  bool operator==(const Outcome&) const = default;
};

bool PlainContains(std::string_view line, std::string_view occurrence) {
  return !occurrence.empty() &&
         AsciiUppered(line).find(AsciiUppered(occurrence)) != std::string::npos;
}

Outcome OneAtATime(std::string bytes, const std::vector<std::string_view>& occurrences,
                   bool deleting) {
  Outcome outcome{std::move(bytes)};
  for (const std::string_view occurrence : occurrences) {
    LineList lines = LineList::FromBytes(outcome.bytes);
    bool changed = false;
    if (deleting) {
      changed = lines.RemoveUnless(
                    [&](std::string_view line) { return !PlainContains(line, occurrence); }) > 0;
    } else {
      changed = true;
      for (const std::string_view line : lines.Lines())
        changed &= !PlainContains(line, occurrence);
      if (changed) lines.Append(occurrence);
    }
    if (changed) {
      outcome.bytes = lines.ToBytes();
      ++outcome.changes;
    }
  }
  return outcome;
}

Outcome AllAtOnce(const std::string& bytes, const std::vector<std::string_view>& occurrences,
                  bool deleting) {
  LineList lines = LineList::FromBytes(bytes);
  const std::size_t changes =
      deleting ? DeleteOccurrences(lines, occurrences) : AddOccurrences(lines, occurrences);
  return {changes > 0 ? lines.ToBytes() : bytes, changes};
}

TEST(Occurrences, AllAtOnceEqualsOneAtATime) {
  const std::string_view pieces[] = {"a", "A", "b", "ab", "Ab", "B a", "", "ba", "\xe1"};
  const std::string_view breaks[] = {"\n", "\r\n", "\r", "\n\r"};
  std::mt19937 generator(20240611);
  const auto draw = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator);
  };
  for (int round = 0; round < 500; ++round) {
    std::string target;
    for (std::size_t line = draw(6); line > 0; --line) {
      target += pieces[draw(std::size(pieces))];
      target += breaks[draw(std::size(breaks))];
    }
    if (draw(2) == 0) target += pieces[draw(std::size(pieces))];
    std::vector<std::string_view> occurrences;
    for (std::size_t count = draw(6); count > 0; --count) {
      occurrences.push_back(pieces[draw(std::size(pieces))]);
    }
    for (const bool deleting : {false, true}) {
      EXPECT_EQ(AllAtOnce(target, occurrences, deleting), OneAtATime(target, occurrences, deleting))
          << (deleting ? "deleting" : "adding") << " from '" << target << "'";
    }
  }
}

}  // namespace
}  // namespace zv::lineedit
