#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content_writer.h"
#include "crlf_output.h"
#include "multi_search.h"
#include "text_pieces.h"

// The two edits of Linekeep. A line contains an occurrence when the occurrence, ASCII
// upper-cased, is a substring of the line, ASCII upper-cased; the empty occurrence is contained
// in no line, and neither is one that holds a line break.
namespace zv::lineedit {

// The edit of one run: all its occurrences, added or deleted, applied to a target. What is
// written, and how many changes are counted, are exactly those of applying the occurrences one
// after the other to the whole target: later adds meet the lines added before them, and a line
// goes with the first occurrence of the list that it contains.
class OccurrenceEdit {
 public:
  enum class Action { Add, Delete };
  OccurrenceEdit(std::vector<std::string_view> occurrences, Action action);

  // A first pass over the target finds whether it changes; only then its new text goes to `out`,
  // every line with CR LF after it. Returns the number of changes (the occurrences added, or
  // those that removed at least one line); nothing is written when there are none. Each pass is
  // one search of the text for all the occurrences at once, so a run costs linear time and about
  // a piece's memory.
  std::size_t Run(TextPieces& target, ContentWriter& out);

 private:
  void Examine(TextPieces& target);
  void FindAdditions();
  void WriteAdded(TextPieces& target, ContentWriter& out);
  void WriteKept(TextPieces& target, ContentWriter& out);
  // Where the kept lines of a piece go.
  struct KeptOutput {
    CrLfOutput& lines;
    ContentWriter& out;
    bool asTheyStand;  // whole lines go to `out` as they stand, not through `lines`
    void PutLines(std::string_view wholeLines);
  };
  void PutKeptLines(std::string_view piece, KeptOutput out);
  std::size_t Changes() const;

  std::vector<std::string_view> occurrences_;
  Action action_;
  MultiSearch search_;
  bool found_ = false;
  bool allCrLf_ = true;
  std::uint64_t examinedSize_ = 0;
  char lastByte_ = '\n';
  std::vector<std::string_view> appended_;
  std::vector<unsigned char> removing_;  // per occurrence: 1 once it removes a line
};

}  // namespace zv::lineedit
