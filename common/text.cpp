#include "text.h"

#include <algorithm>

namespace zv {

std::string AsciiLowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
  return result;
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

bool Contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

namespace {

// Bytes in rough order of how often they come in settings files and lists, the most common
// first; a byte that is not listed counts as rarer than all of them. A letter is looked for in
// both its cases, so the punctuation that settings hold now and then comes after the letters.
constexpr std::string_view kCommonBytes = " ETAOINSRHLDCU0123456789=MFPGWYB.,-VKXJQZ_/\\:";

}  // namespace

std::size_t LeastCommonByteAt(std::string_view uppered) {
  const auto commonness = [](char byte) {
    const std::size_t rank = kCommonBytes.find(byte);
    return rank == std::string_view::npos ? 0 : kCommonBytes.size() - rank;
  };
  std::size_t least = 0;
  for (std::size_t at = 1; at < uppered.size(); ++at) {
    if (commonness(uppered[at]) < commonness(uppered[least])) least = at;
  }
  return least;
}

}  // namespace zv
