// Compares the caseless finder with a plain reading of its rule: fold the text and the pattern,
// then take every occurrence of the one in the other, left to right and never overlapping, from a
// few starting points, with a new search for each and with one search that goes on from match to
// match. The folding is ASCII's, Latin-1's or a coarse one whose classes hold many bytes; the
// candidate scan and the window compare are the built ones, the portable ones or no scan (and no
// bit-parallel search of short texts).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../finder_means.h"
#include "caseless_find.h"

namespace {

using zv::ByteFolding;

ByteFolding Latin1Folding() {
  ByteFolding folding = zv::AsciiFolding();
  for (std::size_t byte = 0xe0; byte <= 0xfe; ++byte) {
    if (byte != 0xf7) folding[byte] = static_cast<unsigned char>(byte - 0x20);
  }
  return folding;
}

// Bytes fold to their remainder by the divisor: a small divisor makes classes too large to
// anchor a scan, a large one leaves classes of one or two bytes.
ByteFolding CoarseFolding(unsigned divisor) {
  ByteFolding folding{};
  for (unsigned byte = 0; byte < folding.size(); ++byte)
    folding[byte] = static_cast<unsigned char>(byte % divisor);
  return folding;
}

ByteFolding ChosenFolding(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return zv::AsciiFolding();
    case 1:
      return Latin1Folding();
    default:
      return CoarseFolding(input.ConsumeIntegralInRange(1u, 255u));
  }
}

std::string Folded(std::string_view text, const ByteFolding& folding) {
  std::string folded(text);
  for (char& byte : folded)
    byte = static_cast<char>(folding[static_cast<unsigned char>(byte)]);
  return folded;
}

template <typename FindFrom>
std::vector<std::size_t> EveryMatch(std::size_t patternSize, std::size_t from, FindFrom find) {
  std::vector<std::size_t> matches;
  for (std::optional<std::size_t> at = find(from); at; at = find(*at + patternSize))
    matches.push_back(*at);
  return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const ByteFolding folding = ChosenFolding(input);
  const int lane = input.ConsumeIntegralInRange(0, 2);
  std::size_t starts[3];
  for (std::size_t& start : starts)
    start = input.ConsumeIntegral<std::uint16_t>();
  const std::string pattern = input.ConsumeRandomLengthString(2048);
  // The text in a buffer of its own size, so that a read past its end is caught.
  const std::vector<char> textBytes = input.ConsumeRemainingBytes<char>();
  const std::string_view text(textBytes.data(), textBytes.size());

  using Means = zv::FinderByMeans::Means;
  const zv::FinderByMeans finder(pattern, folding,
                                 lane == 1   ? Means::kPortable
                                 : lane == 2 ? Means::kMatcherAlone
                                             : Means::kFastest);
  const std::string foldedPattern = Folded(pattern, folding);
  const std::string foldedText = Folded(text, folding);
  const auto reference = [&](std::size_t from) -> std::optional<std::size_t> {
    if (foldedPattern.empty()) return std::nullopt;
    const std::size_t at = foldedText.find(foldedPattern, from);
    if (at == std::string::npos) return std::nullopt;
    return at;
  };
  const auto found = [&](std::size_t from) { return finder.Find(text, from); };
  zv::CaselessFinder::Search search(finder, text);
  const auto foundOnward = [&](std::size_t from) { return search.From(from); };
  for (std::size_t start : starts) {
    const std::size_t from = start % (text.size() + 1);
    const std::vector<std::size_t> expected = EveryMatch(pattern.size(), from, reference);
    if (EveryMatch(pattern.size(), from, found) != expected) std::abort();
    if (EveryMatch(pattern.size(), from, foundOnward) != expected) std::abort();
  }
  return 0;
}
