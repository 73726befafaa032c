#pragma once

// The rewrite in place on POSIX, for a file that a rename would not keep what it is (see save.h).
// Only the POSIX save sources include this file.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/save_backup_posix.h"
#include "platform/save_copy_posix.h"

namespace zv::platform {

// The file a rewrite in place writes over (open for reading and writing, and where its backups
// go), the backup an earlier run left, and the new content to write there.
struct InPlace {
  std::string_view asGiven;
  const BackupPlace& place;
  const std::optional<Leftover>& leftover;
  int content;
  std::uint64_t contentSize;
  const CopyBuffer& buffer;
};

// Fails (zv::Failure naming `asGiven`) when another program changed the content of `file` since it
// was read as `old`: one that writes without a lock, say. What it wrote stays. A change of the
// change time alone (a chmod, a new link, or a FUSE file system that updates it on its own)
// leaves the content as it was.
void FailIfChanged(int file, const struct stat& old, std::string_view asGiven);

// Writes the new content over the old. Everything that can fail for want of memory or
// descriptors comes before the backup is made; the backup is made, flushed and marked on the
// file before the first byte of the file changes, and everything until then removes it again; a
// failed write puts the old content back. The ending signals wait meanwhile, and for the rest of a
// run that fails here. Throws zv::Failure with the old content in place, or kept and named.
void RewriteInPlace(const InPlace& job);

}  // namespace zv::platform
