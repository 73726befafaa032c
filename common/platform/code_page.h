#pragma once

// Code pages: the forms of text that files and the console hold, and case by the user's locale.

#include <optional>
#include <string>
#include <string_view>

#include "reading_lead.h"

namespace zv {
class CodePageCharacters;
}

namespace zv::platform {

// `text` upper-cased by the user's locale, byte for byte, so every position still matches the
// original: on Windows by the ANSI code page, on POSIX by the C library under the user's LC_CTYPE.
// The ASCII letters always fold, whatever the locale.
std::string LocaleUppered(std::string_view text);

// UTF-16 text upper-cased by the user's locale, unit for unit.
std::u16string LocaleUppered(std::u16string_view text);

// The program's text with the case of every letter folded as file names compare: two names that
// differ only in case fold to the same text, whatever the user's language (on Windows by the
// system's invariant upper-casing, on POSIX by Unicode's for names that are UTF-8). The ASCII
// letters fold to lower case, as AsciiLowered folds them.
std::string FileNameFolded(std::string_view text);

// The program's own text is UTF-8 on Windows (arguments, names of files, registry values, all
// converted from the wide system calls) and bytes as the system gives them on POSIX. An 8-bit
// file without a Unicode form is in the ANSI code page on Windows and plain bytes on POSIX.
//
// AnsiToText converts such a file's text to the program's (every byte has a form); TextToAnsi the
// other way, with nothing when a character has no exact form in the code page: never a '?' or a
// look-alike. On POSIX both keep the bytes as they are.
std::string AnsiToText(std::string_view ansi);
std::optional<std::string> TextToAnsi(std::string_view text);

// Which code page 8-bit text is read in: the ANSI one, the system's for files, or the OEM one, in
// which cmd writes files (dir /b > games.txt, echo name>> excluderoms.lst). On POSIX both are
// plain bytes.
enum class CodePage { Ansi, Oem };

// OemToText and TextToOem are AnsiToText and TextToAnsi for the OEM code page.
std::string OemToText(std::string_view oem);
std::optional<std::string> TextToOem(std::string_view text);

// What each byte value reads as in the OEM and in the ANSI code page (letters, their case, and
// letters of the alphabet of the system's language), by which 8-bit text is judged to be of one
// or the other (reading_lead.h). Nothing where the two code pages are one, where either has
// characters of two bytes, and on POSIX.
struct EightBitReadings {
  ByteKinds oem;
  ByteKinds ansi;
};
const EightBitReadings* ComparableReadings();

// The characters of the ANSI code page where they take one byte or two (932, 936, 949, 950): the
// second byte may look like an ASCII character, so 8-bit text is then matched by whole characters,
// decoded by DecodeExactly (code_page_text.h). Nothing where each takes one byte, and on POSIX.
CodePageCharacters* AnsiTwoByteCharacters();

// 8-bit text of `codePage` as the program's text, exactly: each character that comes back as the
// same bytes is decoded; every other byte (one that is no character of its own, such as a lone
// lead byte) becomes a lone surrogate (U+DC80 to U+DCFF, written as WTF-8), which
// EightBitFromTextExactly turns back into that byte. On POSIX the bytes as they are. Throws
// zv::Failure when the text holds a character that the code page has no exact form for.
std::string EightBitToTextExactly(std::string_view bytes, CodePage codePage);
std::string EightBitFromTextExactly(std::string_view text, CodePage codePage);

// The program's text as UTF-8: on POSIX the bytes when they are valid UTF-8, else nothing (a text
// that a Unicode file cannot hold); on Windows the text itself.
std::optional<std::string> TextToUtf8(std::string_view text);

// The program's text in the code page cmd reads a batch file in: the console's code page when
// the program has a console, else the OEM code page; nothing when a character has no exact form
// there. On POSIX the bytes as they are.
std::optional<std::string> TextToBatchCodePage(std::string_view text);

}  // namespace zv::platform
