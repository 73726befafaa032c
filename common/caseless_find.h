#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Substring search with case ignored by a table of byte foldings. One search costs time linear in
// the text it passes over plus the pattern's length, whatever the text and the pattern; on
// ordinary text a vector scan for two of the pattern's bytes skips most of it, and windows are
// compared sixteen bytes at a time.
namespace zv {

// A case folding of bytes: two bytes count as the same when their folded values are equal.
using ByteFolding = std::array<unsigned char, 256>;

// Every byte is itself: case is not ignored.
const ByteFolding& IdentityFolding();

// Only the ASCII letters fold (a-z to A-Z); every other byte is itself.
const ByteFolding& AsciiFolding();

// The folding that `upper` gives each byte value (an upper-casing that keeps every byte in its
// place, such as zv::platform::LocaleUppered; it is called once with all 256 byte values).
ByteFolding FoldingBy(std::string (*upper)(std::string_view));

// How often a byte comes in text, from 0 for the rare ones: the signs, digits and letters of
// English text and of settings files, rarest first, case ignored; the bytes not listed are rare.
int ByteCommonness(unsigned char byte);

// Finds a pattern in texts with case ignored by a given folding.
class CaselessFinder {
  class ScanRecord;

 public:
  // Copies what it needs of the pattern and the folding.
  CaselessFinder(std::string_view pattern, const ByteFolding& folding);
  std::size_t Size() const { return folded_.size(); }  // the pattern's length
  // Where the first match that begins at or after `from` begins; nothing when there is none.
  // The empty pattern matches nowhere. `from` may be anything up to text.size().
  std::optional<std::size_t> Find(std::string_view text, std::size_t from = 0) const;

  class Search;

 protected:
  // The means a search may use beyond the plain matcher, the fastest the machine has, as the
  // constructor chose them. Each gives the same answers as the matcher alone, so a finder made
  // from this one may give any of them up.
  enum class Scan { kNone, kPortable, kSse2 };  // how candidate windows are found
  Scan scan_ = Scan::kNone;
  // Where every folded value of the pattern comes from at most two bytes: windows are compared
  // sixteen bytes at a time, and at once where the pattern fits in one block.
  bool twoWays_ = false;
  bool oneBlock_ = false;
  bool bitParallel_ = true;  // short texts are searched bit-parallel

 private:
  struct FoldClasses;

  // How many bytes a window is compared and scanned at a time.
  static constexpr std::size_t kBlock = 16;

  // A pattern position whose folded value only a few byte values give; a window can match only
  // where the text holds one of them at that offset.
  struct Anchor {
    std::size_t offset = 0;
    unsigned char folded = 0;
    std::array<unsigned char, 2> bytes{};  // the byte values that fold to `folded` (one twice)
    std::array<std::array<unsigned char, 16>, 2> spread{};  // each of them sixteen times
  };

  void ChooseAnchors(const FoldClasses& classes);
  void SpellBothWays(const FoldClasses& classes);
  std::size_t SearchFrom(const unsigned char* text, std::size_t at, std::size_t last,
                         ScanRecord& scan) const;
  void MarkPositions();
  std::size_t SearchInBlocks(const unsigned char* text, std::size_t at, std::size_t last,
                             std::size_t lastBlock, ScanRecord& scan) const;
  std::size_t SearchShortText(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t SearchAperiodic(const unsigned char* text, std::size_t at, std::size_t last,
                              ScanRecord& scan) const;
  std::size_t SearchPeriodic(const unsigned char* text, std::size_t at, std::size_t last,
                             ScanRecord& scan) const;
  std::size_t NextCandidate(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t NextCandidatePortable(const unsigned char* text, std::size_t at,
                                    std::size_t last) const;
  std::size_t NextCandidateSse2(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t RightMismatch(const unsigned char* window, std::size_t start, std::size_t room) const;
  bool LeftMatches(const unsigned char* window, std::size_t stop, std::size_t room) const;
  unsigned SameInBlock(const unsigned char* bytes, std::size_t spelledAt) const;

  ByteFolding folding_;
  std::string folded_;  // the pattern, folded
  // The critical factorization of the folded pattern: the right part starts at `split_`, and
  // `period_` is its period (periodic pattern) or the shift after a full right-part match.
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  bool periodic_ = false;
  Anchor rarest_;  // the position whose bytes are the rarest in text
  Anchor second_;  // the rarest with another folded value, or `rarest_` when there is none
  // With twoWays_: the pattern spelt with the first and with the second byte of each folded
  // value's class (the same byte twice for a class of one), after 16 bytes of padding and before
  // 15, so that a window is compared sixteen bytes at a time, also in a block that starts before
  // it.
  std::string oneWay_;
  std::string otherWay_;
  // Per byte value: bit j is set where the pattern's folded value at j is the byte's.
  std::array<std::uint64_t, 256> positionsOf_{};
};

// Whether the candidate scan pays: it is switched off once candidates come too densely.
class CaselessFinder::ScanRecord {
 public:
  explicit ScanRecord(bool on) : on_(on) {}
  bool Worthwhile();
  void Candidate(std::size_t bytesSkipped);

 private:
  bool on_;
  std::size_t candidates_ = 0;
  std::size_t skipped_ = 0;
};

// One search through a text, from match to match: the finder's set-up and what the scan has
// learnt of the text carry over, so that a text with a match on every line pays no set-up per
// match. Each call costs time linear in the text it passes over.
class CaselessFinder::Search {
 public:
  Search(const CaselessFinder& finder, std::string_view text);
  // Where the first match at or after `from` begins, as Find tells. Inline, so that the optional
  // is made in the caller's registers: returned whole from a call, it went through the stack,
  // whose byte-wide store and word-wide load stalled every match.
  std::optional<std::size_t> From(std::size_t from) {
    const std::size_t found = FirstFrom(from);
    if (found == kNotFound) return std::nullopt;
    return found;
  }

 private:
  static constexpr std::size_t kNotFound = SIZE_MAX;
  std::size_t FirstFrom(std::size_t from);  // as From, kNotFound for nothing

  const CaselessFinder& finder_;
  std::string_view text_;
  ScanRecord scan_;
};

}  // namespace zv
