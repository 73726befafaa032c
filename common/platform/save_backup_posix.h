#pragma once

// The backups of a rewrite in place on POSIX: made before the first byte of the target changes,
// found from the target itself when an earlier run left one (save_marks_posix.h tells how). Only
// the POSIX save sources include this file.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_posix.h"

namespace zv::platform {

// A copy of the old content kept while the target is written in place. It is made without its
// name (or under a temporary one) and named only once it is whole and flushed, so that a run
// killed while it copies leaves nothing that passes for a backup. It goes with the run, and with
// it the target's mark, unless kept: from the first write into the target on, only a finished
// write or a finished restore removes it.
class Backup {
 public:
  Backup() = default;
  Backup(Backup&&) = default;
  Backup& operator=(Backup&&) = delete;
  Backup(const Backup&) = delete;
  ~Backup();

  void Keep() { kept_ = true; }
  // Gives the backup, whole and flushed, its name; false (errno set, EEXIST when another entry
  // took it meanwhile) when it cannot.
  bool Name();
  // Marks the target (open as `target`) with this backup and flushes it; false (errno set) when
  // that fails. A backup made for a file system that keeps no marks needs none.
  bool MarkTarget(int target);
  // Removes the backup and flushes its folder, then the target's mark; false (errno set) when
  // the backup could not be removed (the mark goes all the same: the rewrite has finished).
  bool Remove();

  Descriptor file;
  Descriptor folder;          // open for reading, to be flushed
  std::string name;           // once it is whole
  std::string temporaryName;  // until then, where it cannot be made without a name
  std::string shown;          // as a user would find it
  std::string path;           // absolute, for the mark
  std::string token;          // the claim's; empty where the target keeps no mark

 private:
  bool kept_ = false;
  bool named_ = false;
  int marked_ = -1;
};

// Whether `entry` may be taken for a backup or a temporary file that a run of the tools made for
// the file `target`: a regular file with no other name that belongs to the caller, to root, to
// the target's owner, or to the target's group where that group may write the target.
bool IsTrusted(const struct stat& entry, const struct stat& target);

// Where a target's backups go: the target's folder (open without read access, and open for
// reading, -1 where the caller may not read it), the target's name there and the folder as a user
// would write it, and the target, open, as it was read.
struct BackupPlace {
  int folder;
  int readableFolder;
  std::string_view name;
  std::string_view shownFolder;
  int file;
  const struct stat& target;
};

// A backup that an earlier run left: the folder that holds it, its name there, and its path as a
// user would find it.
struct Leftover {
  Descriptor folder;
  std::string name;
  std::string shown;
};

// The backup of the target that an earlier rewrite in place left unfinished: the one its mark
// names, else (where the file system keeps no marks) the one named after its identity, else an
// unclaimed ".NAME.zv-old" beside it, as older runs made them. One that holds what the target
// holds is of no more use and goes, as does a mark whose backup is gone (that rewrite finished).
std::optional<Leftover> FindLeftoverBackup(const BackupPlace& place);

// A new, empty backup, given to the target's owner and group where the caller can: beside the
// target where its folder takes it, else in the persistent temporary folder. While `leftover` is
// there the rewrite is refused (zv::Failure naming `asGiven`); an entry of another kind or of
// another user where the backup would go is left alone.
Backup MakeBackup(const BackupPlace& place, const std::optional<Leftover>& leftover,
                  std::string_view asGiven);

}  // namespace zv::platform
