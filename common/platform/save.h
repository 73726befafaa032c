#pragma once

// Saving a file: how a tool reads the file it rewrites and puts its new content in place.
//
// One open file, from check to commit. The target is opened once. Its folders are followed
// from one open folder to the next, and a symlink on the way (a folder or the file itself) is
// followed only by the link rules: one that sits in a sticky folder others may write to is
// followed only when it belongs to the caller or to that folder's owner. The open file is checked
// (a regular file, else it is refused and left as it is), locked for the run, read, copied from
// and, when it must be, written through that same handle; the path is never opened by name again.
//
// Concurrent runs. The run holds a lock on the file from open to commit (POSIX: flock; Windows:
// a byte-range lock, with a share mode that lets others read but not write). A second run of any
// tool waits for it; once it has the lock it checks that the path still names the file it
// locked, and otherwise opens the new one, so it works on the first run's result. The lock is
// tried without waiting first; while another program holds it the run waits, saying so on
// standard error, for one bound that counts all the waits of the run together (reopens of a file
// replaced meanwhile included), and then fails with the file as it was (see LockWait). Programs
// that take no lock are not held back; a file they put in its place during the run, or a change
// of the file's size or modification time since it was read (POSIX), is found before the commit:
// nothing is replaced and the run fails. A missing file that another program makes during the run
// is not replaced either.
//
// The normal way: a rename. The new content goes to a new file in the target's folder (on Linux
// a nameless one, named only once it is complete; one for a missing file gets the mode the folder
// gives, by the umask or a default ACL). At the commit it gets the owner, group, mode, ACLs and
// other extended attributes, inode flags and project of the old file (an owner or mode that the
// file system cannot set but that the new file has anyway, as on FAT, is no obstacle), is flushed,
// and is
// renamed over the target after a last check that the path still names the locked file; then the
// folder is flushed, and an error there fails the run. After a power cut the target is the old
// content or the new one. An interrupted run (any catchable terminating signal) leaves no
// temporary file, and the temporary folder is never touched. On POSIX the new content is named
// ".NAME.zv-new" for the rename, under the lock; one that SIGKILL leaves there (the caller's, or
// the file's owner's) goes with the next run on the file. Where the system has no nameless
// files, SIGKILL can leave a ".NAME.XXXXXX" of a run that creates a missing file or that runs
// without a lock (a file system without locks).
//
// In place, where a rename would not keep the file what it is: a file with other hard links, a
// mount point (a bind-mounted file), a folder that takes no new file (read-only, append-only or
// not writable by the caller), or an owner, mode, attribute, flag or project that the new file
// cannot get. A write that would take a setuid or setgid bit or capabilities that the caller
// cannot give back is refused. The new content is first made whole in a temporary file (in the
// folder, else in TMPDIR). Then, before the first byte of the target changes, its old content is
// copied to a backup on a disk and flushed: beside it as ".NAME.zv-old" where the folder can take
// it, else in /var/tmp (never on a tmpfs when the target is not on one); and the target is marked
// with the backup's path and a token that the backup carries too (save_marks_posix.h), so that
// the next run finds it from the file whatever its name, user or TMPDIR. The new content is
// written over the old, the file is cut to its size and flushed, and only then the backup goes,
// and then the mark. Catchable terminating signals wait while the target is written. A failed
// write puts the old content back; if that fails too the backup stays and the message names it.
// A failure before the first byte of the target changes (memory or descriptors running short, the
// file system refusing to cut the file) removes the backup. A backup left by an earlier run (after
// SIGKILL or a power cut) is named in a warning at every open of the file, and an in-place
// rewrite refuses to go on while it is there; one that holds what the file holds is removed. Only
// regular files with one name of the caller's, root's, the target owner's or the target's writing
// group's count as backups; any other entry where a backup would go is left alone and never
// written through.
//
// On Windows the target stays open and locked through the commit. A lock another program holds,
// and a program that has the file open in a way that keeps the run out (another run), are waited
// for within the run's bound (zv::LockWait), then the run fails. The file is saved at its final
// path (the open handle's own), so that a short name, a symlink or a junction on the way keeps
// every name it had. The replace (ReplaceFileW) moves the old file to a temporary name until the
// new one has its name; where it fails half way, the new file is moved in, or the old one back,
// or both are kept and named. A file with other hard links, or whose replace the file system
// refuses, is rewritten in place as above, with its backup beside it, made whole under a temporary
// name before it is named. A run that holds the target removes the temporary files that ended runs
// left beside it.
//
// Signals the caller ignores stay ignored; SIGXFSZ is ignored, so a file size limit is an error
// with a message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

// The command of the platform's shell that copies the file `from` over the file `to`, quoted so
// that pasting it runs nothing else, whatever the names hold: cp on POSIX (which keeps the
// target's other names), copy on Windows.
std::string CopyCommand(std::string_view from, std::string_view to);

// The advice for `backup`, which holds what `target` held before a rewrite that did not finish:
// "if 'TARGET' is torn, copy that back (COMMAND); then remove 'BACKUP'".
std::string CopyBackAdvice(std::string_view backup, std::string_view target);

// The file of a run that rewrites it, or creates it.
class EditedFile {
 public:
  enum class Presence { Required, Optional };

  // Opens, checks and locks `path`, as above. With Presence::Optional a missing file is created
  // at the commit. Throws zv::Failure when it cannot be opened or is no regular file.
  EditedFile(std::string_view path, Presence presence);
  ~EditedFile();
  EditedFile(const EditedFile&) = delete;
  EditedFile& operator=(const EditedFile&) = delete;

  // The backup of an earlier rewrite in place that did not finish, when there is one.
  const std::optional<std::string>& LeftoverBackup() const;

  // The old content's size when it was opened; 0 for a file that does not exist.
  std::uint64_t OldSize() const;
  // Reads up to `size` bytes of the old content from `offset`; returns how many, 0 at the end.
  std::size_t ReadOld(std::uint64_t offset, char* data, std::size_t size);

  // Appends to the new content.
  void Write(const char* data, std::size_t size);
  // Appends the first `size` bytes of the old content (inside the system where it can).
  void WriteOldStart(std::uint64_t size);
  // Puts the new content in the file's place. Without it, the file stays as it was.
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zv::platform
