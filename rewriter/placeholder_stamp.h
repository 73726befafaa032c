#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "placeholder.h"
#include "text_file.h"

namespace zv::rewriter {

// The placeholder replacement of ReplacePlaceholder for many 8-bit lines, made fast: the
// upper-casing is asked once for all 256 byte values, and a line that holds the pattern's rarest
// byte in none of its cases is passed over at memchr speed, without a copy.
class PlaceholderStamp {
 public:
  PlaceholderStamp(std::string_view pattern, std::string_view folder,
                   Uppercasing upper = platform::LocaleUppered);

  // The line with the folder in place of every occurrence; nothing when it holds none.
  std::optional<std::string> Apply(std::string_view line) const;

  // Writes whole lines of a text with every line stamped. The text is searched for the anchor
  // bytes in long runs, only the lines that hold one are looked at, and the others pass in long
  // pieces (as they stand when `crLfOnly` says their breaks are all CR LF).
  void Rewrite(std::string_view text, bool crLfOnly, CrLfOutput& out) const;

 private:
  bool MayHold(std::string_view line) const;
  bool MatchesAt(std::string_view line, std::size_t at) const;

  std::array<char, 256> upper_{};
  std::string upperPattern_;
  std::string folder_;
  std::size_t anchor_ = 0;   // the position of the pattern that is looked for first
  std::string anchorBytes_;  // every byte that upper-cases like the pattern's byte there
};

}  // namespace zv::rewriter
