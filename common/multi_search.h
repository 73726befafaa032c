#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caseless_find.h"

// Substring search for many patterns at once, with case ignored by a byte folding.
namespace zv {

// Looks for many patterns at once, in one pass over the text whatever their number: an
// Aho-Corasick automaton over the folded patterns (a lone pattern is looked for with
// CaselessFinder instead). Patterns are known by their index in the list the search was made
// from; a text may come more than once, and the empty pattern is found nowhere.
class MultiSearch {
 public:
  MultiSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding);

  // Where the match that ends first in `text` ends (the offset just past its last byte).
  std::optional<std::size_t> FirstEnd(std::string_view text) const;
  // The lowest index among the patterns found in `text`.
  std::optional<std::size_t> LowestFoundIn(std::string_view text) const;
  // The same for a text known to hold a match; a lone pattern's text is not searched again.
  std::size_t LowestFoundInMatching(std::string_view text) const;

  // Marks every pattern found in `text`. Each call costs one pass over its text, and each
  // pattern is marked once over all calls, however often it is found.
  void MarkFoundIn(std::string_view text);
  // Whether pattern `index` was found in one of the texts marked so far.
  bool Marked(std::size_t index) const;

 private:
  struct Keys;
  std::vector<std::uint32_t> BuildTrie(const Keys& keys);
  void LinkFailures();
  void LinkOutputs(const Keys& keys, const std::vector<std::uint32_t>& keyAt);
  std::uint32_t Child(std::uint32_t state, unsigned char byte) const;
  std::uint32_t Step(std::uint32_t state, char byte) const;

  // The states are numbered breadth first, so the children of a state are the states
  // [firstChild_[state], firstChild_[state + 1]), in the order of their edge bytes, and a
  // state's failure link always points to a lower number.
  std::vector<std::uint32_t> firstChild_;
  std::vector<unsigned char> edgeByte_;
  std::vector<std::uint32_t> fail_;
  // The root's transitions for every byte of the text, case folding included.
  std::array<std::uint32_t, 256> rootNext_{};
  // Per state: the nearest state on its failure chain, itself included, where a pattern ends.
  std::vector<std::uint32_t> output_;
  // Per state: the lowest index among the patterns that end there or further down its chain.
  std::vector<std::uint32_t> lowest_;
  std::vector<unsigned char> marked_;
  // Per pattern: the state where it ends, or none for the empty pattern.
  std::vector<std::uint32_t> stateOf_;
  ByteFolding folding_;
  std::optional<CaselessFinder> lone_;
  std::uint32_t loneState_ = 0;
};

}  // namespace zv
