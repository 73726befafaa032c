#include "platform/save_names_posix.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace zv::platform {
namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kBackupSuffix = ".zv-old";
constexpr std::string_view kNewContentSuffix = ".zv-new";
constexpr std::string_view kShortTemporaryName = ".zv-XXXXXX";

std::string HexDigits(std::uint64_t value, std::size_t digits) {
  std::string text(digits, '0');
  for (std::size_t at = digits; at-- > 0; value >>= 4)
    text[at] = "0123456789abcdef"[value & 15];
  return text;
}

// `prefix`, `name` and `suffix`; where that is longer than a name may be, the name is cut (never
// inside a UTF-8 sequence) and a hash of the whole name keeps apart names that share their start.
std::string NameAfter(std::string_view prefix, std::string_view name, std::string_view suffix) {
  if (prefix.size() + name.size() + suffix.size() <= kLongestName) {
    return std::string(prefix).append(name).append(suffix);
  }
  std::uint32_t hash = 2166136261u;
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::size_t kept = kLongestName - prefix.size() - suffix.size() - 9;
  while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  return std::string(prefix)
      .append(name.substr(0, kept))
      .append(1, '~')
      .append(HexDigits(hash, 8))
      .append(suffix);
}

// Random bits for the names of temporary files (splitmix64, seeded from the clock and the
// process). They need to differ, not to be unpredictable: a taken name is tried again.
std::uint64_t RandomBits() {
  static std::uint64_t state = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(::getpid()) << 48);
  }();
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
  return mixed ^ (mixed >> 31);
}

constexpr std::string_view kNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";

// Letters from the system's random source (the clock's where that fails).
std::string UnpredictableLetters(std::size_t count) {
  std::string letters(count, 'a');
  std::array<unsigned char, 64> bytes{};
  const std::size_t wanted = std::min(count, bytes.size());
  if (::getrandom(bytes.data(), wanted, 0) != static_cast<ssize_t>(wanted)) {
    for (std::size_t at = 0; at < wanted; ++at)
      bytes[at] = static_cast<unsigned char>(RandomBits());
  }
  for (std::size_t at = 0; at < wanted; ++at)
    letters[at] = kNameLetters[bytes[at] & 63];
  return letters;
}

}  // namespace

std::string BackupName(std::string_view name) {
  return NameAfter(".", name, kBackupSuffix);
}

std::string BackupPrefixInTemporaryFolder(const struct stat& file) {
  return "zarvex-old-" + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + "-";
}

std::string BackupNameInTemporaryFolder(const struct stat& file, std::string_view name) {
  return NameAfter(BackupPrefixInTemporaryFolder(file) + UnpredictableLetters(12) + "-", name, "");
}

std::string NewContentName(std::string_view name) {
  return NameAfter(".", name, kNewContentSuffix);
}

std::string TemporaryName(std::string_view name) {
  std::string pattern(kShortTemporaryName);
  if (1 + name.size() + 7 <= kLongestName) pattern.assign(1, '.').append(name).append(".XXXXXX");
  std::uint64_t bits = RandomBits();
  for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at, bits >>= 6)
    pattern[at] = kNameLetters[bits & 63];
  return pattern;
}

}  // namespace zv::platform
