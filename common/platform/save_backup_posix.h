#pragma once

// The backups of a rewrite in place on POSIX: made before the first byte of the target changes,
// found when an earlier run left one. Only the POSIX save sources include this file.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_posix.h"

namespace zv::platform {

// A copy of the old content kept while the target is written in place. It goes with the run
// unless kept: from the first write into the target on, only a finished write or a finished
// restore removes it.
class Backup {
 public:
  Backup() = default;
  Backup(Backup&&) = default;
  Backup& operator=(Backup&&) = delete;
  Backup(const Backup&) = delete;
  ~Backup();

  void Keep() { kept_ = true; }
  // Removes the backup and flushes its folder; false (errno set) when that fails.
  bool Remove();

  Descriptor file;
  Descriptor folder;  // open for reading, to be flushed
  std::string name;
  std::string shown;  // as a user would find it

 private:
  bool kept_ = false;
};

// Whether an entry is one that this caller made: a regular file of the caller's with no other
// name. Nothing else is trusted as a backup or a temporary file of the tools.
bool IsCallersOwn(const struct stat& entry);

// Where a target's backups go: the target's folder (open without read access, and open for
// reading, -1 where the caller may not read it), the target's name there and the folder as a user
// would write it, and the target as it was read.
struct BackupPlace {
  int folder;
  int readableFolder;
  std::string_view name;
  std::string_view shownFolder;
  const struct stat& target;
};

// A backup that an earlier run left: the folder that holds it, its name there, and its path as a
// user would find it.
struct Leftover {
  Descriptor folder;
  std::string name;
  std::string shown;
};

// The caller's own backup of the target, beside it or in the temporary folder, that an earlier
// run left. One that holds what `file` (the target) holds is of no more use, and goes.
std::optional<Leftover> FindLeftoverBackup(const BackupPlace& place, int file);

// A new, empty backup: beside the target where its folder takes it, else in the temporary folder.
// While `leftover` is there the rewrite is refused (zv::Failure naming `asGiven`); an entry of
// another kind or of another user where the backup would go is left alone, and the backup goes to
// the temporary folder.
Backup MakeBackup(const BackupPlace& place, const std::optional<Leftover>& leftover,
                  std::string_view asGiven);

}  // namespace zv::platform
