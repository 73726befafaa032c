#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Substring search with case ignored by a table of byte foldings. One search costs time linear in
// the text it passes over plus the pattern's length, whatever the text and the pattern; on
// ordinary text a vector scan for two of the pattern's bytes skips most of it.
namespace zv {

// A case folding of bytes: two bytes count as the same when their folded values are equal.
using ByteFolding = std::array<unsigned char, 256>;

// Only the ASCII letters fold (a-z to A-Z); every other byte is itself.
const ByteFolding& AsciiFolding();

// The folding that `upper` gives each byte value (an upper-casing that keeps every byte in its
// place, such as zv::platform::LocaleUppered; it is called once with all 256 byte values).
ByteFolding FoldingBy(std::string (*upper)(std::string_view));

// Finds a pattern in texts with case ignored by a given folding.
class CaselessFinder {
 public:
  CaselessFinder(std::string_view pattern, const ByteFolding& folding);  // copies what it needs
  std::size_t Size() const;                                              // the pattern's length
  // Where the first match that begins at or after `from` begins; nothing when there is none.
  // The empty pattern matches nowhere. `from` may be anything up to text.size().
  std::optional<std::size_t> Find(std::string_view text, std::size_t from = 0) const;

 private:
  // Lets the tests run the portable scan, or none, on a machine that has the vector one.
  friend struct CaselessFinderProbe;

  // How candidate windows are found before the matcher compares them.
  enum class Scan { kNone, kPortable, kSse2 };

  // A pattern position whose folded value only a few byte values give; a window can match only
  // where the text holds one of them at that offset.
  struct Anchor {
    std::size_t offset = 0;
    unsigned char folded = 0;
    std::array<unsigned char, 2> bytes{};  // the byte values that fold to `folded` (one twice)
  };

  void ChooseAnchors();
  std::size_t SearchAperiodic(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t SearchPeriodic(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t NextCandidate(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t NextCandidatePortable(const unsigned char* text, std::size_t at,
                                    std::size_t last) const;
  std::size_t NextCandidateSse2(const unsigned char* text, std::size_t at, std::size_t last) const;
  std::size_t RightMismatch(const unsigned char* window, std::size_t start) const;
  bool LeftMatches(const unsigned char* window, std::size_t stop) const;

  ByteFolding folding_;
  std::string folded_;  // the pattern, folded
  // The critical factorization of the folded pattern: the right part starts at `split_`, and
  // `period_` is its period (periodic pattern) or the shift after a full right-part match.
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  bool periodic_ = false;
  Scan scan_ = Scan::kNone;
  Anchor near_;  // `far_` or an earlier position with another folded value
  Anchor far_;   // the last position that can anchor
};

}  // namespace zv
