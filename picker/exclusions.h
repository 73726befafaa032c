#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "multi_search.h"

namespace zv::picker {

// A set of texts kept in one block, with an open-addressing table of their places: about the
// texts' own size plus 8 bytes per text, where a set of strings costs several times that.
class CompactTextSet {
 public:
  // Room for texts of `bytes` in all, so that adding them moves nothing.
  void Reserve(std::size_t bytes) { texts_.reserve(bytes); }
  // Texts hold no line break. Once sealed, no more are added.
  void Add(std::string_view text);
  void Seal();
  bool Empty() const { return slots_.empty(); }
  bool Contains(std::string_view text) const;

 private:
  std::size_t SlotOf(std::string_view text) const;
  bool At(std::uint32_t start, std::string_view text) const;

  std::string texts_;                  // each followed by a line break
  std::vector<std::uint32_t> starts_;  // where each text starts, until sealed
  std::vector<std::uint32_t> slots_;   // per slot: where its text starts, plus one; 0 when free
};

// The entries of an exclusion file, each with its case folded as file names compare (every
// letter, not only A-Z; see platform::FileNameFolded) and then trimmed. An entry that begins with
// "." bars every name that contains it anywhere; any other entry bars the name equal to it (names
// are folded and trimmed before the test). A blank entry bars nothing. A name is tested against
// all the entries at once: the names in a hash set, the extensions with one multi-pattern search,
// so a test costs the name's length whatever the number of entries. A few short extensions, the
// usual file, are looked for where the name has a dot, which costs less on names of a few bytes.
class ExclusionList {
 public:
  // Entries are added line by line and then sealed, before the first test; `fileSize` bytes of
  // lines make at most that many bytes of entries.
  void Reserve(std::uint64_t fileSize);
  void Add(std::string_view line);
  void Seal();
  bool IsExcluded(std::string_view name) const;

 private:
  bool HoldsExtension(std::string_view folded) const;

  // Until sealed, every extension entry; then only the few that are looked for at dots, when
  // there is no search.
  std::vector<std::string> extensionEntries_;
  std::optional<MultiSearch> extensions_;
  CompactTextSet nameEntries_;
  mutable std::string folded_;  // the name being tested, its case folded
};

}  // namespace zv::picker
