#include "occurrences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../memory_pieces.h"
#include "../memory_writer.h"
#include "text.h"

namespace zv::lineedit {
namespace {

using namespace std::string_literals;

struct Edited {
  std::string bytes;
  std::size_t changes = 0;
  bool operator==(const Edited&) const = default;
};

// One run of the tool over a target's bytes, read in pieces of `pieceSize` bytes (cut after a
// line break, as the reader cuts them): the new bytes when it changes the target, else the bytes
// as they were.
Edited Edit(const std::string& bytes, const std::vector<std::string_view>& occurrences,
            OccurrenceEdit::Action action, std::size_t pieceSize = 5) {
  TextPieces target = InMemoryPieces(bytes, TextPieces::Nul::EndsText, pieceSize, pieceSize);
  MemoryWriter out(bytes);
  const std::size_t changes = OccurrenceEdit(occurrences, action).Run(target, out);
  if (changes == 0) {
    EXPECT_EQ(out.Content(), "");
    return {bytes, 0};
  }
  return {out.Content(), changes};
}

constexpr auto kAdd = OccurrenceEdit::Action::Add;
constexpr auto kDelete = OccurrenceEdit::Action::Delete;

TEST(AddOccurrences, LaterOccurrencesMeetTheLinesAddedBefore) {
  EXPECT_EQ(
      Edit("alpha\r\n", {"Delta Force", "delta", "", "", "alpha=1 and more", "ALPHA=1", "a"}, kAdd),
      (Edited{"alpha\r\nDelta Force\r\n\r\n\r\nalpha=1 and more\r\n", 4}));
}

TEST(DeleteOccurrences, CountsOnlyOccurrencesThatStillFindALine) {
  EXPECT_EQ(Edit("abc\nxyz\nCAB\nb\n\n", {"a", "ab", "", "B", "q"}, kDelete),
            (Edited{"xyz\r\n\r\n", 2}));
}

// The whole text is searched at once, yet no match may run from one line into the next.
TEST(Occurrences, AnOccurrenceHoldingALineBreakIsInNoLine) {
  const std::string target = "a\r\nb\nA\nB\ra\rb\r\n";
  for (const std::string_view occurrence : {"a\r\nb", "a\nb", "a\rb", "\n"}) {
    EXPECT_EQ(Edit(target, {occurrence}, kDelete).changes, 0u) << occurrence;
    EXPECT_EQ(Edit(target, {occurrence, occurrence}, kAdd).changes, 2u) << occurrence;
  }
}

// A change saves every line followed by CR LF, whatever the breaks were; a text with CR LF
// breaks only keeps its bytes around the lines removed.
TEST(EditedLines, SavesEveryLineWithCrLf) {
  struct Case {
    std::string given;
    std::string saved;
  };
  std::vector<Case> cases = {
      {"x1\r\nk\r\nx2\r\nk2\r\n\r\nk3\r\nX", "k\r\nk2\r\n\r\nk3\r\n"},
      {"x\nk\r\nk2\rk3\n\rx", "k\r\nk2\r\nk3\r\n\r\n"},
      {"k\r\nx\r\nk2\r", "k\r\nk2\r\n"},
      {"k\r\nx\r\nk2\0x\r\n"s, "k\r\nk2\r\n"},
      {"\nx\r\n", "\r\n"},
  };
  // One stray break far into a CR LF text.
  for (const std::size_t at : {16383u, 16384u, 16385u, 40000u}) {
    const std::string before(at, 'a');
    cases.push_back({before + "\nx\r\nk\r\n", before + "\r\nk\r\n"});
    cases.push_back({before + "\rx\r\nk\r\n", before + "\r\nk\r\n"});
    cases.push_back({before + "\r\nx\r\nk", before + "\r\nk\r\n"});
  }
  for (const Case& c : cases) {
    for (const std::size_t pieceSize : {2u, 7u, 1u << 20}) {
      EXPECT_EQ(Edit(c.given, {"x"}, kDelete, pieceSize), (Edited{c.saved, 1})) << c.given;
    }
  }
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
    const FileText text = DecodeFileText(ByteBuffer::CopyOf(outcome.bytes));
    std::vector<std::string_view> lines = SplitLines(text.text);
    bool changed = false;
    if (deleting) {
      changed = std::erase_if(lines, [&](std::string_view line) {
                  return PlainContains(line, occurrence);
                }) > 0;
    } else {
      changed = std::none_of(lines.begin(), lines.end(), [&](std::string_view line) {
        return PlainContains(line, occurrence);
      });
      if (changed) lines.push_back(occurrence);
    }
    if (changed) {
      outcome.bytes.clear();
      for (const std::string_view line : lines)
        outcome.bytes += std::string(line) + "\r\n";
      ++outcome.changes;
    }
  }
  return outcome;
}

// One run of the tool: a list of occurrences to add or to delete.
struct EditRun {
  std::vector<std::string_view> occurrences;
  bool deleting = false;
};

TEST(Occurrences, AllAtOnceEqualsOneAtATime) {
  const std::string_view pieces[] = {"a",
                                     "A",
                                     "b",
                                     "ab",
                                     "Ab",
                                     "B a",
                                     "",
                                     "ba",
                                     "\xe1",
                                     "\xc1"
                                     "b"};
  // Occurrences of eight bytes or more, which the search looks for behind a filter of the places
  // where one may start, when a run has only such ones.
  const std::string_view longPieces[] = {"abababab", "BaBaBaBa",     "b a b ab",
                                         "bAAbbAAb", "abab\xe1\xc1", "abab\r\nab"};
  const std::string_view breaks[] = {"\n", "\r\n", "\r", "\n\r"};
  std::mt19937 generator(20240611);
  const auto draw = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator);
  };
  const auto drawLine = [&] {
    std::string line;
    for (std::size_t piece = draw(4); piece > 0; --piece)
      line +=
          draw(4) == 0 ? longPieces[draw(std::size(longPieces))] : pieces[draw(std::size(pieces))];
    return line;
  };
  const auto drawRun = [&] {
    EditRun run;
    run.deleting = draw(2) == 0;
    const bool longOnes = draw(3) == 0;
    for (std::size_t count = draw(8); count > 0; --count) {
      run.occurrences.push_back(longOnes ? longPieces[draw(std::size(longPieces))]
                                         : pieces[draw(std::size(pieces))]);
    }
    return run;
  };
  for (int round = 0; round < 1000; ++round) {
    std::string target;
    for (std::size_t line = draw(8); line > 0; --line) {
      target += drawLine();
      target += breaks[draw(std::size(breaks))];
    }
    if (draw(2) == 0) target += drawLine();
    // Two runs one after the other: the second sees what the first left.
    const EditRun first = drawRun();
    const EditRun second = drawRun();
    const std::size_t pieceSize = 2 + draw(12);
    const Edited afterFirst =
        Edit(target, first.occurrences, first.deleting ? kDelete : kAdd, pieceSize);
    const Edited afterSecond =
        Edit(afterFirst.bytes, second.occurrences, second.deleting ? kDelete : kAdd, pieceSize);
    const Outcome expectedFirst = OneAtATime(target, first.occurrences, first.deleting);
    ASSERT_EQ((Outcome{afterFirst.bytes, afterFirst.changes}), expectedFirst)
        << "from '" << target << "'";
    ASSERT_EQ((Outcome{afterSecond.bytes, afterSecond.changes}),
              OneAtATime(expectedFirst.bytes, second.occurrences, second.deleting))
        << "from '" << target << "'";
  }
}

}  // namespace
}  // namespace zv::lineedit
