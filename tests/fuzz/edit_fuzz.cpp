// Linekeep's edit over a target read in pieces whose sizes the fuzzer chooses, all occurrences at
// once, against a plain reading of its rule: the occurrences applied one after the other, each to
// the lines the previous one left, with a line list rewritten whole at every change. The search
// under it is checked on its own too: the lines that hold an occurrence, where the first match
// ends and the occurrences found, against a plain find.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../memory_pieces.h"
#include "../memory_writer.h"
#include "content_writer.h"
#include "lines.h"
#include "multi_search.h"
#include "occurrences.h"
#include "text.h"
#include "text_pieces.h"

namespace {

// A line holds no break, so an occurrence that holds one is in no line, an added one included.
bool PlainContains(std::string_view line, std::string_view occurrence) {
  return !occurrence.empty() && occurrence.find_first_of("\r\n") == std::string_view::npos &&
         zv::AsciiUppered(line).find(zv::AsciiUppered(occurrence)) != std::string::npos;
}

// Each line that holds an occurrence: its bounds, and the first occurrence of the list it holds.
std::vector<zv::MatchingLine> PlainMatchingLines(std::string_view text,
                                                 const std::vector<std::string>& occurrences) {
  std::vector<zv::MatchingLine> lines;
  for (std::size_t at = 0; at < text.size();) {
    const zv::LineEnd end = zv::FindLineEnd(text, at);
    const std::string_view line = text.substr(at, end.breakAt - at);
    for (std::size_t index = 0; index < occurrences.size(); ++index) {
      if (!PlainContains(line, occurrences[index])) continue;
      lines.push_back({at, end.next, index});
      break;
    }
    at = end.next;
  }
  return lines;
}

// The search for occurrences that hold no break, as the edit makes it.
void ExpectSearchAgrees(std::string_view text, const std::vector<std::string>& occurrences) {
  std::vector<std::string_view> patterns(occurrences.begin(), occurrences.end());
  for (std::string_view& pattern : patterns) {
    if (pattern.find_first_of("\r\n") != std::string_view::npos) pattern = {};
  }
  zv::MultiSearch search(patterns, zv::AsciiFolding());
  zv::MultiSearch::MatchingLines matching(search, text);
  for (const zv::MatchingLine& expected : PlainMatchingLines(text, occurrences)) {
    const std::optional<zv::MatchingLine> line = matching.Next();
    if (!line || line->begin != expected.begin || line->end != expected.end ||
        line->lowest != expected.lowest) {
      std::abort();
    }
  }
  if (matching.Next()) std::abort();
  std::optional<std::size_t> firstEnd;
  for (const std::string_view pattern : patterns) {
    const std::size_t at = zv::AsciiUppered(text).find(zv::AsciiUppered(pattern));
    if (pattern.empty() || at == std::string::npos) continue;
    firstEnd = std::min(firstEnd.value_or(SIZE_MAX), at + pattern.size());
  }
  if (search.FirstEnd(text) != firstEnd) std::abort();
  search.MarkFoundIn(text);
  for (std::size_t index = 0; index < occurrences.size(); ++index) {
    bool found = false;
    zv::ForEachLine(text, [&](std::string_view line) {
      found = found || PlainContains(line, occurrences[index]);
    });
    if (search.Marked(index) != found) std::abort();
  }
}

struct Outcome {
  std::string bytes;
  std::size_t changes = 0;
};

Outcome OneAtATime(const std::string& bytes, const std::vector<std::string>& occurrences,
                   bool deleting) {
  std::vector<std::string> lines;
  zv::ForEachLine(zv::UpToFirstNul(bytes),
                  [&](std::string_view line) { lines.emplace_back(line); });
  std::size_t changes = 0;
  for (const std::string& occurrence : occurrences) {
    const auto holds = [&](const std::string& line) { return PlainContains(line, occurrence); };
    if (deleting) {
      changes += std::erase_if(lines, holds) > 0 ? 1 : 0;
    } else if (std::none_of(lines.begin(), lines.end(), holds)) {
      lines.push_back(occurrence);
      ++changes;
    }
  }
  if (changes == 0) return {bytes, 0};
  std::string written;
  for (const std::string& line : lines)
    written += line + "\r\n";
  return {written, changes};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool deleting = input.ConsumeBool();
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(2, 2048);
  const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::vector<std::string> occurrences(input.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (std::string& occurrence : occurrences)
    occurrence = input.ConsumeRandomLengthString(12);
  const std::string target = input.ConsumeRemainingBytesAsString();
  ExpectSearchAgrees(zv::UpToFirstNul(target), occurrences);

  zv::TextPieces pieces =
      zv::InMemoryPieces(target, zv::TextPieces::Nul::EndsText, pieceSize, readSize);
  // Text that the reader takes for one with a byte-order mark, or for UTF-16 without one, is
  // decoded whole, where the reference reads bytes.
  if (pieces.Encoding() != zv::TextEncoding::Ansi) return 0;
  zv::MemoryWriter out(target);
  const std::vector<std::string_view> texts(occurrences.begin(), occurrences.end());
  const auto action = deleting ? zv::lineedit::OccurrenceEdit::Action::Delete
                               : zv::lineedit::OccurrenceEdit::Action::Add;
  const std::size_t changes = zv::lineedit::OccurrenceEdit(texts, action).Run(pieces, out);
  const Outcome expected = OneAtATime(target, occurrences, deleting);
  if (changes != expected.changes) std::abort();
  if (changes > 0 && out.Content() != expected.bytes) std::abort();
  return 0;
}
