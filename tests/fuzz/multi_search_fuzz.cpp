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
#include "search_reference.h"

namespace {

using search_fuzz::ByteFolding;
using search_fuzz::SliceOf;
using Ways = zv::SearchByWay::Ways;
constexpr Ways kWays[] = {Ways::kFastest, Ways::kAutomatonAlone};

std::vector<std::string> ChosenPatterns(std::string_view text, FuzzedDataProvider& input) {
  std::vector<std::string> patterns(input.ConsumeIntegralInRange<std::size_t>(0, 200));
  for (std::string& pattern : patterns) {
    pattern = input.ConsumeBool() ? SliceOf(text, input) : input.ConsumeRandomLengthString(32);
  }
  return patterns;
}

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
  const ByteFolding folding = search_fuzz::ChosenFolding(input);
  const std::string text = input.ConsumeRandomLengthString(4096);
  const std::size_t split = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
  std::vector<std::string> patterns = ChosenPatterns(text, input);

  const search_fuzz::Texts texts(text, split);
  const std::string_view wholeText = texts.Whole();
  const std::string_view parts[] = {texts.First(), texts.Second()};

  const search_fuzz::Reference reference{folding, patterns};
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
  search_fuzz::ClearThoseWithABreak(patterns, folding);
  std::vector<std::string_view> lineViews(patterns.begin(), patterns.end());
  const std::vector<zv::MatchingLine> lines = reference.MatchingLines(wholeText);
  for (const Ways ways : kWays)
    ExpectSameLines(zv::SearchByWay(lineViews, folding, ways), wholeText, lines);
  return 0;
}
