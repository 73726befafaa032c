#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "multi_search.h"

namespace zv::picker {

// The entries of an exclusion file, each ASCII lower-cased and then trimmed. An entry that begins
// with "." bars every name that contains it anywhere; any other entry bars the name equal to it
// (names are lower-cased and trimmed before the test). A blank entry bars nothing. A name is
// tested against all the entries at once: the names in a hash set, the extensions with one
// multi-pattern search, so a test costs the name's length whatever the number of entries.
class ExclusionList {
 public:
  ExclusionList();
  explicit ExclusionList(const std::vector<std::string_view>& lines);

  bool IsExcluded(std::string_view name) const;

 private:
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  MultiSearch extensions_;
  std::unordered_set<std::string, Hash, std::equal_to<>> nameEntries_;
  mutable std::string lowered_;  // the name being tested, lower-cased
};

// The name without its extension: cut at the last dot, unless a backslash or a colon comes after
// it (or there is no dot).
std::string_view StripExtension(std::string_view name);

// The line of SetROM.bat that sets ROMPICKED to `value`, CR LF included. A value that holds one of
// & | < > ^ % is quoted whole, set "ROMPICKED=value", with each % doubled, so that cmd gives the
// variable exactly the value and runs nothing in it; any other keeps the plain form
// set ROMPICKED=value that callers have always read.
std::string ResultLine(std::string_view value);

// A generator seeded from the system's random source mixed with the high-resolution clock.
std::mt19937_64 SeededGenerator();

// Draws an index uniformly among those in [0, count) that `admitted` accepts; nothing when it
// accepts none. A few plain draws are tried first (drawing until one is admitted has the same
// distribution); when they all miss, one pass over the indices picks among the admitted ones as
// they come (a reservoir of one), so the draw always ends, in linear time.
template <typename Admitted>
std::optional<std::size_t> DrawAdmitted(std::size_t count, Admitted admitted,
                                        std::mt19937_64& generator) {
  constexpr int kPlainDraws = 32;
  if (count == 0) return std::nullopt;
  std::uniform_int_distribution<std::size_t> anyIndex(0, count - 1);
  for (int draw = 0; draw < kPlainDraws; ++draw) {
    const std::size_t index = anyIndex(generator);
    if (admitted(index)) return index;
  }
  std::optional<std::size_t> picked;
  std::size_t admittedSoFar = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (!admitted(index)) continue;
    ++admittedSoFar;
    if (std::uniform_int_distribution<std::size_t>(1, admittedSoFar)(generator) == 1) {
      picked = index;
    }
  }
  return picked;
}

// Picks one of a stream of candidates uniformly without keeping the others: the k-th candidate
// offered replaces the pick with probability 1/k (a reservoir of one).
class UniformPick {
 public:
  explicit UniformPick(std::mt19937_64& generator) : generator_(generator) {}

  void Offer(std::string_view candidate);
  std::size_t Offered() const { return offered_; }
  const std::string& Picked() const { return picked_; }

 private:
  std::mt19937_64& generator_;
  std::size_t offered_ = 0;
  std::string picked_;
};

}  // namespace zv::picker
