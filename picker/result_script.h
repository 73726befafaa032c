#pragma once

#include <string>
#include <string_view>

namespace zv::picker {

// The name without its extension: cut at the last dot, unless a backslash or a colon comes after
// it (or there is no dot).
std::string_view StripExtension(std::string_view name);

// The line of SetROM.bat that sets ROMPICKED to `value`, CR LF included. A value that holds one of
// & | < > ^ % is quoted whole, set "ROMPICKED=value", with each % doubled, so that cmd gives the
// variable exactly the value and runs nothing in it; any other keeps the plain form
// set ROMPICKED=value that callers have always read.
std::string ResultLine(std::string_view value);

}  // namespace zv::picker
