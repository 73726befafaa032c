// Linekeep's edit over a target read in pieces whose sizes the fuzzer chooses, all occurrences at
// once, against a plain reading of its rule: the occurrences applied one after the other, each to
// the lines the previous one left, with a line list rewritten whole at every change.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lines.h"
#include "occurrences.h"
#include "content_writer.h"
#include "text.h"
#include "text_file.h"

namespace {

// A line holds no break, so an occurrence that holds one is in no line, an added one included.
bool PlainContains(std::string_view line, std::string_view occurrence) {
  return !occurrence.empty() && occurrence.find_first_of("\r\n") == std::string_view::npos &&
         zv::AsciiUppered(line).find(zv::AsciiUppered(occurrence)) != std::string::npos;
}

struct Outcome {
  std::string bytes;
  std::size_t changes = 0;
};

Outcome OneAtATime(const std::string& bytes, const std::vector<std::string>& occurrences,
                   bool deleting) {
  std::vector<std::string> lines;
  zv::ForEachLine(zv::UpToFirstNul(bytes), [&](std::string_view line) { lines.emplace_back(line); });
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
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(2, 64);
  const std::size_t readSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::vector<std::string> occurrences(input.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (std::string& occurrence : occurrences)
    occurrence = input.ConsumeRandomLengthString(8);
  const std::string target = input.ConsumeRemainingBytesAsString();
  if (zv::EncodingByMark(target) != zv::TextEncoding::Bytes) return 0;

  zv::TextPieces pieces =
      zv::TextPieces::InMemory(target, zv::TextPieces::Nul::EndsText, pieceSize, readSize);
  zv::MemoryWriter out(target);
  const std::vector<std::string_view> texts(occurrences.begin(), occurrences.end());
  const auto action =
      deleting ? zv::lineedit::OccurrenceEdit::Action::Delete : zv::lineedit::OccurrenceEdit::Action::Add;
  const std::size_t changes = zv::lineedit::OccurrenceEdit(texts, action).Run(pieces, out);
  const Outcome expected = OneAtATime(target, occurrences, deleting);
  if (changes != expected.changes) std::abort();
  if (changes > 0 && out.Content() != expected.bytes) std::abort();
  return 0;
}
