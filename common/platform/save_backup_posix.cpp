#include "platform/save_backup_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "failure.h"
#include "platform/save.h"
#include "platform/save_folder_posix.h"
#include "platform/save_marks_posix.h"
#include "platform/save_names_posix.h"
#include "platform/save_signals_posix.h"

namespace zv::platform {
namespace {

constexpr int kOpenToRead = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads up to `size` bytes at `at`, fewer only at the end of the file; -1 (errno set) on an error.
ssize_t ReadFullyAt(int file, char* data, std::size_t size, off_t at) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t piece = Retried(
        [&] { return ::pread(file, data + got, size - got, at + static_cast<off_t>(got)); });
    if (piece < 0) return -1;
    if (piece == 0) break;
    got += static_cast<std::size_t>(piece);
  }
  return static_cast<ssize_t>(got);
}

// Whether `backup` in `folder` holds byte for byte what the open file `file` holds.
bool HoldsSame(int folder, const std::string& backup, int file, const struct stat& target) {
  const Descriptor copy(Retried([&] { return ::openat(folder, backup.c_str(), kOpenToRead); }));
  struct stat copyInfo {};
  struct stat fileInfo {};
  if (!copy.Valid() || ::fstat(copy.Get(), &copyInfo) != 0 || !IsTrusted(copyInfo, target) ||
      ::fstat(file, &fileInfo) != 0 || copyInfo.st_size != fileInfo.st_size) {
    return false;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  const std::unique_ptr<char[]> mine(new char[kPiece]), theirs(new char[kPiece]);
  for (off_t at = 0; at < fileInfo.st_size;) {
    const ssize_t got = ReadFullyAt(file, mine.get(), kPiece, at);
    if (got <= 0 ||
        ReadFullyAt(copy.Get(), theirs.get(), static_cast<std::size_t>(got), at) != got ||
        std::memcmp(mine.get(), theirs.get(), static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

// The absolute path of an open folder, where the system tells it.
std::optional<std::string> AbsolutePathOf(int folder) {
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(self.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') {
    return std::nullopt;
  }
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// Whether `name` in `folder` is an entry that may be taken for a backup of `target` (IsTrusted).
// False with errno ENOENT when nothing has that name.
bool IsTrustedEntry(int folder, const std::string& name, const struct stat& target) {
  struct stat entry {};
  if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  errno = EPERM;
  return IsTrusted(entry, target);
}

bool SameEntry(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The backup that `mark` names, when it is one: a trusted file that holds the mark's claim (or
// that the caller may not read, and so cannot be led to by a mark to show it). Nothing otherwise,
// with `gone` set when no entry has its name.
std::optional<Leftover> MarkedBackup(const Mark& mark, const BackupPlace& place, bool& gone) {
  const std::size_t slash = mark.backup.find_last_of('/');
  Leftover found;
  found.name = mark.backup.substr(slash + 1);
  const std::string folder = slash == 0 ? "/" : mark.backup.substr(0, slash);
  found.folder.Reset(
      Retried([&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!found.folder.Valid() || found.name.empty()) return std::nullopt;
  if (!IsTrustedEntry(found.folder.Get(), found.name, place.target)) {
    gone = errno == ENOENT;
    return std::nullopt;
  }
  const Descriptor backup(
      Retried([&] { return ::openat(found.folder.Get(), found.name.c_str(), kOpenToRead); }));
  if (!backup.Valid() && errno != EACCES) return std::nullopt;
  if (backup.Valid() && !HoldsClaim(backup.Get(), mark.backup, mark.token)) return std::nullopt;
  found.shown = SameEntry(found.folder.Get(), place.folder)
                    ? std::string(place.shownFolder) + found.name
                    : mark.backup;
  return found;
}

// The backup named after the target's identity in the persistent folder, where the target's file
// system keeps no marks.
std::optional<Leftover> UnmarkedBackup(const BackupPlace& place) {
  const std::optional<std::string> persistent = PersistentFolderFor(place.file);
  if (!persistent) return std::nullopt;
  Leftover found;
  found.name = UnmarkedBackupName(place.file, place.target);
  found.folder.Reset(
      Retried([&] { return ::open(persistent->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!found.folder.Valid() || !IsTrustedEntry(found.folder.Get(), found.name, place.target)) {
    return std::nullopt;
  }
  found.shown = *persistent + "/" + found.name;
  return found;
}

// ".NAME.zv-old" beside the target. One that holds a claim belongs to a rewrite that marked its
// file, and this file bears no mark of it: it counts only when it holds what the file holds (its
// rewrite never began), and then goes.
std::optional<Leftover> BackupBeside(const BackupPlace& place, bool& claimed) {
  Leftover found;
  found.name = BackupName(place.name);
  if (!IsTrustedEntry(place.folder, found.name, place.target)) return std::nullopt;
  found.folder.Reset(Retried([&] { return ::fcntl(place.folder, F_DUPFD_CLOEXEC, 0); }));
  found.shown = std::string(place.shownFolder) + found.name;
  const Descriptor backup(
      Retried([&] { return ::openat(place.folder, found.name.c_str(), kOpenToRead); }));
  claimed = backup.Valid() && HoldsAnyClaim(backup.Get());
  return found;
}

// A leftover that holds what the target holds goes, and with it the target's mark.
std::optional<Leftover> UnlessSame(std::optional<Leftover> found, const BackupPlace& place) {
  if (!found || !found->folder.Valid()) return found;
  if (HoldsSame(found->folder.Get(), found->name, place.file, place.target) &&
      Retried([&] { return ::unlinkat(found->folder.Get(), found->name.c_str(), 0); }) == 0) {
    RemoveMark(place.file);
    return std::nullopt;
  }
  return found;
}

// `text` as one word of the shell, whatever it holds: in single quotes, each ' written '\''.
std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

[[noreturn]] void RefuseOverBackup(std::string_view asGiven, const std::string& shown) {
  const std::string target(asGiven);
  throw Failure("'" + target + "' is not rewritten in place while '" + shown +
                "' holds its content from before an earlier rewrite that did not finish: " +
                CopyBackAdvice(shown, target));
}

[[noreturn]] void FailWithoutRoom(std::string_view asGiven) {
  throw Failure("cannot keep a copy of '" + std::string(asGiven) +
                "' for its rewrite in place: neither its folder nor /var/tmp (on a disk) takes "
                "one; it is left as it was");
}

// The backup is the target's owner's and group's where the caller can give it to them, and may
// be read by whom the target may be read.
void GiveToTheTargetsOwner(const Backup& backup, const struct stat& target) {
  const uid_t owner = ::geteuid() == 0 ? target.st_uid : static_cast<uid_t>(-1);
  (void)::fchown(backup.file.Get(), owner, target.st_gid);
  struct stat now {};
  if (::fstat(backup.file.Get(), &now) != 0) return;
  mode_t mode = 0600 | (target.st_mode & 0004);
  if (now.st_gid == target.st_gid) mode |= target.st_mode & 0040;
  (void)::fchmod(backup.file.Get(), mode);
}

// A new file in `backup.folder` that takes `backup.name` once it is whole (Backup::Name):
// nameless where the system makes such files, else under a temporary name. False (errno set,
// EEXIST when an entry holds the name) when it cannot be made.
bool Create(Backup& backup) {
  struct stat entry {};
  if (::fstatat(backup.folder.Get(), backup.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  NewFile made = CreateIn(backup.folder.Get(), backup.name);
  backup.file = std::move(made.file);
  backup.temporaryName = std::move(made.name);
  return backup.file.Valid();
}

bool IsInTheWay(int error) {
  return error == EEXIST || IsPermissionError(error);
}

// Beside the target as ".NAME.zv-old", holding its claim in an attribute; false where the folder
// takes none (or another's entry holds that name).
bool MadeBeside(Backup& backup, const BackupPlace& place, std::string_view asGiven) {
  if (place.readableFolder < 0 || IsAppendOnly(place.readableFolder)) return false;
  backup.folder.Reset(Retried([&] { return ::fcntl(place.readableFolder, F_DUPFD_CLOEXEC, 0); }));
  if (!backup.folder.Valid()) Fail("cannot keep a copy of", asGiven, errno);
  backup.name = BackupName(place.name);
  backup.shown = std::string(place.shownFolder) + backup.name;
  const std::optional<std::string> folder = AbsolutePathOf(place.readableFolder);
  if (!backup.token.empty() && !folder) return false;  // a mark could not name it
  if (folder) backup.path = *folder + "/" + backup.name;
  if (!Create(backup)) {
    if (!IsInTheWay(errno)) Fail("cannot keep a copy of", asGiven, errno);
    return false;
  }
  if (backup.token.empty() || SetClaim(backup.file.Get(), backup.token)) return true;
  Retried([&] { return ::unlinkat(backup.folder.Get(), backup.name.c_str(), 0); });
  backup.file.Reset();
  return false;
}

// In the persistent temporary folder, named after the mark's token, or after the target's
// identity where the target keeps no mark.
bool MadeInPersistentFolder(Backup& backup, const BackupPlace& place, std::string_view asGiven) {
  const std::optional<std::string> persistent = PersistentFolderFor(place.file);
  if (!persistent) return false;
  backup.folder.Reset(
      Retried([&] { return ::open(persistent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!backup.folder.Valid()) return false;
  for (int attempt = 0; attempt < kNameOrOpenTries; ++attempt) {
    if (!backup.token.empty() && attempt > 0) backup.token = NewToken();
    backup.name = backup.token.empty() ? UnmarkedBackupName(place.file, place.target)
                                       : MarkedBackupName(backup.token, place.name);
    backup.shown = backup.path = *persistent + "/" + backup.name;
    if (Create(backup)) {
      if (!backup.token.empty()) (void)SetClaim(backup.file.Get(), backup.token);
      return true;
    }
    if (errno != EEXIST || backup.token.empty()) break;
  }
  if (!IsInTheWay(errno)) Fail("cannot keep a copy of", asGiven, errno);
  return false;
}

}  // namespace

std::string CopyCommand(std::string_view from, std::string_view to) {
  return "cp -- " + ShellWord(from) + " " + ShellWord(to);
}

Backup::~Backup() {
  if (!file.Valid() || kept_) return;
  RemoveName(folder.Get(), temporaryName);
  if (named_) Retried([&] { return ::unlinkat(folder.Get(), name.c_str(), 0); });
  if (marked_ >= 0) RemoveMark(marked_);
}

bool Backup::Name() {
  const bool done = temporaryName.empty() ? LinkNameless(file.Get(), folder.Get(), name)
                                          : RenameToFreeName(folder.Get(), temporaryName, name);
  if (!done) return false;
  if (!temporaryName.empty()) NamedTemporaries::Remove(folder.Get(), temporaryName);
  temporaryName.clear();
  named_ = true;
  return true;
}

bool Backup::MarkTarget(int target) {
  if (token.empty()) return true;
  if (!SetMark(target, {token, path})) return false;
  marked_ = target;
  return true;
}

bool Backup::Remove() {
  kept_ = true;
  const bool removed = Retried([&] { return ::unlinkat(folder.Get(), name.c_str(), 0); }) == 0 &&
                       SyncFolder(folder.Get());
  const int error = errno;
  if (marked_ >= 0) RemoveMark(marked_);
  errno = error;
  return removed;
}

bool IsTrusted(const struct stat& entry, const struct stat& target) {
  const bool trustedOwner = entry.st_uid == ::geteuid() || entry.st_uid == 0 ||
                            entry.st_uid == target.st_uid ||
                            (entry.st_gid == target.st_gid && (target.st_mode & S_IWGRP) != 0);
  return S_ISREG(entry.st_mode) && entry.st_nlink == 1 && trustedOwner;
}

std::optional<Leftover> FindLeftoverBackup(const BackupPlace& place) {
  const MarkReading reading = ReadMark(place.file);
  if (reading.mark) {
    bool gone = false;
    std::optional<Leftover> marked = MarkedBackup(*reading.mark, place, gone);
    if (marked) return UnlessSame(std::move(marked), place);
    if (gone) RemoveMark(place.file);  // that rewrite finished; its mark stayed
  }
  if (!reading.supported) {
    std::optional<Leftover> unmarked = UnmarkedBackup(place);
    if (unmarked) return UnlessSame(std::move(unmarked), place);
  }
  bool claimed = false;
  std::optional<Leftover> beside = UnlessSame(BackupBeside(place, claimed), place);
  return claimed ? std::nullopt : std::move(beside);
}

Backup MakeBackup(const BackupPlace& place, const std::optional<Leftover>& leftover,
                  std::string_view asGiven) {
  if (leftover) RefuseOverBackup(asGiven, leftover->shown);
  Backup backup;
  if (ReadMark(place.file).supported) {
    backup.token = NewToken();
    if (!MadeBeside(backup, place, asGiven) && !MadeInPersistentFolder(backup, place, asGiven)) {
      FailWithoutRoom(asGiven);
    }
  } else if (!MadeInPersistentFolder(backup, place, asGiven) &&
             !MadeBeside(backup, place, asGiven)) {
    FailWithoutRoom(asGiven);
  }
  GiveToTheTargetsOwner(backup, place.target);
  return backup;
}

}  // namespace zv::platform
