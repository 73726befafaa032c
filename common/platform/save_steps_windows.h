#pragma once

// The pieces of the Windows save (save_windows.cpp) that stand on their own: the names of the
// files it makes beside the target, the record of those an interrupt must remove, copies between
// open files, and the rewrite in place. Only the platform layer's Windows sources include this.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_windows.h"

namespace zv::platform {

// A name for a new file beside `target`: the target's name, ".zvt" and random digits.
std::wstring TemporaryPathBeside(const std::wstring& target);
// The backup beside `target` while it is rewritten: ".NAME.zv-old".
std::wstring BackupPathBeside(const std::wstring& target);
// `path`, a file beside the target `asGiven`, as the user would find it: the folder as given.
std::string ShownBeside(std::string_view asGiven, const std::wstring& path);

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

// Reads up to `size` bytes of `file` at `offset`; false (GetLastError set) on an error.
bool ReadAt(HANDLE file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got);
// Makes `to` hold exactly the first `size` bytes of `from`, flushed. `written` tells whether a
// write into `to` was tried. False (GetLastError set) when a read, write, cut or flush fails.
bool CopyWhole(HANDLE from, std::uint64_t size, HANDLE to, bool& written);

// The file a rewrite in place writes over, and the new content it writes there.
struct InPlace {
  std::string_view asGiven;
  const std::wstring& target;
  HANDLE file;  // the target, open for reading and writing
  HANDLE content;
  std::uint64_t contentSize;
};

// Writes the new content over the old one: the old content is first copied to the backup
// ".NAME.zv-old" beside the target and flushed; the new one is written, the file cut to its size
// and flushed; only then the backup goes. A failed write puts the old content back; if that fails
// too, the backup stays and the message names it. A backup already there is never replaced.
// Throws zv::Failure with the target's old content in place or named. The caller holds
// TemporaryFiles::InterruptsWait meanwhile.
void RewriteInPlace(const InPlace& job);

}  // namespace zv::platform
