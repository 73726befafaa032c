#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "line_list.h"

namespace zv::picker {

// The entries of an exclusion file, each ASCII lower-cased and then trimmed. An entry that begins
// with "." bars every name that contains it anywhere; any other entry bars the name equal to it
// (names are lower-cased and trimmed before the test). A blank entry bars nothing.
class ExclusionList {
 public:
  ExclusionList() = default;
  explicit ExclusionList(const LineList& entries);

  bool IsExcluded(std::string_view name) const;

 private:
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::vector<std::string> extensionEntries_;
  std::unordered_set<std::string, Hash, std::equal_to<>> nameEntries_;
};

// The name without its extension: cut at the last dot, unless a backslash or a colon comes after
// it (or there is no dot).
std::string_view StripExtension(std::string_view name);

// A generator seeded from the system's random source mixed with the high-resolution clock.
std::mt19937_64 SeededGenerator();

// Draws an index uniformly among those in [0, count) that `admitted` accepts; nothing when it
// accepts none. A few plain draws are tried first (drawing until one is admitted has the same
// distribution); when they all miss, the admitted indices are counted and one of them is drawn,
// so the draw always ends.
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
  std::size_t admittedCount = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (admitted(index)) ++admittedCount;
  }
  if (admittedCount == 0) return std::nullopt;
  std::size_t rank = std::uniform_int_distribution<std::size_t>(0, admittedCount - 1)(generator);
  for (std::size_t index = 0;; ++index) {
    if (admitted(index) && rank-- == 0) return index;
  }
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
