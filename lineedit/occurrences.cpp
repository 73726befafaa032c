#include "occurrences.h"

#include <algorithm>
#include <optional>
#include <utility>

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

}  // namespace

OccurrenceEdit::OccurrenceEdit(const std::vector<std::string_view>& occurrences, Action action)
    : occurrences_(occurrences),
      action_(action),
      search_(SearchTexts(occurrences)),
      removing_(occurrences.size()) {}

bool OccurrenceEdit::Examine(std::string_view piece, bool crLfOnly) {
  allCrLf_ = allCrLf_ && crLfOnly;
  examinedSize_ += piece.size();
  if (!piece.empty()) lastByte_ = piece.back();
  if (action_ == Action::Add) {
    search_.MarkFoundIn(piece);
    return true;
  }
  found_ = found_ || search_.FirstEnd(piece).has_value();
  return !found_;
}

// An added line is searched like the text, so later occurrences find it.
bool OccurrenceEdit::ChangesTarget() {
  if (action_ == Action::Delete) return found_;
  if (!std::exchange(examined_, true)) {
    for (std::size_t index = 0; index < occurrences_.size(); ++index) {
      if (search_.Marked(index)) continue;
      appended_.push_back(occurrences_[index]);
      search_.MarkFoundIn(occurrences_[index]);
    }
  }
  return !appended_.empty();
}

// Deleting, the piece is searched from one line found to the next; each line found is searched
// whole for the first occurrence it contains, which is the one that removes it.
void OccurrenceEdit::Write(std::string_view piece, bool crLfOnly, CrLfOutput& out) {
  std::size_t kept = 0;
  while (action_ == Action::Delete) {
    const std::optional<std::size_t> matchEnd = search_.FirstEnd(piece.substr(kept));
    if (!matchEnd) break;
    const std::size_t inMatch = kept + *matchEnd - 1;
    const std::size_t begin = LineBegin(piece, inMatch);
    const std::size_t end = LineEnd(piece, inMatch);
    removing_[*search_.LowestFoundIn(piece.substr(begin, end - begin))] = true;
    out.PutLines(piece.substr(kept, begin - kept), crLfOnly);
    kept = end;
  }
  out.PutLines(piece.substr(kept), crLfOnly);
}

std::string_view OccurrenceEdit::BreakToClose() const {
  if (lastByte_ == '\n') return {};
  return lastByte_ == '\r' ? "\n" : "\r\n";
}

void OccurrenceEdit::Finish(CrLfOutput& out) {
  for (const std::string_view line : appended_)
    out.PutLine(line);
}

std::size_t OccurrenceEdit::Changes() const {
  if (action_ == Action::Add) return appended_.size();
  return static_cast<std::size_t>(std::count(removing_.begin(), removing_.end(), true));
}

}  // namespace zv::lineedit
