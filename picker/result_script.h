#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::picker {

// The name without its extension: cut at the last dot, unless a backslash or a colon comes after
// it (or there is no dot).
std::string_view StripExtension(std::string_view name);

// The line of SetROM.bat that sets ROMPICKED to `value`, CR LF included, such that cmd (delayed
// expansion off) gives the variable exactly the value and runs nothing in it.
//
// A value free of & | < > ^ % keeps the plain form set ROMPICKED=value that callers have always
// read. Any other is quoted whole, set "ROMPICKED=value": cmd takes the text between the first
// and the last quote. Each % is doubled, since cmd expands % before anything else, even between
// quotes; and each " of the value flips cmd's quoting, so where a " has left the rest outside
// quotes, each of & | < > ^ ( ) there is escaped with ^.
//
// Throws zv::Failure, naming the value and the reason, when no line can do that: a value that
// holds a line break, a carriage return, a NUL or the character 1A (which cmd reads as the end of
// a line or drops), or /? (which makes SET show its help rather than set anything). A line longer
// than cmd reads whole is refused the same way, once it is in the code page cmd reads it in
// (WholeForCmd).
std::string ResultLine(std::string_view value);

// The most characters cmd reads of a line of a batch file: it cuts a longer line and runs what
// follows the cut as a command of its own.
inline constexpr std::size_t kLongestBatchLine = 8191;

// `line`, the ResultLine for `value` in the code page cmd reads it in, as it is. Throws
// zv::Failure, naming the value, when cmd would cut it: more than kLongestBatchLine bytes before
// its CR LF (a character of two bytes counts twice, so no line of a two-byte code page passes that
// cmd could cut).
std::string WholeForCmd(std::string line, std::string_view value);

}  // namespace zv::picker
