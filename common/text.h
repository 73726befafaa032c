#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text rules every tool shares. All of them work on bytes: only the ASCII letters fold, and
// no code page is ever consulted.
namespace zv {

// Bytes 0..32 (blanks, tabs, line breaks, other control bytes) are trimmed and separate words.
constexpr bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string AsciiLowered(std::string_view text);
// Lower-cases the ASCII letters of `text` where it stands.
void AsciiLowerInPlace(std::string& text);
std::string AsciiUppered(std::string_view text);

// Eight bytes in a word with their ASCII letters upper-cased all at once: a byte below 0x80
// whose low seven bits lie in 'a'..'z' loses 0x20.
constexpr std::uint64_t AsciiUpperedWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low = word & (0x7F * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;      // top bit: low >= 'a'
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // top bit: low > 'z'
  const std::uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word - (lower >> 2);
}

// Without the leading and trailing blank bytes.
std::string_view Trimmed(std::string_view text);

// `path` with a backslash appended unless it already ends in one.
std::string WithTrailingBackslash(std::string_view path);

}  // namespace zv
