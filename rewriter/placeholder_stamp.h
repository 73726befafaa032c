#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "caseless_find.h"
#include "content_writer.h"
#include "crlf_output.h"
#include "file_form.h"
#include "placeholder.h"
#include "text_pieces.h"

namespace zv::rewriter {

// The placeholder replacement of ReplacePlaceholder over a whole text, line by line, with every
// line written with CR LF after it whether the placeholder was in it or not.
class PlaceholderStamp {
 public:
  // The pattern and the folder in the form the text holds its lines in (see TextInFileForm).
  PlaceholderStamp(std::string_view pattern, std::string_view folder,
                   Uppercasing upper = platform::LocaleUppered,
                   Uppercasing16 upper16 = platform::LocaleUppered);

  // Writes the stamped text of `pieces` to `out`, in the text's own encoding; returns how many
  // placeholders were replaced. 8-bit text of the ANSI code page, and ASCII text of any encoding,
  // is searched in long runs with case folded by the upper-casing of each byte value, and written
  // between the matches as it stands; the other lines (Unicode text, text of the OEM code page or
  // of two-byte characters) are compared in UTF-16, character by character, so that case folds
  // the same way in every encoding.
  std::size_t Run(TextPieces& pieces, ContentWriter& out) const;

 private:
  std::size_t StampBytes(std::string_view text, CrLfOutput& out) const;
  std::size_t StampUnicode(std::string_view text, CrLfOutput& out) const;
  std::size_t StampOem(std::string_view text, CrLfOutput& out) const;

  std::string pattern_;
  std::string folder_;
  Uppercasing16 upper16_;
  CaselessFinder finder_;
  bool patternHoldsABreak_;
};

}  // namespace zv::rewriter
