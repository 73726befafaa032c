#include "placeholder_stamp.h"

#include <algorithm>
#include <optional>

namespace zv::rewriter {

PlaceholderStamp::PlaceholderStamp(std::string_view pattern, std::string_view folder,
                                   Uppercasing upper, Uppercasing16 upper16)
    : pattern_(pattern),
      folder_(folder),
      upper16_(upper16),
      finder_(pattern, FoldingBy(upper)),
      patternHoldsABreak_(std::any_of(pattern.begin(), pattern.end(), IsLineBreak)) {}

std::size_t PlaceholderStamp::Run(TextPieces& pieces, ContentWriter& out) const {
  CrLfOutput lines(pieces.Encoding(), [&](std::string_view bytes) { out.Put(bytes); });
  std::size_t replaced = 0;
  pieces.CheckBreaks();
  ForEachPiece(pieces, [&](std::string_view piece) {
    lines.KnowCrLfOnly(StoredAsBytes(pieces.Encoding()) && pieces.CrLfOnlySoFar());
    if (pieces.Encoding() == TextEncoding::Ansi || IsAscii(piece)) {
      replaced += StampBytes(piece, lines);
    } else if (pieces.Encoding() == TextEncoding::Oem) {
      replaced += StampOem(piece, lines);
    } else {
      replaced += StampUnicode(piece, lines);
    }
  });
  lines.EndText();
  return replaced;
}

// A match never spans a line break (a pattern that holds one is in no line), so the text is
// searched as one run: what lies between the matches passes as it stands, and the folder goes
// in place of each match.
std::size_t PlaceholderStamp::StampBytes(std::string_view text, CrLfOutput& out) const {
  std::size_t replaced = 0;
  std::size_t written = 0;
  if (!patternHoldsABreak_) {
    for (std::optional<std::size_t> at = finder_.Find(text); at; at = finder_.Find(text, written)) {
      out.PutText(text.substr(written, *at - written));
      out.PutInLine(folder_);
      written = *at + finder_.Size();
      ++replaced;
    }
  }
  out.PutText(text.substr(written));
  return replaced;
}

std::size_t PlaceholderStamp::StampUnicode(std::string_view text, CrLfOutput& out) const {
  const std::u16string pattern16 = Utf8ToUtf16(pattern_);
  const std::u16string folder16 = Utf8ToUtf16(folder_);
  std::size_t replaced = 0;
  ForEachLine(text, [&](std::string_view line) {
    out.PutLine(Utf16ToUtf8(
        ReplacePlaceholder(Utf8ToUtf16(line), pattern16, folder16, upper16_, &replaced)));
  });
  return replaced;
}

// Text of the OEM code page is compared as the characters it holds, as Unicode text is: the
// system's upper-casing is the ANSI code page's for bytes. Each line is decoded exactly, and
// written back as the same bytes but where the folder went in.
std::size_t PlaceholderStamp::StampOem(std::string_view text, CrLfOutput& out) const {
  constexpr platform::CodePage kOem = platform::CodePage::Oem;
  const std::u16string pattern16 = Utf8ToUtf16(platform::EightBitToTextExactly(pattern_, kOem));
  const std::u16string folder16 = Utf8ToUtf16(platform::EightBitToTextExactly(folder_, kOem));
  std::size_t replaced = 0;
  ForEachLine(text, [&](std::string_view line) {
    const std::u16string stamped =
        ReplacePlaceholder(Utf8ToUtf16(platform::EightBitToTextExactly(line, kOem)), pattern16,
                           folder16, upper16_, &replaced);
    out.PutLine(platform::EightBitFromTextExactly(Utf16ToUtf8(stamped), kOem));
  });
  return replaced;
}

}  // namespace zv::rewriter
