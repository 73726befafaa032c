#pragma once

// What the names a save gives its own files take from chance and from hashing, the same on every
// system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Random bits for the names of temporary files, from one generator per process seeded once.
// They need to differ from those of other runs, not to be unpredictable: a taken name is tried
// again.
std::uint64_t RandomNameBits();

// One of the 64 letters of random names ("a"-"z", "A"-"Z", "0"-"9", "-" and "_"), chosen by the
// lowest six bits of `bits`.
char NameLetter(std::uint64_t bits);

// The lowest `digits` hexadecimal digits of `value`, lower case, zeros in front.
std::string HexDigits(std::uint64_t value, std::size_t digits);

// FNV-1a of a name in UTF-8: it keeps apart long names that are cut to the same start.
std::uint32_t NameHash(std::string_view name);

}  // namespace zv
