// Compares the search for many patterns at once, by each of its ways, with a plain reading of its
// rule: fold the text and each pattern, and look for the one in the other. Checked: where the first
// match ends, the patterns marked over two texts, and the lines that hold a pattern with the lowest
// index of those each holds. The folding is ASCII's, Latin-1's or a coarse one whose classes hold
// many bytes; patterns are slices of the text (so that they are found, often with their case
// changed) or bytes of their own, few or many, short or long, so that every way of the search is
// taken.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../finder_means.h"
#include "caseless_find.h"
#include "lines.h"
#include "multi_search.h"

namespace {

using zv::ByteFolding;
using Ways = zv::SearchByWay::Ways;
constexpr Ways kWays[] = {Ways::kFastest, Ways::kAutomatonAlone};

ByteFolding ChosenFolding(FuzzedDataProvider& input) {
  ByteFolding folding = zv::AsciiFolding();
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      break;
    case 1:
      for (std::size_t byte = 0xe0; byte <= 0xfe; ++byte) {
        if (byte != 0xf7) folding[byte] = static_cast<unsigned char>(byte - 0x20);
      }
      break;
    default:
      const unsigned divisor = input.ConsumeIntegralInRange(1u, 255u);
      for (unsigned byte = 0; byte < folding.size(); ++byte)
        folding[byte] = static_cast<unsigned char>(byte % divisor);
  }
  return folding;
}

std::string Folded(std::string_view text, const ByteFolding& folding) {
  std::string folded(text);
  for (char& byte : folded)
    byte = static_cast<char>(folding[static_cast<unsigned char>(byte)]);
  return folded;
}

// A slice of the text with the case of its ASCII letters changed where the bits say.
std::string SliceOf(std::string_view text, FuzzedDataProvider& input) {
  if (text.empty()) return {};
  const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
  const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - at);
  std::string slice(text.substr(at, size));
  const auto cases = input.ConsumeIntegral<std::uint32_t>();
  for (std::size_t index = 0; index < slice.size(); ++index) {
    const char byte = slice[index];
    if ((cases >> (index % 32) & 1) != 0 &&
        ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')))
      slice[index] = static_cast<char>(byte ^ 0x20);
  }
  return slice;
}

std::vector<std::string> ChosenPatterns(std::string_view text, FuzzedDataProvider& input) {
  std::vector<std::string> patterns(input.ConsumeIntegralInRange<std::size_t>(0, 200));
  for (std::string& pattern : patterns) {
    pattern = input.ConsumeBool() ? SliceOf(text, input) : input.ConsumeRandomLengthString(32);
  }
  return patterns;
}

struct Reference {
  const ByteFolding& folding;
  const std::vector<std::string>& patterns;

  bool Holds(std::string_view text, std::size_t index) const {
    const std::string_view pattern = patterns[index];
    return !pattern.empty() &&
           Folded(text, folding).find(Folded(pattern, folding)) != std::string::npos;
  }

  std::optional<std::size_t> FirstEnd(std::string_view text) const {
    std::optional<std::size_t> firstEnd;
    const std::string folded = Folded(text, folding);
    for (const std::string& pattern : patterns) {
      const std::size_t at = folded.find(Folded(pattern, folding));
      if (pattern.empty() || at == std::string::npos) continue;
      firstEnd = std::min(firstEnd.value_or(SIZE_MAX), at + pattern.size());
    }
    return firstEnd;
  }

  std::vector<zv::MatchingLine> MatchingLines(std::string_view text) const {
    std::vector<zv::MatchingLine> lines;
    for (std::size_t at = 0; at < text.size();) {
      const zv::LineEnd end = zv::FindLineEnd(text, at);
      const std::string_view line = text.substr(at, end.breakAt - at);
      for (std::size_t index = 0; index < patterns.size(); ++index) {
        if (!Holds(line, index)) continue;
        lines.push_back({at, end.next, index});
        break;
      }
      at = end.next;
    }
    return lines;
  }
};

void ExpectSameLines(const zv::MultiSearch& search, std::string_view text,
                     const std::vector<zv::MatchingLine>& expected) {
  zv::MultiSearch::MatchingLines matching(search, text);
  for (const zv::MatchingLine& line : expected) {
    const std::optional<zv::MatchingLine> found = matching.Next();
    if (!found || found->begin != line.begin || found->end != line.end ||
        found->lowest != line.lowest) {
      std::abort();
    }
  }
  if (matching.Next()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const ByteFolding folding = ChosenFolding(input);
  const std::string text = input.ConsumeRandomLengthString(4096);
  const std::size_t split = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
  std::vector<std::string> patterns = ChosenPatterns(text, input);

  // The texts in buffers of their own size, so that a read past an end is caught.
  const std::vector<char> whole(text.begin(), text.end());
  const std::string_view wholeText(whole.data(), whole.size());
  const std::vector<char> first(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(split));
  const std::vector<char> second(text.begin() + static_cast<std::ptrdiff_t>(split), text.end());
  const std::string_view parts[] = {{first.data(), first.size()}, {second.data(), second.size()}};

  const Reference reference{folding, patterns};
  std::vector<std::string_view> views(patterns.begin(), patterns.end());
  for (const Ways ways : kWays) {
    zv::SearchByWay search(views, folding, ways);
    if (search.FirstEnd(wholeText) != reference.FirstEnd(wholeText)) std::abort();
    for (const std::string_view part : parts)
      search.MarkFoundIn(part);
    for (std::size_t index = 0; index < patterns.size(); ++index) {
      const bool found = reference.Holds(parts[0], index) || reference.Holds(parts[1], index);
      if (search.Marked(index) != found) std::abort();
    }
  }

  // The lines that hold a pattern, for patterns that hold no byte folded as a break is.
  const auto likeABreak = [&](char byte) {
    const unsigned char folded = folding[static_cast<unsigned char>(byte)];
    return folded == folding['\r'] || folded == folding['\n'];
  };
  for (std::string& pattern : patterns) {
    if (std::any_of(pattern.begin(), pattern.end(), likeABreak)) pattern.clear();
  }
  std::vector<std::string_view> lineViews(patterns.begin(), patterns.end());
  const std::vector<zv::MatchingLine> lines = reference.MatchingLines(wholeText);
  for (const Ways ways : kWays)
    ExpectSameLines(zv::SearchByWay(lineViews, folding, ways), wholeText, lines);
  return 0;
}
