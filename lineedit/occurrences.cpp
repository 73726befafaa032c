#include "occurrences.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace zv::lineedit {
namespace {

// The search for the occurrences: a line holds no break, so an occurrence that holds one is in
// no line and is searched for as the empty text, which is found nowhere.
MultiSearch SearchFor(const std::vector<std::string_view>& occurrences) {
  const auto holdsABreak = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsLineBreak);
  };
  if (std::none_of(occurrences.begin(), occurrences.end(), holdsABreak)) {
    return MultiSearch(occurrences, AsciiFolding());
  }
  std::vector<std::string_view> texts(occurrences);
  for (std::string_view& text : texts) {
    if (holdsABreak(text)) text = {};
  }
  return MultiSearch(texts, AsciiFolding());
}

// What ends the last line of a text that ends in `lastByte`, so that CR LF follows it.
std::string_view BreakToClose(char lastByte) {
  if (lastByte == '\n') return {};
  return lastByte == '\r' ? "\n" : "\r\n";
}

}  // namespace

OccurrenceEdit::OccurrenceEdit(std::vector<std::string_view> occurrences, Action action)
    : occurrences_(std::move(occurrences)),
      action_(action),
      search_(SearchFor(occurrences_)),
      removing_(occurrences_.size()) {}

std::size_t OccurrenceEdit::Run(TextPieces& target, ContentWriter& out) {
  Examine(target);
  if (action_ == Action::Add) {
    FindAdditions();
    if (appended_.empty()) return 0;
    WriteAdded(target, out);
  } else {
    if (!found_) return 0;
    WriteKept(target, out);
  }
  return Changes();
}

// Adding, every piece is searched for all the occurrences while the reader's check of its bytes
// (its breaks included) has left it in the cache; deleting, the pass ends at the first line found.
void OccurrenceEdit::Examine(TextPieces& target) {
  if (action_ == Action::Add) target.CheckBreaks();
  if (action_ == Action::Delete) {
    ForEachPiece(target, [&](std::string_view piece) {
      found_ = search_.FirstEnd(piece).has_value();
      return !found_;
    });
    return;
  }
  ForEachPiece(target, [&](std::string_view piece) {
    search_.MarkFoundIn(piece);
    examinedSize_ += piece.size();
    lastByte_ = piece.back();
  });
  allCrLf_ = target.CrLfOnlySoFar();
}

// An added line is searched like the text, so later occurrences find it.
void OccurrenceEdit::FindAdditions() {
  appended_.reserve(occurrences_.size());  // memory untouched is not taken
  for (std::size_t index = 0; index < occurrences_.size(); ++index) {
    if (search_.Marked(index)) continue;
    appended_.push_back(occurrences_[index]);
    search_.MarkFoundIn(occurrences_[index]);
  }
}

// A target kept as its own bytes whose breaks are all CR LF stays as it stands, its bytes copied
// (inside the system where it can) with its byte-order mark; any other is written again line by
// line. The added lines follow.
void OccurrenceEdit::WriteAdded(TextPieces& target, ContentWriter& out) {
  const bool keepBytes = allCrLf_ && StoredAsBytes(target.Encoding());
  if (keepBytes) {
    out.PutTargetStart(ByteOrderMark(target.Encoding()).size() + examinedSize_);
    out.Put(BreakToClose(lastByte_));
  }
  CrLfOutput lines(keepBytes ? TextEncoding::Ansi : target.Encoding(),
                   [&](std::string_view bytes) { out.Put(bytes); });
  if (!keepBytes) {
    target.Rewind();
    ForEachPiece(target, [&](std::string_view piece) { lines.PutText(piece); });
  }
  for (const std::string_view line : appended_)
    lines.PutLine(line);
}

// Whole lines whose breaks are CR LF would pass the CR LF output unchanged: in a text kept as its
// own bytes they go out as they stand while every break read so far is CR LF.
void OccurrenceEdit::WriteKept(TextPieces& target, ContentWriter& out) {
  CrLfOutput lines(target.Encoding(), [&](std::string_view bytes) { out.Put(bytes); });
  const bool storedAsBytes = StoredAsBytes(target.Encoding());
  target.CheckBreaks();
  target.Rewind();
  ForEachPiece(target, [&](std::string_view piece) {
    PutKeptLines(piece, {lines, out, storedAsBytes && target.CrLfOnlySoFar()});
  });
  lines.EndText();
}

void OccurrenceEdit::KeptOutput::PutLines(std::string_view wholeLines) {
  if (asTheyStand) {
    out.Put(wholeLines);
  } else {
    lines.PutText(wholeLines);
  }
}

// One search of the piece, from each line found to the next; a line goes with the first
// occurrence of the list that it contains. The kept lines before a line found are whole lines.
void OccurrenceEdit::PutKeptLines(std::string_view piece, KeptOutput out) {
  out.lines.KnowCrLfOnly(out.asTheyStand);
  std::size_t kept = 0;
  MultiSearch::MatchingLines found(search_, piece);
  for (std::optional<MatchingLine> line = found.Next(); line; line = found.Next()) {
    removing_[line->lowest] = 1;
    if (line->begin > kept) out.PutLines(piece.substr(kept, line->begin - kept));
    kept = line->end;
  }
  out.lines.PutText(piece.substr(kept));
}

std::size_t OccurrenceEdit::Changes() const {
  if (action_ == Action::Add) return appended_.size();
  return static_cast<std::size_t>(std::count(removing_.begin(), removing_.end(), 1));
}

}  // namespace zv::lineedit
