#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "multi_search.h"
#include "text_file.h"

// The two edits of Linekeep. A line contains an occurrence when the occurrence, ASCII
// upper-cased, is a substring of the line, ASCII upper-cased; the empty occurrence is contained
// in no line, and neither is one that holds a line break.
namespace zv::lineedit {

// The edit of one run: all its occurrences, added or deleted, applied to a target's text as it is
// read in pieces of whole lines (see TextPieces). A first pass finds whether the target changes
// (and, for adds, what to add); only then a second pass writes the new text. What is written, and
// how many changes are counted, are exactly those of applying the occurrences one after the
// other to the whole target: later adds meet the lines added before them, and a line goes with
// the first occurrence of the list that it contains.
//
// Each pass is one search of the text for all the occurrences at once, and only the lines around
// the matches are looked at, so a run costs linear time and about a piece's memory.
class OccurrenceEdit {
 public:
  enum class Action { Add, Delete };
  OccurrenceEdit(const std::vector<std::string_view>& occurrences, Action action);

  // The first pass, piece by piece (with `crLfOnly` as the reader tells); false once the rest of
  // the text cannot change the answer.
  bool Examine(std::string_view piece, bool crLfOnly);
  // After the first pass: whether the target changes.
  bool ChangesTarget();

  // After the first pass of an add to a target whose breaks are all CR LF: its bytes can stay as
  // they stand, the first ExaminedSize() of them, followed by what BreakToClose() gives to end its
  // last line, and then the lines that Finish writes; no second pass is needed.
  bool KeepsTargetBytes() const { return action_ == Action::Add && allCrLf_; }
  std::size_t ExaminedSize() const { return examinedSize_; }
  std::string_view BreakToClose() const;

  // The second pass writes the new text: every piece (with `crLfOnly` as the reader tells), then
  // the end.
  void Write(std::string_view piece, bool crLfOnly, CrLfOutput& out);
  void Finish(CrLfOutput& out);

  // After the second pass: the occurrences added, or those that removed at least one line.
  std::size_t Changes() const;

 private:
  std::vector<std::string_view> occurrences_;
  Action action_;
  MultiSearch search_;
  bool examined_ = false;
  bool found_ = false;
  bool allCrLf_ = true;
  std::size_t examinedSize_ = 0;
  char lastByte_ = '\n';
  std::vector<std::string_view> appended_;
  std::vector<bool> removing_;
};

}  // namespace zv::lineedit
