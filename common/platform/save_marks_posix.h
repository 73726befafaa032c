#pragma once

// How the backup of a rewrite in place is found from the file itself, whatever name, user or
// temporary folder the next run has. While the rewrite is under way the file carries a mark (an
// extended attribute) that names its backup and a token; the backup carries the same token, in an
// extended attribute of its own or in its name, which only its maker can give it, so that a mark
// never leads to a file that is no backup. Where the file system keeps no extended attributes,
// the backup goes to the persistent temporary folder under a name made of the file's identity
// (device, inode and birth). Only the POSIX save sources include this file.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

// The mark on a file that is being rewritten in place.
struct Mark {
  std::string token;
  std::string backup;  // the backup's absolute path
};

// What a file says of its mark.
struct MarkReading {
  bool supported = true;  // false: the file system keeps no extended attributes
  std::optional<Mark> mark;
};

MarkReading ReadMark(int file);
// Marks `file` and flushes it; false (errno set) when it cannot.
bool SetMark(int file, const Mark& mark);
void RemoveMark(int file);

// A token that no other user or process can foresee.
std::string NewToken();

// Gives the backup `file` the token of its mark (an extended attribute); false when it cannot.
bool SetClaim(int file, const std::string& token);
// Whether the backup `file`, named `path`, holds the claim of `token`: in its attribute, or in its
// name in the persistent folder.
bool HoldsClaim(int file, std::string_view path, std::string_view token);
// Whether the backup `file` holds a claim of any token: it is a backup of a rewrite that marked
// its file (and so not one to find by its name alone).
bool HoldsAnyClaim(int file);

// The persistent temporary folder (/var/tmp), where backups go that cannot go beside their file;
// nothing when it is missing or kept in memory (tmpfs) while the file `file` is on a disk.
std::optional<std::string> PersistentFolderFor(int file);

// A backup's name in the persistent folder: after the mark's token (the file's name follows for
// a user to see), or, where the file keeps no mark, after the file's identity alone, so that any
// run finds it from the file.
std::string MarkedBackupName(std::string_view token, std::string_view name);
std::string UnmarkedBackupName(int file, const struct stat& info);

}  // namespace zv::platform
