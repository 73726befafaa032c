/*
 * Rewrites a target's bytes through its own open descriptor, keeping a flushed and marked backup
 * until the new content is in. WriteInPlace first checks that the setuid or setgid bits and
 * capabilities can be given back. It then makes the backup and checks that the file is unchanged
 * and can be cut. Only after that does it write, putting the old content back on failure.
 * RewriteInPlace holds the ending signals around all of it, and keeps them held when it throws.
 */
#include "platform/save_in_place_posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "failure.h"
#include "platform/save_folder_posix.h"
#include "platform/save_signals_posix.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

[[noreturn]] void RefuseToTakeBits(std::string_view asGiven) {
  throw Failure("'" + std::string(asGiven) +
                "' is not rewritten: a write would take its setuid or setgid bit or its "
                "capabilities, which only its owner can give back; it is left as it was");
}

// A file system that cannot cut a file (some FUSE ones) says so before its first byte changes.
void FailUnlessCuttable(const InPlace& job) {
  const off_t oldSize = job.place.target.st_size;
  if (job.contentSize >= static_cast<std::uint64_t>(oldSize)) return;
  // Cutting the file to its own size changes nothing, but it shows up a file system that refuses
  // to cut. This is only needed when the new content is shorter.
  if (Retried([&] { return ::ftruncate(job.place.file, oldSize); }) != 0) {
    Fail("cannot write", job.asGiven, errno);
  }
}

void WriteInPlace(const InPlace& job) {
  const int file = job.place.file;
  const WriteDropped dropped(file, job.place.target);
  // This refusal comes before any backup exists.
  if (!dropped.CanGiveBack()) RefuseToTakeBits(job.asGiven);
  Backup backup = MakeBackup(job.place, job.leftover, job.asGiven);
  if (!CopyWhole(file, backup.file.Get(), job.buffer) || !backup.Name() ||
      !SyncFolder(backup.folder.Get()) || !backup.MarkTarget(file)) {
    // A step can fail without setting errno; EIO stands in then.
    Fail("cannot keep a copy of", job.asGiven, errno != 0 ? errno : EIO);
  }
  // This check comes after the backup copy, so a change made while copying is caught. Backup.Keep
  // only follows, so a throw here still removes the backup.
  FailIfChanged(file, job.place.target, job.asGiven);
  FailUnlessCuttable(job);
  backup.Keep();
  if (!CopyWhole(job.content, file, job.buffer)) {
    // The error is taken now, because the restoring copy can overwrite errno.
    const int error = errno != 0 ? errno : EIO;
    if (!CopyWhole(backup.file.Get(), file, job.buffer)) {
      throw Failure("cannot write '" + std::string(job.asGiven) + "': " + std::strerror(error) +
                    "; its old content is kept in '" + backup.shown + "'");
    }
    // With the old content back, the bits are given back, the backup goes, and the first error is
    // reported.
    dropped.GiveBack(file);
    backup.Remove();
    Fail("cannot write", job.asGiven, error);
  }
  dropped.GiveBack(file);
  // The fsync result is not checked.
  Retried([&] { return ::fsync(file); });
  if (!backup.Remove()) {
    throw Failure("the new content of '" + std::string(job.asGiven) +
                  "' is in place, but its old content stays in '" + backup.shown +
                  "', which cannot be removed: " + std::strerror(errno) + "; remove it");
  }
}

}  // namespace

void FailIfChanged(int file, const struct stat& old, std::string_view asGiven) {
  struct stat now {};
  if (::fstat(file, &now) != 0) Fail("cannot read", asGiven, errno);
  // Only size and modification time are compared, to the nanosecond; the change time is not.
  if (now.st_size != old.st_size || now.st_mtim.tv_sec != old.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != old.st_mtim.tv_nsec) {
    throw Failure("'" + std::string(asGiven) +
                  "' was changed by another program during the run; it is left as that "
                  "program made it");
  }
}

void RewriteInPlace(const InPlace& job) {
  SignalsHeld held;
  try {
    WriteInPlace(job);
  } catch (...) {
    // The signals stay held for the rest of a run that fails here.
    held.KeepHeld();
    throw;
  }
}

}  // namespace zv::platform
