#pragma once

// Code pages: the forms of text that files and the console hold, and case by the user's locale.

#include <optional>
#include <string>
#include <string_view>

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

// The program's text as UTF-8: on POSIX the bytes when they are valid UTF-8, else nothing (a text
// that a Unicode file cannot hold); on Windows the text itself.
std::optional<std::string> TextToUtf8(std::string_view text);

// The program's text in the code page cmd reads a batch file in: the console's code page when
// the program has a console, else the OEM code page; nothing when a character has no exact form
// there. On POSIX the bytes as they are.
std::optional<std::string> TextToBatchCodePage(std::string_view text);

}  // namespace zv::platform
