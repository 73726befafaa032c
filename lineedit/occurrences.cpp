#include "occurrences.h"

#include <optional>
#include <set>
#include <string>

#include "text.h"

namespace zv::lineedit {
namespace {

std::vector<std::string> Uppered(const std::vector<std::string_view>& texts) {
  std::vector<std::string> uppered;
  uppered.reserve(texts.size());
  for (const std::string_view text : texts)
    uppered.push_back(AsciiUppered(text));
  return uppered;
}

bool AnyContains(const std::vector<std::string>& upperedLines, std::string_view upperedText) {
  for (const std::string& line : upperedLines) {
    if (Contains(line, upperedText)) return true;
  }
  return false;
}

// The index of the first occurrence the line contains, if any.
std::optional<std::size_t> FirstContained(std::string_view line,
                                          const std::vector<std::string>& upperedOccurrences) {
  const std::string upperedLine = AsciiUppered(line);
  for (std::size_t index = 0; index < upperedOccurrences.size(); ++index) {
    if (Contains(upperedLine, upperedOccurrences[index])) return index;
  }
  return std::nullopt;
}

}  // namespace

bool LineContains(std::string_view line, std::string_view occurrence) {
  return Contains(AsciiUppered(line), AsciiUppered(occurrence));
}

std::size_t AddOccurrences(LineList& lines, const std::vector<std::string_view>& occurrences) {
  std::vector<std::string> upperedLines = Uppered(lines.Lines());
  std::size_t appended = 0;
  for (const std::string_view occurrence : occurrences) {
    std::string upperedOccurrence = AsciiUppered(occurrence);
    if (AnyContains(upperedLines, upperedOccurrence)) continue;
    lines.Append(occurrence);
    upperedLines.push_back(std::move(upperedOccurrence));
    ++appended;
  }
  return appended;
}

// Taken one after the other, each occurrence removes the lines that contain it and that no
// earlier occurrence removed: a line goes with the first occurrence it contains.
std::size_t DeleteOccurrences(LineList& lines, const std::vector<std::string_view>& occurrences) {
  const std::vector<std::string> upperedOccurrences = Uppered(occurrences);
  std::set<std::size_t> removingOccurrences;
  lines.RemoveUnless([&](std::string_view line) {
    const std::optional<std::size_t> first = FirstContained(line, upperedOccurrences);
    if (first) removingOccurrences.insert(*first);
    return !first;
  });
  return removingOccurrences.size();
}

}  // namespace zv::lineedit
