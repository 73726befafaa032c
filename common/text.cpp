#include "text.h"

#include <algorithm>

namespace zv {

std::string AsciiLowered(std::string_view text) {
  std::string result(text);
  AsciiLowerInPlace(result);
  return result;
}

void AsciiLowerInPlace(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
}

std::string AsciiUppered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
  return result;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlankByte(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

}  // namespace zv
