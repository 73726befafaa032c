#pragma once

// The pieces of the Windows save (save_windows.cpp) that stand on their own: opening the target,
// the names of the files it makes beside the target, what earlier runs left there, the record of
// those an interrupt must remove, copies between open files, and the rewrite in place. Only the
// platform layer's Windows sources include this.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_windows.h"

namespace zv::platform {

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);
// What `path` names now, when it names anything.
std::optional<BY_HANDLE_FILE_INFORMATION> Identity(const std::wstring& path);
// Whether `path` names `file` now.
bool Names(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& file);

// The target of a run, open and locked for it (save_open_windows.cpp).
struct OpenedTarget {
  Handle file;
  BY_HANDLE_FILE_INFORMATION old{};  // the file as it was opened
  bool exists = false;
  bool writable = false;
  DWORD writeError = ERROR_SUCCESS;  // why it could not be opened for writing
  bool locked = false;               // false on a file system without locks
  // The file's final path (extended-length, as ReplaceFileW needs a full path): its long name in
  // the folder it is in, the links, junctions and short names on the way followed, so that the
  // save puts its files beside it and replaces it there. For a missing file, the path as given.
  std::wstring target;
  // The folder of the target as a user would write it: as given where the target is in that
  // folder, else its final folder; it ends in a backslash, or is empty.
  std::string shownFolder;
};

// Opens the file that `asGiven` names, checks that it is a file on a disk (refused with zv::Failure
// otherwise) and locks it. While another program has it open in a way that keeps the run out
// (another run of the tools) or holds its lock, the run waits, within the one bound of the run's
// waits (zv::LockWait); a file that another program put in its place meanwhile is opened again.
// With `mayBeMissing` a missing file is no failure (`exists` is false). Throws zv::Failure when
// the file cannot be opened or locked, or stays held past the bound.
void OpenForTheRun(std::string_view asGiven, bool mayBeMissing, OpenedTarget& opened);

// A name for a new file beside `target`: the target's name, ".zvt" and random digits.
std::wstring TemporaryPathBeside(const std::wstring& target);
// The pattern of FindFirstFileW that finds them (and maybe other names: see IsTemporaryNameOf).
std::wstring TemporaryPatternBeside(const std::wstring& target);
// Whether `name`, of a file in the folder of `target`, is one that TemporaryPathBeside makes.
bool IsTemporaryNameOf(const std::wstring& target, std::wstring_view name);
// The backup beside `target` while it is rewritten: ".NAME.zv-old".
std::wstring BackupPathBeside(const std::wstring& target);
// `path`, a file beside the target, as the user would find it: in `shownFolder`
// (OpenedTarget::shownFolder).
std::string ShownBeside(std::string_view shownFolder, const std::wstring& path);

// What earlier runs left beside the target (save_leftovers_windows.cpp). The backup of a rewrite
// in place that did not finish, ".NAME.zv-old", when there is one: a file that is no link.
std::optional<std::wstring> BackupLeftBeside(const std::wstring& target);
// Removes the temporary files "NAME.zvtXXXXXXXX" that runs on `target` left when they were ended
// (TerminateProcess, a power cut): only a run that holds the target open and locked may, as no
// other run on it is then under way. One that a failed run kept and named (read-only) stays.
void RemoveLeftoverTemporaries(const std::wstring& target);

// Files of the run that an interrupt must not leave behind. Ctrl+C, Ctrl+Break and a closed
// console call a handler on a thread of its own, which removes them and leaves the rest to the
// default handler, which ends the process.
class TemporaryFiles {
 public:
  // Creates the new file `path`, open for reading and writing (others may read it, and remove
  // it, as the handler does), and records it, so that an interrupt never finds it created but not
  // recorded. Invalid when it cannot be created (GetLastError tells why).
  static HANDLE Create(const std::wstring& path);
  // Once the file has taken the target's place, is removed, or is to stay.
  static void Forget(const std::wstring& path);
  // Once the file has another name, under which an interrupt removes it.
  static void Renamed(const std::wstring& from, const std::wstring& to);

  // While it lives, an interrupt waits: the commit it guards runs to its end, and the handler
  // then finds only the files that are to go.
  class InterruptsWait {
   public:
    InterruptsWait();
    ~InterruptsWait();
    InterruptsWait(const InterruptsWait&) = delete;
    InterruptsWait& operator=(const InterruptsWait&) = delete;
  };
};

// A new temporary file beside `target` (TemporaryPathBeside), recorded by TemporaryFiles, and its
// name in `name`. Invalid (GetLastError set, `name` empty) when none can be made.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& name);

// Reads up to `size` bytes of `file` at `offset`; false (GetLastError set) on an error.
bool ReadAt(HANDLE file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got);
// Makes `to` hold exactly the first `size` bytes of `from`, flushed. `written` tells whether a
// write into `to` was tried. False (GetLastError set) when a read, write, cut or flush fails.
bool CopyWhole(HANDLE from, std::uint64_t size, HANDLE to, bool& written);

// The file a rewrite in place writes over, and the new content it writes there.
struct InPlace {
  std::string_view asGiven;
  std::string_view shownFolder;
  const std::wstring& target;
  HANDLE file;  // the target, open for reading and writing
  HANDLE content;
  std::uint64_t contentSize;
};

// Writes the new content over the old one: the old content is first copied to a temporary file
// beside the target and flushed, and only then named as the backup ".NAME.zv-old"; the new one is
// written, the file cut to its size and flushed; only then the backup goes. A failed write puts the
// old content back; if that fails too, the backup stays and the message names it. A backup already
// there is never replaced. Throws zv::Failure with the target's old content in place or named. The
// caller holds TemporaryFiles::InterruptsWait meanwhile.
void RewriteInPlace(const InPlace& job);

}  // namespace zv::platform
