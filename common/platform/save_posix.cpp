// Saving a file's new content on POSIX: the contract is at the top of save.h.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "byte_buffer.h"
#include "failure.h"
#include "lock_wait.h"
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
constexpr std::string_view kNewContentSuffix = ".zv-new";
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

// The start of the names of a file's backups in the temporary folder.
std::string BackupPrefixInTemporaryFolder(const struct stat& file) {
  return "zarvex-old-" + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + "-";
}

std::string UnpredictableLetters(std::size_t count);

// A name that no other user can foresee, so none can put an entry in its place beforehand.
std::string BackupNameInTemporaryFolder(const struct stat& file, std::string_view name) {
  return NameAfter(BackupPrefixInTemporaryFolder(file) + UnpredictableLetters(12) + "-", name, "");
}

// The name the new content has in the target's folder for the moment before it is renamed over
// the target, while the target is locked: a run killed then leaves it for the next run to remove.
std::string NewContentName(std::string_view name) {
  return NameAfter(".", name, kNewContentSuffix);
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

// ".NAME.XXXXXX" with random letters, or ".zv-XXXXXX" where that would be too long.
std::string TemporaryName(std::string_view name) {
  std::string pattern(kShortTemporaryName);
  if (1 + name.size() + 7 <= kLongestName) pattern.assign(1, '.').append(name).append(".XXXXXX");
  std::uint64_t bits = RandomBits();
  for (std::size_t at = pattern.size() - 6; at < pattern.size(); ++at, bits >>= 6)
    pattern[at] = kNameLetters[bits & 63];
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

// The buffer of copies that the system cannot make by itself (across file systems, say); it is
// taken before a rewrite in place begins, so that no copy of it needs memory.
class CopyBuffer {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  CopyBuffer() : data_(new char[kSize]) {}
  char* Get() const { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
};

// Copies `size` bytes of `from` at `fromOffset` to `to` at `toOffset`, inside the system where it
// can, else through `buffer`. `copied` tells how many arrived; false (errno set) when a read or
// write fails, or `from` ends early (errno 0).
bool CopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
               std::uint64_t size, std::uint64_t& copied, const CopyBuffer& buffer) {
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
  while (copied < size) {
    const ssize_t got = ::pread(from, buffer.Get(), NextChunk(size - copied, CopyBuffer::kSize),
                                static_cast<off_t>(fromOffset + copied));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    if (!WriteAllAt(to, buffer.Get(), static_cast<std::size_t>(got), toOffset + copied)) {
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Makes `to` hold exactly what `from` holds, flushed; false (errno set, 0 when `from` ended
// early) when it cannot.
bool CopyWhole(int from, int to, const CopyBuffer& buffer) {
  struct stat source {};
  if (::fstat(from, &source) != 0) return false;
  const auto size = static_cast<std::uint64_t>(source.st_size);
  std::uint64_t copied = 0;
  return CopyRange(from, 0, to, 0, size, copied, buffer) &&
         ::ftruncate(to, static_cast<off_t>(size)) == 0 && ::fsync(to) == 0;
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

// Flushes the entries of a folder open for reading; a file system that keeps no such thing passes.
bool SyncFolder(int folder) {
  return ::fsync(folder) == 0 || errno == EINVAL;
}

// The name of a temporary file's `attempt`th try: `preferred` first when there is one, else
// ".NAME.XXXXXX" after `nameFor`.
std::string TryName(int attempt, std::string_view preferred, std::string_view nameFor) {
  return attempt == 0 && !preferred.empty() ? std::string(preferred) : TemporaryName(nameFor);
}

// A new empty file in `folder`: one without a name (O_TMPFILE) where the system makes them, else
// one named `preferred` or after `nameFor` and recorded for removal on an ending signal. Its name
// is empty when it has none. An invalid descriptor, with errno set, when none can be made.
struct NewFile {
  Descriptor file;
  std::string name;
};

NewFile CreateIn(int folder, std::string_view nameFor, std::string_view preferred = {}) {
#if defined(O_TMPFILE)
  const int nameless = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) return {Descriptor(nameless), {}};
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return {};
#endif
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const SignalsHeld held;
    std::string name = TryName(attempt, preferred, nameFor);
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

// Gives the nameless file `file` the name `name` in `folder`, never in place of an entry already
// there (EEXIST).
bool LinkNameless(int file, int folder, const std::string& name) {
  if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the nameless file `file` a temporary name in `folder`, `preferred` where it is free;
// empty (errno set) when it cannot.
std::string NameIn(int folder, int file, std::string_view nameFor,
                   std::string_view preferred = {}) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const SignalsHeld held;
    std::string name = TryName(attempt, preferred, nameFor);
    if (LinkNameless(file, folder, name)) {
      NamedTemporaries::Add(folder, name);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Gives the named file `from` the name `to` in `folder`, never in place of an entry already there
// (EEXIST); where the file system cannot promise that, after a last look that `to` is free.
bool RenameToFreeName(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat entry {};
  if (::fstatat(folder, to.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

void RemoveName(int folder, std::string& name) {
  if (name.empty()) return;
  ::unlinkat(folder, name.c_str(), 0);
  NamedTemporaries::Remove(folder, name);
  name.clear();
}

// How the new content takes the target's place.
enum class Placement { Rename, InPlace };

// A copy of the old content kept while the target is written in place. It goes with the run
// unless kept: from the first write into the target on, only a finished write or a finished
// restore removes it.
class Backup {
 public:
  Backup() = default;
  Backup(Backup&&) = default;
  Backup& operator=(Backup&&) = delete;
  Backup(const Backup&) = delete;
  ~Backup() {
    if (file.Valid() && !kept_) ::unlinkat(folder.Get(), name.c_str(), 0);
  }

  void Keep() { kept_ = true; }
  // Removes the backup and flushes its folder; false (errno set) when that fails.
  bool Remove() {
    kept_ = true;
    return ::unlinkat(folder.Get(), name.c_str(), 0) == 0 && SyncFolder(folder.Get());
  }

  Descriptor file;
  Descriptor folder;  // open for reading, to be flushed
  std::string name;
  std::string shown;  // as a user would find it

 private:
  bool kept_ = false;
};

// Whether an entry is one that this caller made: a regular file of the caller's with no other
// name. Nothing else is trusted as a backup or a temporary file of the tools.
bool IsCallersOwn(const struct stat& entry) {
  return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid() && entry.st_nlink == 1;
}

// The name of a backup of `file` in `folder` (the temporary folder) that the caller made.
std::optional<std::string> FindOwnBackupIn(int folder, const struct stat& file) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return {};
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listed), ::closedir);
  if (!entries) {
    ::close(listed);
    return {};
  }
  const std::string prefix = BackupPrefixInTemporaryFolder(file);
  while (const dirent* entry = ::readdir(entries.get())) {
    struct stat info {};
    if (std::string_view(entry->d_name).starts_with(prefix) &&
        ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && IsCallersOwn(info)) {
      return entry->d_name;
    }
  }
  return {};
}

// Whether `backup` in `folder` holds byte for byte what the open file `file` holds.
bool HoldsSame(int folder, const std::string& backup, int file) {
  const Descriptor copy(
      ::openat(folder, backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat copyInfo {
  }, fileInfo{};
  if (!copy.Valid() || ::fstat(copy.Get(), &copyInfo) != 0 || !IsCallersOwn(copyInfo) ||
      ::fstat(file, &fileInfo) != 0 || copyInfo.st_size != fileInfo.st_size) {
    return false;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  const std::unique_ptr<char[]> mine(new char[kPiece]), theirs(new char[kPiece]);
  for (off_t at = 0; at < fileInfo.st_size;) {
    const ssize_t got = ::pread(file, mine.get(), kPiece, at);
    if (got <= 0 || ::pread(copy.Get(), theirs.get(), static_cast<std::size_t>(got), at) != got ||
        std::memcmp(mine.get(), theirs.get(), static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

// Waits `pause`; a signal that ends the run ends the wait too.
void Pause(std::chrono::milliseconds pause) {
  struct timespec span {};
  span.tv_sec = static_cast<time_t>(pause.count() / 1000);
  span.tv_nsec = static_cast<long>(pause.count() % 1000) * 1000000L;
  ::nanosleep(&span, nullptr);
}

}  // namespace

struct EditedFile::State {
  std::string asGiven;
  OpenedPath path;
  Descriptor folder;   // the target's folder open for reading (flushes, flags), when it can be
  struct stat old {};  // the target as it was read, once locked
  bool exists = false;
  bool writable = false;
  bool locked = false;
  int writeError = 0;  // why the target could not be opened for writing
  std::optional<std::string> leftoverBackup;
  Descriptor leftoverFolder;  // the folder that holds it
  std::string leftoverName;   // its name there

  Descriptor content;
  std::string contentName;  // the content's name in the target's folder, while it has one
  std::uint64_t contentSize = 0;
  Placement placement = Placement::Rename;
  std::optional<CopyBuffer> copyBuffer;

  ~State() { RemoveName(path.folder.Get(), contentName); }

  const CopyBuffer& Buffer() {
    if (!copyBuffer) copyBuffer.emplace();
    return *copyBuffer;
  }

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
    OpenFolder();
    if (!exists) return;
    // What another program wrote before the lock was taken is part of what is read.
    if (::fstat(path.file.Get(), &old) != 0) Fail("cannot open", asGiven, errno);
    RemoveOwnNewContent();
    FindLeftoverBackup();
  }

  // The target's folder for flushes and its flags. One the caller may not read is not flushed;
  // any other failure to open it ends the run.
  void OpenFolder() {
    folder.Reset(::openat(path.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid() && errno != EACCES) Fail("cannot open the folder of", asGiven, errno);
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

  // Takes the lock without waiting where it is free; where another program holds it, waits for
  // it a bounded time, saying so (see LockWait). A file system without locks runs without.
  void Lock() {
    const char* setting = std::getenv("ZARVEX_LOCK_WAIT");
    LockWait wait(asGiven, setting != nullptr ? setting : "");
    while (::flock(path.file.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        Pause(wait.Refused());
        continue;
      }
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) return;
      Fail("cannot lock", asGiven, errno);
    }
    locked = true;
  }

  // Whether the target's name still names the open file (or, for a new one, nothing).
  bool StillNamed() const {
    struct stat now {};
    if (::fstatat(path.folder.Get(), path.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return !exists && errno == ENOENT;
    }
    return exists && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  }

  // The new content of a run on this file that was killed just before its rename: only a run
  // that holds the lock names a file so, so with the lock held it is a leftover.
  void RemoveOwnNewContent() const {
    if (!locked) return;
    const std::string name = NewContentName(path.name);
    struct stat entry {};
    if (::fstatat(path.folder.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsCallersOwn(entry)) {
      ::unlinkat(path.folder.Get(), name.c_str(), 0);
    }
  }

  // A backup of this caller's beside the file, or in the temporary folder. One that holds what
  // the file holds is of no more use, and goes.
  void FindLeftoverBackup() {
    struct stat entry {};
    const std::string beside = BackupName(path.name);
    if (::fstatat(path.folder.Get(), beside.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsCallersOwn(entry)) {
      leftoverFolder.Reset(::dup(path.folder.Get()));
      leftoverName = beside;
      leftoverBackup = path.shownFolder + beside;
    } else {
      const TemporaryFolder temporary = TemporaryFolder::Get();
      Descriptor in(::open(temporary.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!in.Valid()) return;
      std::optional<std::string> found = FindOwnBackupIn(in.Get(), old);
      if (!found) return;
      leftoverFolder = std::move(in);
      leftoverName = *found;
      leftoverBackup = temporary.path + "/" + *found;
    }
    if (leftoverFolder.Valid() && HoldsSame(leftoverFolder.Get(), leftoverName, path.file.Get()) &&
        ::unlinkat(leftoverFolder.Get(), leftoverName.c_str(), 0) == 0) {
      leftoverBackup.reset();
      leftoverName.clear();
    }
  }

  // ---- The new content

  // The new content goes to a file in the target's folder; where the folder takes no new file,
  // to one in the temporary folder, to be written into the target in place.
  void MakeContent() {
    if (content.Valid()) return;
    if (!exists || !IsAppendOnly(folder.Get())) {
      NewFile made = CreateIn(path.folder.Get(), path.name, PreferredContentName());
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

  // The name for the new content in the target's folder that the next run can know for a
  // leftover: only while the target is locked.
  std::string PreferredContentName() const {
    return exists && locked ? NewContentName(path.name) : std::string();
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
  // too); false when the new file did not get them all. A file system that keeps no owners or
  // modes (FAT) refuses to set them, and its new file has what the old one has all the same.
  bool CarryOver() const {
    const int file = content.Get();
    const bool owned = ::fchown(file, old.st_uid, old.st_gid) == 0 || errno == ENOSYS ||
                       errno == EPERM || errno == EOPNOTSUPP;
    if (!owned || !CopyExtendedAttributes(path.file.Get(), file)) return false;
    ::fchmod(file, old.st_mode & 07777);
    struct stat now {};
    return ::fstat(file, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
  }

  // Fails when another program changed the target since it was read: one that writes without a
  // lock, say. What it wrote stays.
  void FailIfChangedMeanwhile() const {
    if (!exists) return;
    struct stat now {};
    if (::fstat(path.file.Get(), &now) != 0) Fail("cannot read", asGiven, errno);
    if (now.st_size != old.st_size || now.st_mtim.tv_sec != old.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != old.st_mtim.tv_nsec || now.st_ctim.tv_sec != old.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != old.st_ctim.tv_nsec) {
      throw Failure("'" + asGiven +
                    "' was changed by another program during the run; it is left as that "
                    "program made it");
    }
  }

  // False when the rename cannot keep the file what it is, so it is to be written in place.
  bool CommitByRename() {
    // A file system without modes (FAT through FUSE, say) has no permissions to set.
    if (!exists && ::fchmod(content.Get(), NewFileMode()) != 0 && errno != ENOSYS &&
        errno != EOPNOTSUPP) {
      Fail("cannot set the permissions of", asGiven, errno);
    }
    if (::fsync(content.Get()) != 0) Fail("cannot write", asGiven, errno);
    if (!exists) return CommitAsNewFile();
    const int in = path.folder.Get();
    if (contentName.empty()) {
      contentName = NameIn(in, content.Get(), path.name, PreferredContentName());
    }
    if (contentName.empty()) return FallBackInPlace("cannot replace", errno);
    if (!StillNamed()) {
      RemoveName(in, contentName);
      throw Failure("'" + asGiven +
                    "' was replaced by another program during the run; it is left as that "
                    "program made it");
    }
    FailIfChangedMeanwhile();
    if (::renameat(in, contentName.c_str(), in, path.name.c_str()) != 0) {
      const int error = errno;
      RemoveName(in, contentName);
      return FallBackInPlace("cannot replace", error);
    }
    NamedTemporaries::Remove(in, contentName);
    contentName.clear();
    FlushFolder();
    return true;
  }

  // A file that did not exist gets its name only where nothing has taken it meanwhile (another
  // run that made it, say).
  bool CommitAsNewFile() {
    const int in = path.folder.Get();
    const bool named = contentName.empty() ? LinkNameless(content.Get(), in, path.name)
                                           : RenameToFreeName(in, contentName, path.name);
    if (!named && errno == EEXIST) {
      throw Failure("'" + asGiven +
                    "' was made by another program during the run; it is left as that program "
                    "made it");
    }
    if (!named) Fail("cannot create", asGiven, errno);
    if (!contentName.empty()) NamedTemporaries::Remove(in, contentName);
    contentName.clear();
    FlushFolder();
    return true;
  }

  void FlushFolder() const {
    if (folder.Valid() && !SyncFolder(folder.Get())) {
      Fail("cannot flush the folder of", asGiven, errno);
    }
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

  // Everything that can fail for want of memory or descriptors comes before the backup is made,
  // and everything until the first write into the target removes it again.
  void WriteInPlace() {
    const CopyBuffer& buffer = Buffer();
    const WriteDropped dropped(path.file.Get(), old);
    Backup backup = MakeBackup();
    if (!CopyWhole(path.file.Get(), backup.file.Get(), buffer) ||
        !SyncFolder(backup.folder.Get())) {
      Fail("cannot keep a copy of", asGiven, errno != 0 ? errno : EIO);
    }
    FailIfChangedMeanwhile();
    FailUnlessCuttable();
    backup.Keep();
    if (!CopyWhole(content.Get(), path.file.Get(), buffer)) {
      const int error = errno != 0 ? errno : EIO;
      if (!CopyWhole(backup.file.Get(), path.file.Get(), buffer)) {
        throw Failure("cannot write '" + asGiven + "': " + std::strerror(error) +
                      "; its old content is kept in '" + backup.shown + "'");
      }
      dropped.GiveBack(path.file.Get());
      backup.Remove();
      Fail("cannot write", asGiven, error);
    }
    dropped.GiveBack(path.file.Get());
    ::fsync(path.file.Get());
    if (!backup.Remove()) {
      Fail("the new content is in place, but cannot remove the copy of the old content of", asGiven,
           errno);
    }
  }

  // A file system that cannot cut a file (some FUSE ones) says so before its first byte changes.
  void FailUnlessCuttable() const {
    if (contentSize >= static_cast<std::uint64_t>(old.st_size)) return;
    if (::ftruncate(path.file.Get(), old.st_size) != 0) Fail("cannot write", asGiven, errno);
  }

  // Beside the target where its folder takes it, else in the temporary folder. A backup of the
  // caller's already there is never replaced; an entry of another kind or of another user there
  // is left alone and the backup goes to the temporary folder.
  Backup MakeBackup() const {
    if (folder.Valid() && !IsAppendOnly(folder.Get())) {
      Backup backup;
      backup.folder.Reset(::dup(folder.Get()));
      if (!backup.folder.Valid()) Fail("cannot keep a copy of", asGiven, errno);
      backup.name = BackupName(path.name);
      backup.shown = path.shownFolder + backup.name;
      backup.file.Reset(::openat(backup.folder.Get(), backup.name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (backup.file.Valid()) return backup;
      if (errno == EEXIST && leftoverName == backup.name) RefuseOverBackup(backup.shown);
      if (errno != EEXIST && !IsPermissionError(errno)) {
        Fail("cannot keep a copy of", asGiven, errno);
      }
    }
    if (leftoverBackup) RefuseOverBackup(*leftoverBackup);
    return MakeBackupInTemporaryFolder();
  }

  Backup MakeBackupInTemporaryFolder() const {
    const TemporaryFolder temporary = TemporaryFolder::Get();
    Backup backup;
    backup.folder.Reset(::open(temporary.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!backup.folder.Valid()) temporary.Fail(errno);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
      backup.name = BackupNameInTemporaryFolder(old, path.name);
      backup.shown = temporary.path + "/" + backup.name;
      backup.file.Reset(::openat(backup.folder.Get(), backup.name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (backup.file.Valid()) return backup;
      if (errno != EEXIST) break;
    }
    temporary.Fail(errno);
  }

  [[noreturn]] void RefuseOverBackup(const std::string& shown) const {
    throw Failure("'" + asGiven + "' is not rewritten in place while '" + shown +
                  "' holds its content from before an earlier rewrite that did not finish: if '" +
                  asGiven + "' is torn, copy that back (cp '" + shown + "' '" + asGiven +
                  "'); then remove '" + shown + "'");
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
  if (!CopyRange(s.path.file.Get(), 0, s.content.Get(), s.contentSize, size, copied, s.Buffer())) {
    if (errno == 0) throw Failure("'" + s.asGiven + "' changed while it was read");
    Fail("cannot write", s.asGiven, errno);
  }
  s.contentSize += size;
}

void EditedFile::Commit() {
  state_->Commit();
}

}  // namespace zv::platform
