#pragma once

#include <string>
#include <string_view>

// The encodings of text files. A file that starts with a byte-order mark is in the encoding it
// announces; a file without one is UTF-8 when it is valid UTF-8 and holds at least one non-ASCII
// character, else 8-bit text of the platform (Bytes: the ANSI code page on Windows, plain bytes on
// POSIX). UTF-16 text is handled in memory as UTF-8; the conversion is exact both ways for every
// sequence of 16-bit units: a lone surrogate is kept as its own three-byte sequence, as WTF-8
// does.
namespace zv {

enum class TextEncoding { Bytes, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Whether text of this encoding is kept in memory as the file's own bytes (after the mark).
constexpr bool StoredAsBytes(TextEncoding encoding) {
  return encoding == TextEncoding::Bytes || encoding == TextEncoding::Utf8 ||
         encoding == TextEncoding::Utf8Bom;
}

// The encoding that the byte-order mark at the start of `bytes` announces; Bytes when there is
// none.
TextEncoding EncodingByMark(std::string_view bytes);

// The encoding of text without a mark: Utf8 for valid UTF-8 with a non-ASCII character in it.
TextEncoding EncodingWithoutMark(std::string_view text);

// The byte-order mark of an encoding (empty for Bytes and Utf8).
std::string_view ByteOrderMark(TextEncoding encoding);

// Whether every byte of `text` is ASCII.
bool IsAscii(std::string_view text);

struct DecodedText {
  std::string utf8;
  bool exact = true;       // false when an odd last byte had to be dropped
  bool wellFormed = true;  // false when a lone surrogate was kept
};

// UTF-16 units (without their byte-order mark) as UTF-8.
DecodedText DecodeUtf16(std::string_view bytes, TextEncoding encoding);

// Appends `utf8` as UTF-16 units; a byte that is not part of a UTF-8 sequence becomes U+FFFD.
void AppendUtf16(std::string_view utf8, TextEncoding encoding, std::string& out);

// Whether `bytes` are well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace zv
