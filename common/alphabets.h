#pragma once

#include <string_view>

namespace zv {

// The small letters beyond ASCII of the alphabet of `language` (an ISO 639 code, as "cs" or
// "lt"), in UTF-8; empty for a language not in the table. The table holds the languages of the
// system locales whose ANSI and OEM code pages are two different 8-bit ones (Windows): a byte of
// 8-bit text that reads as one of these letters in one code page and as a letter of another
// language in the other tells which of the two wrote it.
std::string_view AlphabetBeyondAscii(std::string_view language);

}  // namespace zv
