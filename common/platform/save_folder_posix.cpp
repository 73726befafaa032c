/*
 * Makes new files inside an open folder for the POSIX save and names them. It prefers a nameless
 * O_TMPFILE file. Where the system cannot make one, it creates the file exclusively under a
 * preferred name, then under fresh temporary names, and records each named file with
 * NamedTemporaries so it can be removed later. A nameless file gets its name later through linkat.
 * Renames never replace an existing entry. RemoveName undoes both the entry and its record.
 */
#include "platform/save_folder_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdio>

#include "platform/save_names_posix.h"
#include "platform/save_signals_posix.h"

namespace zv::platform {
namespace {

// The name of a temporary file's `attempt`th try: `preferred` first when there is one, else
// ".NAME.XXXXXX" after `nameFor`.
std::string TryName(int attempt, std::string_view preferred, std::string_view nameFor) {
  // Only the first try uses `preferred`; later tries, or an empty `preferred`, take a new
  // TemporaryName.
  return attempt == 0 && !preferred.empty() ? std::string(preferred) : TemporaryName(nameFor);
}

}  // namespace

bool IsAppendOnly([[maybe_unused]] int folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  // A negative descriptor answers false without asking; so does a system without FS_IOC_GETFLAGS.
  return folder >= 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & FS_APPEND_FL) != 0;
#else
  return false;
#endif
}

bool SyncFolder(int folder) {
  // EINVAL means the folder's file system keeps nothing to flush, so it counts as success.
  return Retried([&] { return ::fsync(folder); }) == 0 || errno == EINVAL;
}

NewFile CreateIn(int folder, std::string_view nameFor, std::string_view preferred, mode_t mode) {
#if defined(O_TMPFILE)
  const int nameless =
      Retried([&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
  if (nameless >= 0) return {Descriptor(nameless), {}};
  // These three errors say O_TMPFILE is not available here, so the named way follows. Any other
  // error returns an invalid descriptor with errno set.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return {};
#endif
  for (int attempt = 0; attempt < kNameOrOpenTries; ++attempt) {
    // Signals are held per try, so the entry is created and recorded under the same hold.
    const SignalsHeld held;
    std::string name = TryName(attempt, preferred, nameFor);
    const int file = Retried([&] {
      // O_EXCL and O_NOFOLLOW never open an existing entry and never follow a symlink under the
      // name.
      return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
    });
    if (file >= 0) {
      NamedTemporaries::Add(folder, name);
      return {Descriptor(file), std::move(name)};
    }
    // Only a taken name leads to another try. After kNameOrOpenTries taken names, errno is left at
    // EEXIST.
    if (errno != EEXIST) return {};
  }
  return {};
}

bool LinkNameless(int file, int folder, const std::string& name) {
  // AT_EMPTY_PATH links the descriptor itself. Where that fails for another reason than a taken
  // name, the /proc/self/fd link is followed instead.
  if (Retried([&] { return ::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH); }) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  return Retried([&] {
           return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
         }) == 0;
}

std::string NameIn(int folder, int file, std::string_view nameFor, std::string_view preferred) {
  for (int attempt = 0; attempt < kNameOrOpenTries; ++attempt) {
    const SignalsHeld held;
    std::string name = TryName(attempt, preferred, nameFor);
    if (LinkNameless(file, folder, name)) {
      NamedTemporaries::Add(folder, name);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  // Every try ended on a taken name.
  errno = EEXIST;
  return {};
}

bool RenameToFreeName(int folder, const std::string& from, const std::string& to) {
  if (Retried([&] {
        return ::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE);
      }) == 0) {
    return true;
  }
  // These errors mean RENAME_NOREPLACE is not supported; any other error, EEXIST among them, is
  // returned as it is.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat entry {};
  // Any answer but ENOENT, a found entry or a failed look, counts as taken.
  if (::fstatat(folder, to.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    errno = EEXIST;
    return false;
  }
  return Retried([&] { return ::renameat(folder, from.c_str(), folder, to.c_str()); }) == 0;
}

void RemoveName(int folder, std::string& name) {
  if (name.empty()) return;
  // The unlink result is not checked; the name is forgotten anyway, so a second call does nothing.
  Retried([&] { return ::unlinkat(folder, name.c_str(), 0); });
  NamedTemporaries::Remove(folder, name);
  name.clear();
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace zv::platform
