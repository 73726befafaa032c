#pragma once

#include <string>
#include <string_view>

// UTF-16 text files (as some Windows tools write them, with a byte-order mark) are handled in
// memory as UTF-8. The conversion is exact both ways for every sequence of 16-bit units: a lone
// surrogate is kept as its own three-byte sequence, as WTF-8 does.
namespace zv {

enum class TextEncoding { Bytes, Utf16Le, Utf16Be };

// The encoding that the byte-order mark at the start of `bytes` announces; Bytes when there is
// none.
TextEncoding DetectEncoding(std::string_view bytes);

// The byte-order mark of a UTF-16 encoding (empty for Bytes).
std::string_view ByteOrderMark(TextEncoding encoding);

struct DecodedText {
  std::string utf8;
  bool exact = true;       // false when an odd last byte had to be dropped
  bool wellFormed = true;  // false when a lone surrogate was kept
};

// UTF-16 units (without their byte-order mark) as UTF-8.
DecodedText DecodeUtf16(std::string_view bytes, TextEncoding encoding);

// Appends `utf8` as UTF-16 units; a byte that is not part of a UTF-8 sequence becomes U+FFFD.
void AppendUtf16(std::string_view utf8, TextEncoding encoding, std::string& out);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace zv
