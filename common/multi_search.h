#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caseless_find.h"
#include "start_search.h"

// Substring search for many patterns at once, with case ignored by a byte folding.
namespace zv {

// A line of a text that holds a match: its bytes [begin, end), its break included, and the
// lowest index among the patterns found in it.
struct MatchingLine {
  std::size_t begin;
  std::size_t end;
  std::size_t lowest;
};

// Looks for many patterns at once, in one pass over the text whatever their number: by the places
// where one may start (StartSearch) where few patterns share their first bytes, else with an
// Aho-Corasick automaton over the folded patterns (a lone pattern is looked for with
// CaselessFinder instead). Where every pattern has eight bytes or more, a filter of the places
// where one may start lets the automaton skip the rest of the text. Patterns are known by their
// index in the list the search was made from; a text may come more than once, and the empty pattern
// is found nowhere.
class MultiSearch {
 public:
  MultiSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding)
      : MultiSearch(patterns, folding, Ways::kFastest) {}

  // Where the match that ends first in `text` ends (the offset just past its last byte).
  std::optional<std::size_t> FirstEnd(std::string_view text) const;

  class MatchingLines;

  // Marks every pattern found in `text`. Each call costs one pass over its text, and each
  // pattern is marked once over all calls, however often it is found.
  void MarkFoundIn(std::string_view text);
  // Whether pattern `index` was found in one of the texts marked so far.
  bool Marked(std::size_t index) const;

 protected:
  // Whether the search by starts may take the automaton's place (a search made with the automaton
  // alone gives the same answers).
  enum class Ways { kFastest, kAutomatonAlone };
  MultiSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding, Ways ways);

 private:
  struct Keys;
  // Whether every pattern is empty (or there is none): the trie is its root alone.
  bool NothingToFind() const { return !starts_ && edgeByte_.size() == 1; }
  std::vector<std::uint32_t> BuildTrie(const Keys& keys);
  void BuildStartFilter(const Keys& keys);
  void LinkFailures();
  void LinkOutputs(const Keys& keys, const std::vector<std::uint32_t>& keyAt);
  std::uint32_t Child(std::uint32_t state, unsigned char byte) const;
  std::uint32_t Step(std::uint32_t state, char byte) const;
  template <typename Visit>
  std::size_t Walk(std::string_view text, std::size_t at, Visit visit) const;
  std::size_t NextPossibleStart(std::string_view text, std::size_t at) const;
  std::size_t StartHash(const unsigned char* bytes, const ByteFolding& folding) const;
  bool MayStartAt(const unsigned char* bytes) const;
  void MarkOutputs(std::uint32_t state);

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
  bool asciiFolding_;  // the folding is AsciiFolding's
  std::optional<CaselessFinder> lone_;
  // Where it pays, the search by possible starts takes the automaton's place: it is not built.
  std::optional<StartSearch> starts_;
  std::uint32_t loneState_ = 0;
  // The filter of starts, where every pattern has at least its window's length: per pair of text
  // bytes, how far a window that ends with them can move on before it may hold the start of a
  // pattern (Wu and Manber's shifts over the patterns' first `window_` bytes), and a set of the
  // hashes of the patterns' first bytes, which a window that stays must hold.
  std::size_t window_ = 0;  // none when 0
  std::size_t hashed_ = 0;
  std::vector<unsigned char> shift_;
  std::vector<std::uint64_t> startHashes_;
  int hashShift_ = 0;
};

// The lines of a text that hold a match, one after the other, for patterns that hold no line
// break. One pass over the text: the search goes on from the end of each line found, without
// starting again, and tells the patterns a line holds as it passes them.
class MultiSearch::MatchingLines {
 public:
  MatchingLines(const MultiSearch& search, std::string_view text);
  // The next line that holds a match; nothing once there is none.
  std::optional<MatchingLine> Next();

 private:
  std::optional<MatchingLine> NextByAutomaton();
  MatchingLine LineOfMatch(std::size_t at, std::uint32_t state);
  std::optional<MatchingLine> NextByLoneFinder();

  const MultiSearch& search_;
  std::string_view text_;
  std::size_t at_ = 0;  // where the lines not yet told begin
  std::optional<CaselessFinder::Search> lone_;
};

}  // namespace zv
