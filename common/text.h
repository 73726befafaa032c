#pragma once

#include <cstddef>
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

// Without the leading and trailing blank bytes.
std::string_view Trimmed(std::string_view text);

// `path` with a backslash appended unless it already ends in one.
std::string WithTrailingBackslash(std::string_view path);

}  // namespace zv
