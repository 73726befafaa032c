#include "occurrences.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "replacement_writer.h"

namespace zv::lineedit {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

// The texts to search for: a line holds no break, so an occurrence that holds one is in no line
// and is searched for as the empty text, which is found nowhere.
std::vector<std::string_view> SearchTexts(const std::vector<std::string_view>& occurrences) {
  std::vector<std::string_view> texts(occurrences);
  for (std::string_view& text : texts) {
    if (std::any_of(text.begin(), text.end(), IsBreak)) text = {};
  }
  return texts;
}

// The length of the line break at `at`: 2 for CR LF, 0 at the end of the text.
std::size_t BreakLength(std::string_view text, std::size_t at) {
  if (at == text.size()) return 0;
  return text.substr(at, 2) == kCrLf ? 2 : 1;
}

// Where the line that holds offset `at` begins.
std::size_t LineBegin(std::string_view text, std::size_t at) {
  while (at > 0 && !IsBreak(text[at - 1]))
    --at;
  return at;
}

// Where the line that holds offset `at` ends, its break included.
std::size_t LineEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !IsBreak(text[at]))
    ++at;
  return at + BreakLength(text, at);
}

// True when, in text[from, to), every LF comes right after a CR and every CR right before an LF
// (the pairs across `from` included). A loop the compiler turns into vector code.
bool BreaksPairUp(std::string_view text, std::size_t from, std::size_t to) {
  unsigned char mismatch = 0;
  for (std::size_t at = std::max<std::size_t>(from, 1); at < to; ++at) {
    mismatch |= static_cast<unsigned char>((text[at] == '\n') != (text[at - 1] == '\r'));
  }
  return mismatch == 0;
}

struct LoadedText {
  std::string_view text;
  bool crLfOnly;
};

// The loaded bytes up to their first NUL, and whether every break there is CR LF (a CR as the
// very last byte aside). One pass over memory: each block is searched for a NUL and then checked
// while it is still in the cache.
LoadedText TextOf(std::string_view bytes) {
  constexpr std::size_t kBlock = 16 * 1024;
  bool crLfOnly = bytes.empty() || bytes.front() != '\n';
  for (std::size_t from = 0; from < bytes.size(); from += kBlock) {
    const std::size_t nul = bytes.substr(from, kBlock).find('\0');
    const std::size_t to =
        nul == std::string_view::npos ? std::min(from + kBlock, bytes.size()) : from + nul;
    crLfOnly = crLfOnly && BreaksPairUp(bytes, from, to);
    if (nul != std::string_view::npos) return {bytes.substr(0, to), crLfOnly};
  }
  return {bytes, crLfOnly};
}

template <typename Put>
void PutEachLine(std::string_view lines, Put put) {
  while (!lines.empty()) {
    std::size_t end = 0;
    while (end < lines.size() && !IsBreak(lines[end]))
      ++end;
    put(lines.substr(0, end));
    put(kCrLf);
    lines.remove_prefix(end + BreakLength(lines, end));
  }
}

// Puts whole lines (the last may lack its break), each followed by CR LF. When the text has CR LF
// breaks only, the lines up to the last LF go in one piece, as they stand.
template <typename Put>
void PutWithCrLf(std::string_view lines, bool crLfOnly, Put put) {
  std::size_t asTheyStand = 0;
  if (crLfOnly) {
    const std::size_t lastLf = lines.rfind('\n');
    asTheyStand = lastLf == std::string_view::npos ? 0 : lastLf + 1;
  }
  put(lines.substr(0, asTheyStand));
  PutEachLine(lines.substr(asTheyStand), put);
}

}  // namespace

EditedLines::EditedLines(ByteBuffer loaded) : loaded_(std::move(loaded)) {
  const LoadedText loadedText = TextOf(loaded_.View());
  text_ = loadedText.text;
  crLfOnly_ = loadedText.crLfOnly;
}

EditedLines EditedLines::FromBytes(std::string_view bytes) {
  ByteBuffer copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
  return EditedLines(std::move(copy));
}

template <typename Visit>
void EditedLines::ForEachKeptStretch(Visit visit) const {
  std::size_t from = 0;
  for (const Span& gone : removed_) {
    if (gone.begin > from) visit(Span{from, gone.begin});
    from = gone.end;
  }
  if (from < text_.size()) visit(Span{from, text_.size()});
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
  return Span{LineBegin(text_, inMatch), LineEnd(text_, inMatch)};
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

template <typename Put>
void EditedLines::PutLines(Put put) const {
  ForEachKeptStretch([&](Span kept) { PutWithCrLf(Text(kept), crLfOnly_, put); });
  for (const std::string& line : appended_) {
    put(line);
    put(kCrLf);
  }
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
