// Saving a file's new content on POSIX: the contract is at the top of save.h.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/save.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

// ---- Signals

// The signals whose default action ends the run and that a program can catch.
constexpr std::array kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF};

// While it lives, the ending signals wait: what it guards runs to its end.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals)
      sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() {
    if (!kept_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // The signals wait for the rest of the run: a failure is reported before one can end it.
  void KeepHeld() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
};

// A temporary file's folder and name, or a free place for one (folder -1).
struct NamedSlot {
  int folder = -1;
  std::array<char, 256> name{};
};

// Temporary files with a name in a folder, which an ending signal removes before the run ends
// as the signal would have ended it. Signals the caller ignores stay ignored. They are added and
// removed while the ending signals are held, so the handler never finds a slot half written.
class NamedTemporaries {
 public:
  static void Listen() {
    static const bool listening = [] {
      ::signal(SIGXFSZ, SIG_IGN);  // a file size limit is then an error of the write (EFBIG)
      for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
      }
      return true;
    }();
    (void)listening;
  }
  static void Add(int folder, const std::string& name) {
    for (NamedSlot& slot : slots_) {
      if (slot.folder < 0 && name.size() < slot.name.size()) {
        std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
        slot.folder = folder;
        return;
      }
    }
  }
  static void Remove(int folder, const std::string& name) {
    for (NamedSlot& slot : slots_) {
      if (slot.folder == folder && name == slot.name.data()) slot.folder = -1;
    }
  }

 private:
  static void OnSignal(int signal) {
    for (const NamedSlot& slot : slots_) {
      if (slot.folder >= 0) ::unlinkat(slot.folder, slot.name.data(), 0);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }

  static inline std::array<NamedSlot, 4> slots_{};
};

// ---- Names

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kBackupSuffix = ".zv-old";
constexpr std::string_view kShortTemporaryName = ".zv-XXXXXX";
constexpr int kNameTries = 64;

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

std::string BackupName(std::string_view name) {
  return NameAfter(".", name, kBackupSuffix);
}

std::string BackupNameInTemporaryFolder(const struct stat& file, std::string_view name) {
  return NameAfter(
      "zarvex-old-" + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + "-", name,
      "");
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

// ".NAME.XXXXXX" with random letters, or ".zv-XXXXXX" where that would be too long.
std::string TemporaryName(std::string_view name) {
  std::string pattern(kShortTemporaryName);
  if (1 + name.size() + 7 <= kLongestName) pattern.assign(1, '.').append(name).append(".XXXXXX");
  std::uint64_t bits = RandomBits();
  for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at, bits >>= 6)
    pattern[at] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[bits & 63];
  return pattern;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// ---- Reading and writing at offsets

bool WriteAllAt(int file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(file, data, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

// Copies `size` bytes of `from` at `fromOffset` to `to` at `toOffset`, inside the system where it
// can. `copied` tells how many arrived; false (errno set) when a read or write fails, or `from`
// ends early (errno 0).
bool CopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
               std::uint64_t size, std::uint64_t& copied) {
  constexpr std::size_t kMostAtOnce = 1 << 30;
  copied = 0;
  auto in = static_cast<off_t>(fromOffset);
  auto out = static_cast<off_t>(toOffset);
  while (copied < size) {
    const ssize_t got =
        ::copy_file_range(from, &in, to, &out, NextChunk(size - copied, kMostAtOnce), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && copied == 0 &&
        (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF)) {
      break;
    }
    if (got < 0) return false;
    if (got == 0) {
      errno = 0;
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  if (copied == size) return true;
  const std::unique_ptr<char[]> buffer(new char[1 << 20]);
  while (copied < size) {
    const ssize_t got = ::pread(from, buffer.get(), NextChunk(size - copied, 1 << 20),
                                static_cast<off_t>(fromOffset + copied));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    if (!WriteAllAt(to, buffer.get(), static_cast<std::size_t>(got), toOffset + copied)) {
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Makes `to` hold exactly what `from` holds, flushed. `changed` tells whether a byte of `to`
// was written.
bool CopyWhole(int from, int to, bool& changed) {
  struct stat source {};
  if (::fstat(from, &source) != 0) return false;
  const auto size = static_cast<std::uint64_t>(source.st_size);
  std::uint64_t copied = 0;
  const bool whole = CopyRange(from, 0, to, 0, size, copied);
  changed = copied > 0;
  if (!whole) return false;
  changed = true;
  return ::ftruncate(to, static_cast<off_t>(size)) == 0 && ::fsync(to) == 0;
}

// ---- Extended attributes

std::set<std::string> AttributeNames(int file) {
  const ssize_t size = ::flistxattr(file, nullptr, 0);
  if (size <= 0) return {};
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(file, names.data(), names.size());
  std::set<std::string> result;
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const std::size_t end = names.find('\0', at);
    result.insert(names.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

// Gives `to` exactly the extended attributes of `from` (POSIX ACLs and file capabilities
// included): those `to` got from its folder but `from` lacks go.
bool CopyExtendedAttributes(int from, int to) {
  if (::flistxattr(from, nullptr, 0) < 0) return errno == ENOTSUP;
  const std::set<std::string> names = AttributeNames(from);
  for (const std::string& name : AttributeNames(to)) {
    if (names.count(name) == 0 && ::fremovexattr(to, name.c_str()) != 0) return false;
  }
  for (const std::string& name : names) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0 ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

// What a write into a file takes from it: the setuid and setgid bits (written by a process
// without CAP_FSETID) and its file capabilities. A write in place gives them back.
class WriteDropped {
 public:
  WriteDropped(int file, const struct stat& info) : mode_(info.st_mode & 07777) {
    const ssize_t size = ::fgetxattr(file, kCapability, nullptr, 0);
    if (size < 0) return;
    capability_.emplace(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(file, kCapability, capability_->data(), capability_->size());
    if (got < 0) capability_.reset();
  }

  void GiveBack(int file) const {
    if (capability_) {
      ::fsetxattr(file, kCapability, capability_->data(), capability_->size(), 0);
    }
    ::fchmod(file, mode_);
  }

 private:
  static constexpr const char* kCapability = "security.capability";
  mode_t mode_;
  std::optional<std::string> capability_;
};

// ---- Folders

// The temporary folder: TMPDIR, else /tmp.
struct TemporaryFolder {
  std::string path;
  bool fromEnvironment = false;

  static TemporaryFolder Get() {
    const char* setting = std::getenv("TMPDIR");
    if (setting != nullptr && *setting != '\0') return {setting, true};
    return {"/tmp", false};
  }

  [[noreturn]] void Fail(int error) const {
    const std::string where = fromEnvironment ? "TMPDIR '" + path + "'" : "'" + path + "'";
    throw Failure("cannot create a temporary file in the temporary folder " + where + ": " +
                  std::strerror(error));
  }
};

bool IsAppendOnly([[maybe_unused]] int folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  return folder >= 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & FS_APPEND_FL) != 0;
#else
  return false;
#endif
}

// Flushes a folder's entries; a folder that cannot be flushed (not open for reading, or a file
// system that keeps no such thing) passes.
bool SyncFolder(int folder) {
  return folder < 0 || ::fsync(folder) == 0 || errno == EINVAL;
}

// A new empty file in `folder`: one without a name (O_TMPFILE) where the system makes them, else
// one named after `nameFor` and recorded for removal on an ending signal. Its name is empty when
// it has none. An invalid descriptor, with errno set, when none can be made.
struct NewFile {
  Descriptor file;
  std::string name;
};

NewFile CreateIn(int folder, std::string_view nameFor) {
#if defined(O_TMPFILE)
  const int nameless = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) return {Descriptor(nameless), {}};
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return {};
#endif
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const SignalsHeld held;
    std::string name = TemporaryName(nameFor);
    const int file =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) {
      NamedTemporaries::Add(folder, name);
      return {Descriptor(file), std::move(name)};
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// Gives the nameless file `file` a temporary name in `folder`; empty (errno set) when it cannot.
std::string NameIn(int folder, int file, std::string_view nameFor) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const SignalsHeld held;
    std::string name = TemporaryName(nameFor);
    int linked = ::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH);
    if (linked != 0 && errno != EEXIST) {
      const std::string self = "/proc/self/fd/" + std::to_string(file);
      linked = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked == 0) {
      NamedTemporaries::Add(folder, name);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

void RemoveName(int folder, std::string& name) {
  if (name.empty()) return;
  ::unlinkat(folder, name.c_str(), 0);
  NamedTemporaries::Remove(folder, name);
  name.clear();
}

// How the new content takes the target's place.
enum class Placement { Rename, InPlace };

// A copy of the old content kept while the target is written in place.
struct Backup {
  Descriptor file;
  Descriptor folder;  // open for reading, to be flushed
  std::string name;
  std::string shown;  // as a user would find it
};

}  // namespace

struct EditedFile::State {
  std::string asGiven;
  OpenedPath path;
  Descriptor folder;  // the target's folder open for reading (flushes, flags), when it can be
  struct stat old {};
  bool exists = false;
  bool writable = false;
  int writeError = 0;  // why the target could not be opened for writing
  std::optional<std::string> leftoverBackup;

  Descriptor content;
  std::string contentName;  // the content's name in the target's folder, while it has one
  std::uint64_t contentSize = 0;
  Placement placement = Placement::Rename;

  ~State() { RemoveName(path.folder.Get(), contentName); }

  // ---- Opening

  void Open(Presence presence) {
    for (int attempt = 0;; ++attempt) {
      path = OpenByLinkRules(asGiven,
                             [this](int in, const char* name) { return OpenTarget(in, name); });
      exists = path.file.Valid();
      if (!exists) {
        if (path.error == ENOENT && presence == Presence::Optional) break;
        Fail("cannot open", asGiven, path.error);
      }
      if (::fstat(path.file.Get(), &old) != 0) Fail("cannot open", asGiven, errno);
      if (!S_ISREG(old.st_mode)) RefuseNotRegular();
      Lock();
      if (StillNamed()) break;
      if (attempt == kNameTries) Fail("cannot open", asGiven, EAGAIN);
    }
    folder.Reset(::openat(path.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FindLeftoverBackup();
  }

  // The target itself: refused unless it is a regular file (a device or a FIFO is never opened);
  // for writing where it can be, else for reading. A link is left to the walk (ELOOP).
  int OpenTarget(int in, const char* name) {
    struct stat entry {};
    if (::fstatat(in, name, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(entry.st_mode)) {
        errno = ELOOP;
        return -1;
      }
      if (!S_ISREG(entry.st_mode)) RefuseNotRegular();
    }
    constexpr int kFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int file = ::openat(in, name, O_RDWR | kFlags);
    writable = file >= 0;
    if (file >= 0 || !(IsPermissionError(errno) || errno == ETXTBSY)) return file;
    writeError = errno;
    return ::openat(in, name, O_RDONLY | kFlags);
  }

  [[noreturn]] void RefuseNotRegular() const { throw NotARegularFile(asGiven); }

  // Waits for another run that holds the lock. A file system without locks runs without.
  void Lock() const {
    while (::flock(path.file.Get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) return;
      Fail("cannot lock", asGiven, errno);
    }
  }

  // Whether the target's name still names the open file (or, for a new one, nothing).
  bool StillNamed() const {
    struct stat now {};
    if (::fstatat(path.folder.Get(), path.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return !exists && errno == ENOENT;
    }
    return exists && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  }

  // A backup of this caller's beside the file, or in the temporary folder.
  void FindLeftoverBackup() {
    if (!exists) return;
    struct stat entry {};
    const std::string beside = BackupName(path.name);
    if (::fstatat(path.folder.Get(), beside.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid()) {
      leftoverBackup = path.shownFolder + beside;
      return;
    }
    const std::string inTemporary =
        TemporaryFolder::Get().path + "/" + BackupNameInTemporaryFolder(old, path.name);
    if (::lstat(inTemporary.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) &&
        entry.st_uid == ::geteuid()) {
      leftoverBackup = inTemporary;
    }
  }

  // ---- The new content

  // The new content goes to a file in the target's folder; where the folder takes no new file,
  // to one in the temporary folder, to be written into the target in place.
  void MakeContent() {
    if (content.Valid()) return;
    if (!exists || !IsAppendOnly(folder.Get())) {
      NewFile made = CreateIn(path.folder.Get(), path.name);
      if (made.file.Valid()) {
        content = std::move(made.file);
        contentName = std::move(made.name);
        return;
      }
      if (!exists || !writable || !IsPermissionError(errno)) {
        Fail("cannot create a file in the folder of", asGiven, errno);
      }
    }
    placement = Placement::InPlace;
    content = MakeInTemporaryFolder();
  }

  static Descriptor MakeInTemporaryFolder() {
    const TemporaryFolder temporary = TemporaryFolder::Get();
    const Descriptor folder(::open(temporary.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) temporary.Fail(errno);
    NewFile made = CreateIn(folder.Get(), "zarvex-new");
    if (!made.file.Valid()) temporary.Fail(errno);
    RemoveName(folder.Get(), made.name);  // the open file is all that is needed
    return std::move(made.file);
  }

  // ---- Committing

  void Commit() {
    MakeContent();
    if (placement == Placement::Rename && exists && (old.st_nlink > 1 || !CarryOver())) {
      placement = Placement::InPlace;
    }
    if (placement == Placement::Rename && CommitByRename()) return;
    CommitInPlace();
  }

  // Owner and group first (a change of them drops setuid, setgid and file capabilities), then the
  // extended attributes, then the mode, all after the last write (which drops setuid and setgid
  // too); false when the new file did not get them all.
  bool CarryOver() const {
    const int file = content.Get();
    if (::fchown(file, old.st_uid, old.st_gid) != 0) return false;
    if (!CopyExtendedAttributes(path.file.Get(), file)) return false;
    if (::fchmod(file, old.st_mode & 07777) != 0) return false;
    struct stat now {};
    return ::fstat(file, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
  }

  // False when the rename cannot keep the file what it is, so it is to be written in place.
  bool CommitByRename() {
    if (!exists && ::fchmod(content.Get(), NewFileMode()) != 0) {
      Fail("cannot set the permissions of", asGiven, errno);
    }
    if (::fsync(content.Get()) != 0) Fail("cannot write", asGiven, errno);
    const int in = path.folder.Get();
    if (contentName.empty()) contentName = NameIn(in, content.Get(), path.name);
    if (contentName.empty()) return FallBackInPlace("cannot replace", errno);
    if (exists && !StillNamed()) {
      RemoveName(in, contentName);
      throw Failure("'" + asGiven +
                    "' was replaced by another program during the run; it is left as that "
                    "program made it");
    }
    if (::renameat(in, contentName.c_str(), in, path.name.c_str()) != 0) {
      const int error = errno;
      RemoveName(in, contentName);
      return FallBackInPlace("cannot replace", error);
    }
    NamedTemporaries::Remove(in, contentName);
    contentName.clear();
    if (!SyncFolder(folder.Get())) Fail("cannot flush the folder of", asGiven, errno);
    return true;
  }

  // A rename refused by the folder, or over a mount point (a bind-mounted file, say), leaves the
  // target to be written in place when it can be.
  bool FallBackInPlace(std::string_view what, int error) const {
    const bool inPlaceMayWork = IsPermissionError(error) || error == EBUSY || error == EXDEV;
    if (!exists || !writable || !inPlaceMayWork) Fail(what, asGiven, error);
    return false;
  }

  // The old content is kept in a backup, flushed, until the new one is in the target and
  // flushed; a failure on the way puts the old content back.
  void CommitInPlace() {
    if (!writable) Fail("cannot write", asGiven, writeError);
    SignalsHeld held;
    try {
      WriteInPlace();
    } catch (...) {
      held.KeepHeld();
      throw;
    }
  }

  void WriteInPlace() {
    Backup backup = MakeBackup();
    bool changed = false;
    if (!CopyWhole(path.file.Get(), backup.file.Get(), changed) ||
        !SyncFolder(backup.folder.Get())) {
      const int error = errno;
      ::unlinkat(backup.folder.Get(), backup.name.c_str(), 0);
      Fail("cannot keep a copy of", asGiven, error);
    }
    const WriteDropped dropped(path.file.Get(), old);
    if (!CopyWhole(content.Get(), path.file.Get(), changed)) {
      const int error = errno != 0 ? errno : EIO;
      if (changed && !CopyWhole(backup.file.Get(), path.file.Get(), changed)) {
        throw Failure("cannot write '" + asGiven + "': " + std::strerror(error) +
                      "; its old content is kept in '" + backup.shown + "'");
      }
      if (changed) dropped.GiveBack(path.file.Get());
      ::unlinkat(backup.folder.Get(), backup.name.c_str(), 0);
      SyncFolder(backup.folder.Get());
      Fail("cannot write", asGiven, error);
    }
    dropped.GiveBack(path.file.Get());
    ::fsync(path.file.Get());
    ::unlinkat(backup.folder.Get(), backup.name.c_str(), 0);
    SyncFolder(backup.folder.Get());
  }

  // Beside the target where its folder takes it, else in the temporary folder. A backup already
  // there is never replaced.
  Backup MakeBackup() const {
    Backup backup;
    if (!IsAppendOnly(folder.Get())) {
      backup.name = BackupName(path.name);
      backup.shown = path.shownFolder + backup.name;
      backup.file.Reset(::openat(path.folder.Get(), backup.name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (backup.file.Valid()) {
        backup.folder.Reset(::dup(folder.Get()));
        return backup;
      }
      if (errno == EEXIST) RefuseOverBackup(backup.shown);
      if (!IsPermissionError(errno)) Fail("cannot keep a copy of", asGiven, errno);
    }
    const TemporaryFolder temporary = TemporaryFolder::Get();
    backup.folder.Reset(::open(temporary.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!backup.folder.Valid()) temporary.Fail(errno);
    backup.name = BackupNameInTemporaryFolder(old, path.name);
    backup.shown = temporary.path + "/" + backup.name;
    backup.file.Reset(::openat(backup.folder.Get(), backup.name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (backup.file.Valid()) return backup;
    if (errno == EEXIST) RefuseOverBackup(backup.shown);
    temporary.Fail(errno);
  }

  [[noreturn]] void RefuseOverBackup(const std::string& shown) const {
    throw Failure("'" + asGiven + "' is not rewritten: '" + shown +
                  "' holds its content from before an earlier rewrite that did not finish; put "
                  "it back or remove it first");
  }
};

EditedFile::EditedFile(std::string_view path, Presence presence)
    : state_(std::make_unique<State>()) {
  NamedTemporaries::Listen();
  state_->asGiven = path;
  state_->Open(presence);
}

EditedFile::~EditedFile() = default;

const std::optional<std::string>& EditedFile::LeftoverBackup() const {
  return state_->leftoverBackup;
}

std::uint64_t EditedFile::OldSize() const {
  return state_->exists ? static_cast<std::uint64_t>(state_->old.st_size) : 0;
}

std::size_t EditedFile::ReadOld(std::uint64_t offset, char* data, std::size_t size) {
  if (!state_->exists) return 0;
  for (;;) {
    const ssize_t got = ::pread(state_->path.file.Get(), data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail("cannot read", state_->asGiven, errno);
  }
}

void EditedFile::Write(const char* data, std::size_t size) {
  State& s = *state_;
  s.MakeContent();
  if (!WriteAllAt(s.content.Get(), data, size, s.contentSize)) {
    Fail("cannot write", s.asGiven, errno);
  }
  s.contentSize += size;
}

void EditedFile::WriteOldStart(std::uint64_t size) {
  State& s = *state_;
  s.MakeContent();
  std::uint64_t copied = 0;
  if (!CopyRange(s.path.file.Get(), 0, s.content.Get(), s.contentSize, size, copied)) {
    if (errno == 0) throw Failure("'" + s.asGiven + "' changed while it was read");
    Fail("cannot write", s.asGiven, errno);
  }
  s.contentSize += size;
}

void EditedFile::Commit() {
  state_->Commit();
}

}  // namespace zv::platform
