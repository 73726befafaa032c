#pragma once

// The folders of a save on POSIX: the temporary folder, and new files in a folder, named or not.
// Only the POSIX save sources include this file.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "failure.h"
#include "platform/system_posix.h"

namespace zv::platform {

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

// Whether a folder open for reading takes no new entries but by appending (chattr +a).
bool IsAppendOnly(int folder);

// Flushes the entries of a folder open for reading; a file system that keeps no such thing passes.
bool SyncFolder(int folder);

// A new empty file in `folder` of `mode` (less the umask or as a default ACL gives): one without
// a name (O_TMPFILE) where the system makes them, else one named `preferred` or after `nameFor`
// and recorded for removal on an ending signal. Its name is empty when it has none. An invalid
// descriptor, with errno set, when none can be made.
struct NewFile {
  Descriptor file;
  std::string name;
};

NewFile CreateIn(int folder, std::string_view nameFor, std::string_view preferred = {},
                 mode_t mode = 0600);

// Gives the nameless file `file` the name `name` in `folder`, never in place of an entry already
// there (EEXIST).
bool LinkNameless(int file, int folder, const std::string& name);

// Gives the nameless file `file` a temporary name in `folder`, `preferred` where it is free;
// empty (errno set) when it cannot.
std::string NameIn(int folder, int file, std::string_view nameFor, std::string_view preferred = {});

// Gives the named file `from` the name `to` in `folder`, never in place of an entry already there
// (EEXIST); where the file system cannot promise that, after a last look that `to` is free.
bool RenameToFreeName(int folder, const std::string& from, const std::string& to);

// Removes the named temporary file `name` in `folder`, when it has a name, and forgets the name.
void RemoveName(int folder, std::string& name);

// Whether an error says that the caller may not do it, or the file system takes no writes.
bool IsPermissionError(int error);

}  // namespace zv::platform
