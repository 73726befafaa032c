#include "platform/save_backup_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "failure.h"
#include "platform/save.h"
#include "platform/save_folder_posix.h"
#include "platform/save_names_posix.h"

namespace zv::platform {
namespace {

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
  struct stat copyInfo {};
  struct stat fileInfo {};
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

Backup MakeBackupInTemporaryFolder(const BackupPlace& place) {
  const TemporaryFolder temporary = TemporaryFolder::Get();
  Backup backup;
  backup.folder.Reset(::open(temporary.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!backup.folder.Valid()) temporary.Fail(errno);
  for (int attempt = 0; attempt < kNameOrOpenTries; ++attempt) {
    backup.name = BackupNameInTemporaryFolder(place.target, place.name);
    backup.shown = temporary.path + "/" + backup.name;
    backup.file.Reset(::openat(backup.folder.Get(), backup.name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (backup.file.Valid()) return backup;
    if (errno != EEXIST) break;
  }
  temporary.Fail(errno);
}

[[noreturn]] void RefuseOverBackup(std::string_view asGiven, const std::string& shown) {
  const std::string target(asGiven);
  throw Failure("'" + target + "' is not rewritten in place while '" + shown +
                "' holds its content from before an earlier rewrite that did not finish: if '" +
                target + "' is torn, copy that back (" + CopyCommand(shown, target) +
                "); then remove '" + shown + "'");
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

}  // namespace

std::string CopyCommand(std::string_view from, std::string_view to) {
  return "cp -- " + ShellWord(from) + " " + ShellWord(to);
}

Backup::~Backup() {
  if (file.Valid() && !kept_) ::unlinkat(folder.Get(), name.c_str(), 0);
}

bool Backup::Remove() {
  kept_ = true;
  return ::unlinkat(folder.Get(), name.c_str(), 0) == 0 && SyncFolder(folder.Get());
}

bool IsCallersOwn(const struct stat& entry) {
  return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid() && entry.st_nlink == 1;
}

std::optional<Leftover> FindLeftoverBackup(const BackupPlace& place, int file) {
  Leftover found;
  struct stat entry {};
  const std::string beside = BackupName(place.name);
  if (::fstatat(place.folder, beside.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      IsCallersOwn(entry)) {
    found.folder.Reset(::dup(place.folder));
    found.name = beside;
    found.shown = std::string(place.shownFolder) + beside;
  } else {
    const TemporaryFolder temporary = TemporaryFolder::Get();
    Descriptor in(::open(temporary.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!in.Valid()) return {};
    std::optional<std::string> name = FindOwnBackupIn(in.Get(), place.target);
    if (!name) return {};
    found.folder = std::move(in);
    found.name = *name;
    found.shown = temporary.path + "/" + *name;
  }
  if (found.folder.Valid() && HoldsSame(found.folder.Get(), found.name, file) &&
      ::unlinkat(found.folder.Get(), found.name.c_str(), 0) == 0) {
    return {};
  }
  return found;
}

Backup MakeBackup(const BackupPlace& place, const std::optional<Leftover>& leftover,
                  std::string_view asGiven) {
  if (place.readableFolder >= 0 && !IsAppendOnly(place.readableFolder)) {
    Backup backup;
    backup.folder.Reset(::dup(place.readableFolder));
    if (!backup.folder.Valid()) Fail("cannot keep a copy of", asGiven, errno);
    backup.name = BackupName(place.name);
    backup.shown = std::string(place.shownFolder) + backup.name;
    backup.file.Reset(::openat(backup.folder.Get(), backup.name.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (backup.file.Valid()) return backup;
    if (errno == EEXIST && leftover && leftover->name == backup.name) {
      RefuseOverBackup(asGiven, backup.shown);
    }
    if (errno != EEXIST && !IsPermissionError(errno)) {
      Fail("cannot keep a copy of", asGiven, errno);
    }
  }
  if (leftover) RefuseOverBackup(asGiven, leftover->shown);
  return MakeBackupInTemporaryFolder(place);
}

}  // namespace zv::platform
