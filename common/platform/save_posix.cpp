// Saving a file's new content on POSIX.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "failure.h"
#include "platform/files.h"
#include "platform/save.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void RefuseForeignStickyLink(const std::string& link, std::string_view asGiven);

// Follows symlinks from `path` to the entry that a write must replace (which need not exist).
std::string ResolveLinks(std::string path, std::string_view asGiven) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    RefuseForeignStickyLink(path, asGiven);
    std::string target(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) Fail("cannot follow the link", asGiven, errno);
    target.resize(static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : FolderOf(path) + '/' + target;
  }
  Fail("cannot follow the link", asGiven, ELOOP);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Temporary files that an interrupted run must not leave behind: removed by the handler of SIGINT,
// SIGTERM and SIGHUP, which then ends the run as the signal would have.
class TemporaryFiles {
 public:
  static void Add(const std::string& path) {
    InstallHandler();
    for (auto& slot : slots_) {
      if (slot[0] == '\0' && path.size() < slot.size()) {
        std::memcpy(slot.data(), path.c_str(), path.size() + 1);
        return;
      }
    }
  }
  static void Remove(const std::string& path) {
    for (auto& slot : slots_) {
      if (path == slot.data()) slot[0] = '\0';
    }
  }

 private:
  static void InstallHandler() {
    static const bool installed = [] {
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
      return true;
    }();
    (void)installed;
  }
  static void OnSignal(int signal) {
    for (auto& slot : slots_) {
      if (slot[0] != '\0') ::unlink(slot.data());
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  static inline std::array<std::array<char, 4096>, 4> slots_{};
};

// While it lives, SIGINT, SIGTERM and SIGHUP wait: a write in place runs to its end.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// A new file in `folder` (named after `name`), registered for removal on a signal: a signal that
// comes meanwhile waits until it is registered.
struct Temporary {
  int fd = -1;
  std::string path;
  int error = 0;  // why it could not be created
};

Temporary CreateTemporary(const std::string& folder, const std::string& name) {
  const SignalsHeld held;
  std::string pattern = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {-1, {}, errno};
  TemporaryFiles::Add(pattern);
  return {fd, pattern, 0};
}

std::string TemporaryFolder() {
  const char* setting = std::getenv("TMPDIR");
  return setting != nullptr && *setting != '\0' ? setting : "/tmp";
}

void SyncFolderOf(const std::string& path) {
  const Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) ::fsync(folder.Get());
}

// Copies every extended attribute of `from` (POSIX ACLs included) to the open file `to`.
bool CopyExtendedAttributes(const std::string& from, int to) {
  const ssize_t listSize = ::listxattr(from.c_str(), nullptr, 0);
  if (listSize < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(listSize), '\0');
  const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
  if (listed < 0) return false;
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the new file what the old one was: owner and group first (so that setuid and setgid bits
// set after them stay), then the mode, then the extended attributes. False when something of it
// cannot be carried over.
bool CarryOver(const struct stat& old, const std::string& target, int file) {
  if (::fchown(file, old.st_uid, old.st_gid) != 0) return false;
  if (::fchmod(file, old.st_mode & 07777) != 0) return false;
  return CopyExtendedAttributes(target, file);
}

// Copies all of `from` (open, read from its start) over the open file `to`, which is cut to that
// size and flushed.
bool CopyOver(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return false;
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  off_t size = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.get(), 1 << 20);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote = ::write(to, buffer.get() + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return false;
      put += wrote;
    }
    size += got;
  }
  return ::ftruncate(to, size) == 0 && ::fsync(to) == 0;
}

// How the new content takes the target's place: a rename of the new file over it (the normal
// way), or a write into the target itself where a rename would not keep what the file was.
enum class Placement { Rename, InPlace };

// A target reached through a symlink in a sticky folder that others may write to is followed only
// when the link belongs to the folder's owner or to the caller, as the kernel's protected_symlinks
// rule has it: else a link planted by another user could redirect the write.
void RefuseForeignStickyLink(const std::string& link, std::string_view asGiven) {
  struct stat linkInfo {};
  struct stat folderInfo {};
  if (::lstat(link.c_str(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode)) return;
  if (::stat(FolderOf(link).c_str(), &folderInfo) != 0) return;
  const bool sharedSticky =
      (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
  if (sharedSticky && linkInfo.st_uid != folderInfo.st_uid && linkInfo.st_uid != ::geteuid()) {
    throw Failure("'" + std::string(asGiven) +
                  "' is a link that another user made in a shared folder; it is not followed");
  }
}

}  // namespace

struct FileReplacement::State {
  std::string asGiven;
  std::string target;
  std::string temporary;
  Descriptor file;
  Placement placement = Placement::Rename;
  bool committed = false;

  ~State() {
    file.Reset();
    if (!temporary.empty() && !committed) ::unlink(temporary.c_str());
    TemporaryFiles::Remove(temporary);
  }

  // The new content goes to a temporary file beside the target; where that cannot keep the
  // target what it was, to one in the temporary folder, to be written into the target at Commit.
  void Prepare(const struct stat* old) {
    const std::string name = target.substr(target.rfind('/') + 1);
    auto [fd, path, error] = CreateTemporary(FolderOf(target), name);
    if (fd >= 0) {
      file.Reset(fd);
      temporary = path;
      if (old == nullptr) {
        if (::fchmod(fd, NewFileMode()) != 0) Fail("cannot set the permissions of", asGiven, errno);
        return;
      }
      if (old->st_nlink == 1 && CarryOver(*old, target, fd)) return;
      Discard();
    } else if (old == nullptr || (error != EACCES && error != EPERM)) {
      Fail("cannot create a file in the folder of", asGiven, error);
    }
    PrepareInPlace();
  }

  void PrepareInPlace() {
    placement = Placement::InPlace;
    auto [fd, path, error] = CreateTemporary(TemporaryFolder(), "zarvex-new");
    if (fd < 0) Fail("cannot create a temporary file for", asGiven, error);
    file.Reset(fd);
    temporary = path;
  }

  void Discard() {
    file.Reset();
    ::unlink(temporary.c_str());
    TemporaryFiles::Remove(temporary);
    temporary.clear();
  }

  void CommitByRename() {
    if (::fsync(file.Get()) != 0) Fail("cannot write", asGiven, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      // A mount point (a bind-mounted file, say) cannot be renamed over: write into it instead.
      if (errno != EBUSY && errno != EXDEV) Fail("cannot replace", asGiven, errno);
      CommitInPlace();
      return;
    }
    committed = true;
    if (::close(file.Release()) != 0) Fail("cannot write", asGiven, errno);
    SyncFolderOf(target);
  }

  // The old content is kept in a backup until the new one is in the target and flushed; a
  // failure on the way puts the old content back.
  void CommitInPlace() {
    const SignalsHeld held;
    const Descriptor into(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (into.Get() < 0) Fail("cannot write", asGiven, errno);
    auto [backupFd, backupPath, backupError] = CreateTemporary(TemporaryFolder(), "zarvex-old");
    if (backupFd < 0) Fail("cannot keep a copy of", asGiven, backupError);
    const Descriptor backup(backupFd);
    if (!CopyOver(into.Get(), backup.Get())) {
      ::unlink(backupPath.c_str());
      Fail("cannot keep a copy of", asGiven, errno);
    }
    if (!CopyOver(file.Get(), into.Get())) {
      const int error = errno;
      if (!CopyOver(backup.Get(), into.Get())) {
        throw Failure("cannot write '" + asGiven + "': " + std::strerror(error) +
                      "; its old content is kept in '" + backupPath + "'");
      }
      ::unlink(backupPath.c_str());
      TemporaryFiles::Remove(backupPath);
      Fail("cannot write", asGiven, error);
    }
    ::unlink(backupPath.c_str());
    TemporaryFiles::Remove(backupPath);
    committed = true;
    ::unlink(temporary.c_str());
  }
};

FileReplacement::FileReplacement(std::string_view target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.asGiven = target;
  s.target = ResolveLinks(NativePath(target), target);
  struct stat old {};
  const bool exists = ::stat(s.target.c_str(), &old) == 0;
  if (exists) RefuseUnlessRegularFile(s.target);
  s.Prepare(exists ? &old : nullptr);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(state_->file.Get(), data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("cannot write", state_->asGiven, errno);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// copy_file_range copies inside the kernel; where the file systems cannot, the bytes go through
// memory instead.
void FileReplacement::CopyFrom(std::string_view source, std::uint64_t size) {
  const Descriptor in(::open(NativePath(source).c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) Fail("cannot open", source, errno);
  constexpr std::size_t kMostAtOnce = 1 << 30;
  for (std::uint64_t left = size; left > 0;) {
    const ssize_t copied = ::copy_file_range(in.Get(), nullptr, state_->file.Get(), nullptr,
                                             NextChunk(left, kMostAtOnce), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && left == size &&
        (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF)) {
      CopyByReading(source, size, *this);
      return;
    }
    if (copied < 0) Fail("cannot write", state_->asGiven, errno);
    if (copied == 0) throw Failure("'" + std::string(source) + "' changed while it was read");
    left -= static_cast<std::uint64_t>(copied);
  }
}

void FileReplacement::Commit() {
  State& s = *state_;
  if (s.placement == Placement::Rename) {
    s.CommitByRename();
  } else {
    s.CommitInPlace();
  }
}

}  // namespace zv::platform
