#pragma once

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
// a line or drops), or /? (which makes SET show its help rather than set anything).
std::string ResultLine(std::string_view value);

}  // namespace zv::picker
