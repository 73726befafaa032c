#include "platform/save_names_posix.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/random_source.h"
#include "random_names.h"

namespace zv::platform {
namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kBackupSuffix = ".zv-old";
constexpr std::string_view kNewContentSuffix = ".zv-new";
constexpr std::string_view kShortTemporaryName = ".zv-XXXXXX";

// `prefix`, `name` and `suffix`; where that is longer than a name may be, the name is cut (never
// inside a UTF-8 sequence) and a hash of the whole name keeps apart names that share their start.
std::string NameAfter(std::string_view prefix, std::string_view name, std::string_view suffix) {
  if (prefix.size() + name.size() + suffix.size() <= kLongestName) {
    return std::string(prefix).append(name).append(suffix);
  }
  std::size_t kept = kLongestName - prefix.size() - suffix.size() - 9;
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  return std::string(prefix)
      .append(name.substr(0, kept))
      .append(1, '~')
      .append(HexDigits(NameHash(name), 8))
      .append(suffix);
}

}  // namespace

std::string BackupName(std::string_view name) {
  return NameAfter(".", name, kBackupSuffix);
}

std::string BackupNameAfter(std::string_view prefix, std::string_view name) {
  return NameAfter(prefix, name, "");
}

// From the names' own generator where the system's source does not answer.
std::string UnpredictableLetters(std::size_t count) {
  std::string letters(count, 'a');
  std::array<unsigned char, 64> bytes{};
  const std::size_t wanted = std::min(count, bytes.size());
  if (!SystemRandomBytes(bytes.data(), wanted)) {
    for (std::size_t at = 0; at < wanted; ++at)
      bytes[at] = static_cast<unsigned char>(RandomNameBits());
  }
  for (std::size_t at = 0; at < wanted; ++at)
    letters[at] = NameLetter(bytes[at]);
  return letters;
}

std::string NewContentName(std::string_view name) {
  return NameAfter(".", name, kNewContentSuffix);
}

std::string TemporaryName(std::string_view name) {
  std::string pattern(kShortTemporaryName);
  if (1 + name.size() + 7 <= kLongestName) pattern.assign(1, '.').append(name).append(".XXXXXX");
  std::uint64_t bits = RandomNameBits();
  for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at, bits >>= 6)
    pattern[at] = NameLetter(bits);
  return pattern;
}

}  // namespace zv::platform
