#include "occurrences.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "replacement_writer.h"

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

EditedLines::EditedLines(LoadedText loaded) : loaded_(std::move(loaded)) {}

EditedLines EditedLines::FromBytes(std::string_view bytes) {
  ByteBuffer copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
  return EditedLines(TextFromBytes(std::move(copy)));
}

template <typename Visit>
void EditedLines::ForEachKeptStretch(Visit visit) const {
  std::size_t from = 0;
  for (const Span& gone : removed_) {
    if (gone.begin > from) visit(Span{from, gone.begin});
    from = gone.end;
  }
  if (from < loaded_.text.size()) visit(Span{from, loaded_.text.size()});
}

// An added line is searched like the text, so later occurrences find it.
std::size_t EditedLines::AddOccurrences(const std::vector<std::string_view>& occurrences) {
  MultiSearch search(SearchTexts(occurrences));
  ForEachKeptStretch([&](Span kept) { search.MarkFoundIn(Text(kept)); });
  for (const std::string& line : appended_)
    search.MarkFoundIn(line);
  std::size_t appended = 0;
  for (std::size_t index = 0; index < occurrences.size(); ++index) {
    if (search.Marked(index)) continue;
    appended_.emplace_back(occurrences[index]);
    search.MarkFoundIn(occurrences[index]);
    ++appended;
  }
  return appended;
}

// Taken one after the other, each occurrence removes the lines that contain it and that no
// earlier occurrence removed: a line goes with the first occurrence it contains. The text is
// searched from one line found to the next, and each line found is searched whole for the first
// occurrence it contains.
std::size_t EditedLines::DeleteOccurrences(const std::vector<std::string_view>& occurrences) {
  const MultiSearch search(SearchTexts(occurrences));
  std::vector<bool> removing(occurrences.size());
  const auto removes = [&](std::string_view line) {
    const std::optional<std::size_t> first = search.LowestFoundIn(line);
    if (first) removing[*first] = true;
    return first.has_value();
  };
  std::vector<Span> removedNow;
  ForEachKeptStretch([&](Span kept) {
    for (std::optional<Span> line = FirstLineFound(search, kept); line;
         line = FirstLineFound(search, {line->end, kept.end})) {
      removes(Text(*line));
      removedNow.push_back(*line);
    }
  });
  std::erase_if(appended_, removes);
  MergeRemoved(std::move(removedNow));
  return static_cast<std::size_t>(std::count(removing.begin(), removing.end(), true));
}

std::optional<EditedLines::Span> EditedLines::FirstLineFound(const MultiSearch& search,
                                                             Span stretch) const {
  const std::optional<std::size_t> end = search.FirstEnd(Text(stretch));
  if (!end) return std::nullopt;
  const std::size_t inMatch = stretch.begin + *end - 1;
  return Span{LineBegin(loaded_.text, inMatch), LineEnd(loaded_.text, inMatch)};
}

void EditedLines::MergeRemoved(std::vector<Span> lines) {
  if (removed_.empty()) {
    removed_ = std::move(lines);
    return;
  }
  const auto earlier = static_cast<std::ptrdiff_t>(removed_.size());
  removed_.insert(removed_.end(), lines.begin(), lines.end());
  std::inplace_merge(removed_.begin(), removed_.begin() + earlier, removed_.end(),
                     [](const Span& left, const Span& right) { return left.begin < right.begin; });
}

void EditedLines::PutLines(const CrLfOutput::Sink& sink) const {
  CrLfOutput output(loaded_.encoding, sink);
  ForEachKeptStretch([&](Span kept) { output.PutLines(Text(kept), loaded_.crLfOnly); });
  for (const std::string& line : appended_)
    output.PutLine(line);
}

void EditedLines::SaveToFile(std::string_view path) const {
  ReplacementWriter out(path);
  PutLines([&](std::string_view piece) { out.Put(piece); });
  out.Commit();
}

std::string EditedLines::ToBytes() const {
  std::string bytes;
  PutLines([&](std::string_view piece) { bytes += piece; });
  return bytes;
}

}  // namespace zv::lineedit
