#include "occurrences.h"

#include <algorithm>
#include <optional>

namespace zv::lineedit {
namespace {

// The texts to search for: a line holds no break, so an occurrence that holds one is in no line
// and is searched for as the empty text, which is found nowhere.
std::vector<std::string_view> SearchTexts(const std::vector<std::string_view>& occurrences) {
  std::vector<std::string_view> texts(occurrences);
  for (std::string_view& text : texts) {
    if (std::any_of(text.begin(), text.end(), IsLineBreak)) text = {};
  }
  return texts;
}

// What ends the last line of a text that ends in `lastByte`, so that CR LF follows it.
std::string_view BreakToClose(char lastByte) {
  if (lastByte == '\n') return {};
  return lastByte == '\r' ? "\n" : "\r\n";
}

}  // namespace

OccurrenceEdit::OccurrenceEdit(const std::vector<std::string_view>& occurrences, Action action)
    : occurrences_(occurrences),
      action_(action),
      search_(SearchTexts(occurrences), AsciiFolding()),
      removing_(occurrences.size()) {}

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

// Adding, every piece is searched for all the occurrences; deleting, the pass ends at the first
// line found.
void OccurrenceEdit::Examine(TextPieces& target) {
  for (std::string_view piece = target.Next(); !piece.empty(); piece = target.Next()) {
    if (action_ == Action::Delete) {
      found_ = search_.FirstEnd(piece).has_value();
      if (found_) return;
      continue;
    }
    search_.MarkFoundIn(piece);
    allCrLf_ = allCrLf_ && AllBreaksAreCrLf(piece);
    examinedSize_ += piece.size();
    lastByte_ = piece.back();
  }
}

// An added line is searched like the text, so later occurrences find it.
void OccurrenceEdit::FindAdditions() {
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
  CrLfOutput lines(keepBytes ? TextEncoding::Bytes : target.Encoding(),
                   [&](std::string_view bytes) { out.Put(bytes); });
  if (!keepBytes) {
    target.Rewind();
    for (std::string_view piece = target.Next(); !piece.empty(); piece = target.Next())
      lines.PutText(piece);
  }
  for (const std::string_view line : appended_)
    lines.PutLine(line);
}

void OccurrenceEdit::WriteKept(TextPieces& target, ContentWriter& out) {
  CrLfOutput lines(target.Encoding(), [&](std::string_view bytes) { out.Put(bytes); });
  target.Rewind();
  for (std::string_view piece = target.Next(); !piece.empty(); piece = target.Next())
    PutKeptLines(piece, lines);
  lines.EndText();
}

// The piece is searched from one line found to the next; each line found is searched whole for
// the first occurrence it contains, which is the one that removes it.
void OccurrenceEdit::PutKeptLines(std::string_view piece, CrLfOutput& out) {
  std::size_t kept = 0;
  for (;;) {
    const std::optional<std::size_t> matchEnd = search_.FirstEnd(piece.substr(kept));
    if (!matchEnd) break;
    const std::size_t inMatch = kept + *matchEnd - 1;
    // Where many lines match, the match is most often in the first line searched.
    const LineEnd firstLine = FindLineEnd(piece, kept);
    const bool inFirstLine = inMatch < firstLine.breakAt;
    const std::size_t begin = inFirstLine ? kept : LineBegin(piece, inMatch, firstLine.next);
    const std::size_t end = inFirstLine ? firstLine.next : FindLineEnd(piece, inMatch).next;
    removing_[search_.LowestFoundInMatching(piece.substr(begin, end - begin))] = true;
    out.PutText(piece.substr(kept, begin - kept));
    kept = end;
  }
  out.PutText(piece.substr(kept));
}

std::size_t OccurrenceEdit::Changes() const {
  if (action_ == Action::Add) return appended_.size();
  return static_cast<std::size_t>(std::count(removing_.begin(), removing_.end(), true));
}

}  // namespace zv::lineedit
