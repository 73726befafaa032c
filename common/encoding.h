#pragma once

#include <string>
#include <string_view>

// The encodings of text files. A file that starts with a byte-order mark is in the encoding it
// announces; a file without one is UTF-16 when its bytes say so unmistakably (LooksLikeBareUtf16),
// UTF-8 when it is valid UTF-8 and holds at least one non-ASCII character, else 8-bit text of
// the platform (the ANSI or the OEM code page on Windows, plain bytes on POSIX). UTF-16 text is
// handled in memory as UTF-8; the conversion is exact both ways for every sequence of 16-bit
// units: a lone surrogate is kept as its own three-byte sequence, as WTF-8 does.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv {

enum class TextEncoding {
  Ansi,       // 8-bit text of the ANSI code page (on POSIX, plain bytes)
  Oem,        // 8-bit text of the OEM code page, in which cmd writes files
  MultiByte,  // 8-bit text of an ANSI code page of two-byte characters, held in memory as UTF-8
  Utf8,
  Utf8Bom,
  Utf16Le,
  Utf16Be,
  Utf16LeBare,  // UTF-16 without a byte-order mark
  Utf16BeBare,
};

// Whether text of this encoding is kept in memory as the file's own bytes (after the mark).
constexpr bool StoredAsBytes(TextEncoding encoding) {
  return encoding == TextEncoding::Ansi || encoding == TextEncoding::Oem ||
         encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom;
}

constexpr bool IsUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
         encoding == TextEncoding::Utf16LeBare || encoding == TextEncoding::Utf16BeBare;
}

// The encoding that the byte-order mark at the start of `bytes` announces; Ansi when there is
// none.
TextEncoding EncodingByMark(std::string_view bytes);

// How many bytes at the start of a file tell its encoding.
inline constexpr std::size_t kEncodingSample = 4096;

// UTF-16 without a mark, when the first bytes of a file of `size` bytes say so unmistakably, as
// UTF-16 text made by cmd /u does: an even size, two NULs or more in them, every NUL on one side of
// the 16-bit units (the high byte of each unit, which is that side's NUL for ASCII), no unit that
// is NUL as a whole, and at least half of the units below U+0100. 8-bit text holds no NUL; binary
// data has NULs on both sides.
std::optional<TextEncoding> LooksLikeBareUtf16(std::string_view start, std::uint64_t size);

// The encoding that the start of a file of `size` bytes announces: its mark, or UTF-16 without a
// mark; Ansi otherwise.
TextEncoding EncodingByStart(std::string_view start, std::uint64_t size);

// The byte-order mark of an encoding (empty for Ansi and Utf8).
std::string_view ByteOrderMark(TextEncoding encoding);

constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}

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
