/*
 * Ties a target to its backup through extended attributes. The target carries a mark holding a
 * token and the backup's absolute path, and the backup carries a claim holding the same token. The
 * file also names backups in /var/tmp. A marked backup name carries the token, and an unmarked one
 * carries the target's device, inode and birth.
 */
#include "platform/save_marks_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#endif

#include <cerrno>
#include <cstdint>

#include "platform/save_copy_posix.h"
#include "platform/save_names_posix.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

constexpr const char* kMarkAttribute = "user.zarvex.backup";
constexpr const char* kClaimAttribute = "user.zarvex.backup-of";
constexpr std::string_view kPersistentFolder = "/var/tmp";
constexpr std::string_view kBackupPrefix = "zarvex-old-";
constexpr std::size_t kTokenLetters = 16;

bool IsUnsupported(int error) {
  // These codes mean the file system keeps no extended attributes.
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool OnVolatileFileSystem(int file) {
#if defined(__linux__)
  struct statfs info {};
  if (Retried([&] { return ::fstatfs(file, &info); }) != 0) return false;
  const auto type = static_cast<std::uint64_t>(info.f_type);
  // A tmpfs or ramfs loses its content on reboot.
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
#else
  (void)file;
  return false;
#endif
}

// The birth of a file: its birth time where the system keeps one, else its inode's generation
// (which tells apart files that take the same inode in turn), else 0.
std::uint64_t BirthOf(int file) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx info {};
  if (::statx(file, "", AT_EMPTY_PATH, STATX_BTIME, &info) == 0 &&
      (info.stx_mask & STATX_BTIME) != 0) {
    // The birth time is counted in nanoseconds: for example, 2 s and 5 ns give 2000000005.
    return static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
  }
#endif
#if defined(__linux__) && defined(FS_IOC_GETVERSION)
  int generation = 0;
  if (::ioctl(file, FS_IOC_GETVERSION, &generation) == 0) {
    // The cast through uint32 keeps a negative generation from sign-extending.
    return static_cast<std::uint32_t>(generation);
  }
#endif
  return 0;
}

}  // namespace

MarkReading ReadMark(int file) {
  MarkReading reading;
  const std::optional<std::string> value = AttributeOf(file, kMarkAttribute);
  if (!value) {
    // An absent attribute is no mark; only the unsupported codes make `supported` false.
    reading.supported = !IsUnsupported(errno);
    return reading;
  }
  const std::size_t space = value->find(' ');
  // The value must be "TOKEN /PATH", with a non-empty token, then one space, then a path starting
  // with '/'. For example, "ab /var/tmp/x" gives token "ab" and backup "/var/tmp/x".
  if (space == std::string::npos || space == 0 || space + 1 == value->size() ||
      (*value)[space + 1] != '/') {
    return reading;  // no mark of this program's
  }
  reading.mark = Mark{value->substr(0, space), value->substr(space + 1)};
  return reading;
}

bool SetMark(int file, const Mark& mark) {
  const std::string value = mark.token + " " + mark.backup;
  return Retried([&] {
           // The fsync makes the mark durable before the caller goes on.
           return ::fsetxattr(file, kMarkAttribute, value.data(), value.size(), 0);
         }) == 0 &&
         Retried([&] { return ::fsync(file); }) == 0;
}

void RemoveMark(int file) {
  // The result is not checked; a file without the mark stays as it is.
  Retried([&] { return ::fremovexattr(file, kMarkAttribute); });
}

std::string NewToken() {
  return UnpredictableLetters(kTokenLetters);
}

bool SetClaim(int file, const std::string& token) {
  return Retried([&] {
           return ::fsetxattr(file, kClaimAttribute, token.data(), token.size(), 0);
         }) == 0;
}

bool HoldsClaim(int file, std::string_view path, std::string_view token) {
  // An empty token never holds a claim.
  if (token.empty()) return false;
  const std::optional<std::string> claim = AttributeOf(file, kClaimAttribute);
  // Where a claim attribute exists, it alone decides.
  if (claim) return *claim == token;
  // Without the attribute, the path must lie directly in /var/tmp, with no further '/', and start
  // with the name MarkedBackupName gives for the token.
  const std::string named = std::string(kPersistentFolder) + "/" + MarkedBackupName(token, "");
  return path.starts_with(named) && path.find('/', named.size()) == std::string_view::npos;
}

bool HoldsAnyClaim(int file) {
  return AttributeOf(file, kClaimAttribute).has_value();
}

std::optional<std::string> PersistentFolderFor(int file) {
  const Descriptor folder(Retried([&] {
    return ::open(std::string(kPersistentFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }));
  if (!folder.Valid()) return std::nullopt;
  // A volatile /var/tmp is refused for a file on lasting storage, since the backup would not
  // outlive a reboot that the target outlives.
  if (OnVolatileFileSystem(folder.Get()) && !OnVolatileFileSystem(file)) return std::nullopt;
  return std::string(kPersistentFolder);
}

std::string MarkedBackupName(std::string_view token, std::string_view name) {
  return BackupNameAfter(std::string(kBackupPrefix) + std::string(token) + "-", name);
}

std::string UnmarkedBackupName(int file, const struct stat& info) {
  // For example, device 2049, inode 131 and birth 0 give "zarvex-old-2049-131-0".
  return std::string(kBackupPrefix) + std::to_string(info.st_dev) + "-" +
         std::to_string(info.st_ino) + "-" + std::to_string(BirthOf(file));
}

}  // namespace zv::platform
