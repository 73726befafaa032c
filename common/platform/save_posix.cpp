// Saving a file's new content on POSIX: the contract is at the top of save.h. The signals, names,
// folders, lock, copies, backups, marks and the rewrite in place of a save have their own sources
// (save_*_posix.cpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "failure.h"
#include "platform/save.h"
#include "platform/save_backup_posix.h"
#include "platform/save_copy_posix.h"
#include "platform/save_folder_posix.h"
#include "platform/save_in_place_posix.h"
#include "platform/save_lock_posix.h"
#include "platform/save_names_posix.h"
#include "platform/save_signals_posix.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

// How the new content takes the target's place.
enum class Placement { Rename, InPlace };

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
  std::optional<Leftover> leftover;
  std::optional<std::string> leftoverBackup;  // where a user finds it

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
    for (;;) {
      path = OpenByLinkRules(asGiven,
                             [this](int in, const char* name) { return OpenTarget(in, name); });
      exists = path.file.Valid();
      if (!exists) {
        if (path.error == ENOENT && presence == Presence::Optional) break;
        Fail("cannot open", asGiven, path.error);
      }
      if (::fstat(path.file.Get(), &old) != 0) Fail("cannot open", asGiven, errno);
      if (!S_ISREG(old.st_mode)) RefuseNotRegular();
      locked = LockForTheRun(path.file.Get(), asGiven);
      if (StillNamed()) break;
      BeforeReopen(asGiven);
    }
    OpenFolder();
    if (!exists) return;
    // What another program wrote before the lock was taken is part of what is read.
    if (::fstat(path.file.Get(), &old) != 0) Fail("cannot open", asGiven, errno);
    RemoveOwnNewContent();
    FindLeftover();
  }

  // The target's folder for flushes and its flags. One the caller may not read is not flushed;
  // any other failure to open it ends the run.
  void OpenFolder() {
    folder.Reset(Retried(
        [&] { return ::openat(path.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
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
    const int file = Retried([&] { return ::openat(in, name, O_RDWR | kFlags); });
    writable = file >= 0;
    if (file >= 0 || !(IsPermissionError(errno) || errno == ETXTBSY)) return file;
    writeError = errno;
    return Retried([&] { return ::openat(in, name, O_RDONLY | kFlags); });
  }

  [[noreturn]] void RefuseNotRegular() const { throw NotARegularFile(asGiven); }

  // Whether the target's name still names the open file (or, for a new one, nothing).
  bool StillNamed() const {
    struct stat now {};
    if (::fstatat(path.folder.Get(), path.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return !exists && errno == ENOENT;
    }
    return exists && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
  }

  // The new content of a run on this file that was killed just before its rename: only a run
  // that holds the lock names a file so, so with the lock held it is a leftover. It may belong
  // to the file's owner (it had the owner's at the commit) rather than to the run that made it.
  void RemoveOwnNewContent() const {
    if (!locked) return;
    const std::string name = NewContentName(path.name);
    struct stat entry {};
    if (::fstatat(path.folder.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsTrusted(entry, old)) {
      Retried([&] { return ::unlinkat(path.folder.Get(), name.c_str(), 0); });
    }
  }

  void FindLeftover() {
    leftover = FindLeftoverBackup(Place());
    if (leftover) leftoverBackup = leftover->shown;
  }

  BackupPlace Place() const {
    return {path.folder.Get(), folder.Get(), path.name, path.shownFolder, path.file.Get(), old};
  }

  // ---- The new content

  // The new content goes to a file in the target's folder; where the folder takes no new file,
  // to one in the temporary folder, to be written into the target in place.
  void MakeContent() {
    if (content.Valid()) return;
    if (!exists || !IsAppendOnly(folder.Get())) {
      NewFile made =
          CreateIn(path.folder.Get(), path.name, PreferredContentName(), NewContentMode());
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

  // A file that is created gets the mode its folder gives a new file (the umask, or a default
  // ACL); a file that is replaced gets the old one's at the commit, and until then none other.
  mode_t NewContentMode() const { return exists ? 0600 : 0666; }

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
    if (MustWriteInPlace()) placement = Placement::InPlace;
    if (placement == Placement::Rename && CommitByRename()) return;
    CommitInPlace();
  }

  // Whether a rename would not keep the file what it is: one with other names, or one whose
  // owner, attributes or mode the new file cannot get (see CarryOver). The new content made where
  // the folder took no new file is written in place anyway.
  bool MustWriteInPlace() const {
    return placement == Placement::InPlace || (exists && (old.st_nlink > 1 || !CarryOver()));
  }

  // Owner and group first (a change of them drops setuid, setgid and file capabilities), then the
  // extended attributes and the inode's flags and project, then the mode, all after the last
  // write (which drops setuid and setgid too); false when the new file did not get them all. A file
  // system that keeps no owners or modes (FAT) refuses to set them, and its new file has what the
  // old one has all the same.
  bool CarryOver() const {
    const int file = content.Get();
    const bool owned = ::fchown(file, old.st_uid, old.st_gid) == 0 || errno == ENOSYS ||
                       errno == EPERM || errno == EOPNOTSUPP;
    if (!owned || !CopyExtendedAttributes(path.file.Get(), file) ||
        !CopyInodeFlags(path.file.Get(), file)) {
      return false;
    }
    ::fchmod(file, old.st_mode & 07777);
    struct stat now {};
    return ::fstat(file, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
  }

  void FailIfChangedMeanwhile() const {
    if (exists) FailIfChanged(path.file.Get(), old, asGiven);
  }

  // False when the rename cannot keep the file what it is, so it is to be written in place.
  bool CommitByRename() {
    if (Retried([&] { return ::fsync(content.Get()); }) != 0) Fail("cannot write", asGiven, errno);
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
    if (Retried([&] { return ::renameat(in, contentName.c_str(), in, path.name.c_str()); }) != 0) {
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

  void CommitInPlace() {
    if (!writable) Fail("cannot write", asGiven, writeError);
    RewriteInPlace({asGiven, Place(), leftover, content.Get(), contentSize, Buffer()});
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
