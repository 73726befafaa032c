// Compares the search by possible starts with a plain reading of its rule: fold the text and each
// pattern, and look for the one in the other. Checked, wherever the search takes the patterns:
// where the first match ends, the patterns marked over two texts, and the lines that hold a
// pattern with the lowest index of those each holds. The folding is ASCII's, Latin-1's or a
// coarse one whose classes hold many bytes. Patterns are slices of the text (found, often with
// their case changed), bytes of their own, or a few starts drawn once and lengthened, so that
// patterns share their start and the scan's sets are small or large.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caseless_find.h"
#include "lines.h"
#include "multi_search.h"
#include "search_reference.h"
#include "start_search.h"

namespace {

using search_fuzz::ByteFolding;
using search_fuzz::SliceOf;

std::vector<std::string> ChosenPatterns(std::string_view text, FuzzedDataProvider& input) {
  std::vector<std::string> starts(input.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (std::string& start : starts)
    start = input.ConsumeRandomLengthString(8);
  std::vector<std::string> patterns(input.ConsumeIntegralInRange<std::size_t>(0, 400));
  for (std::string& pattern : patterns) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
      case 0:
        pattern = SliceOf(text, input);
        break;
      case 1:
        pattern = input.ConsumeRandomLengthString(40);
        break;
      default:
        pattern = starts[input.ConsumeIntegralInRange<std::size_t>(0, starts.size() - 1)] +
                  input.ConsumeRandomLengthString(16);
    }
  }
  return patterns;
}

void ExpectSameLines(const zv::StartSearch& search, std::string_view text,
                     const std::vector<zv::MatchingLine>& expected) {
  std::size_t at = 0;
  for (const zv::MatchingLine& line : expected) {
    const std::optional<zv::MatchingLine> found = search.NextLine(text, at);
    if (!found || found->begin != line.begin || found->end != line.end ||
        found->lowest != line.lowest || at != line.end) {
      std::abort();
    }
  }
  if (search.NextLine(text, at) || at != text.size()) std::abort();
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
  if (std::optional<zv::StartSearch> search = zv::StartSearch::For(views, folding)) {
    if (search->FirstEnd(wholeText) != reference.FirstEnd(wholeText)) std::abort();
    for (const std::string_view part : parts)
      search->MarkFoundIn(part);
    for (std::size_t index = 0; index < patterns.size(); ++index) {
      const bool found = reference.Holds(parts[0], index) || reference.Holds(parts[1], index);
      if (search->Marked(index) != found) std::abort();
    }
  }

  // The lines that hold a pattern, for patterns that hold no byte folded as a break is.
  search_fuzz::ClearThoseWithABreak(patterns, folding);
  std::vector<std::string_view> lineViews(patterns.begin(), patterns.end());
  if (const std::optional<zv::StartSearch> search = zv::StartSearch::For(lineViews, folding)) {
    ExpectSameLines(*search, wholeText, reference.MatchingLines(wholeText));
  }
  return 0;
}
