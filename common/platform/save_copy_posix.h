#pragma once

// Copying between open files for a save on POSIX: content, extended attributes, and what a write
// takes from a file. Only the POSIX save sources include this file.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zv::platform {

// Writes all `size` bytes at `offset`; false (errno set) when a write fails.
bool WriteAllAt(int file, const char* data, std::size_t size, std::uint64_t offset);

// The buffer of copies that the system cannot make by itself (across file systems, say); it is
// taken before a rewrite in place begins, so that no copy of it needs memory.
class CopyBuffer {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  CopyBuffer() : data_(new char[kSize]) {}
  char* Get() const { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
};

// Copies `size` bytes of `from` at `fromOffset` to `to` at `toOffset`, inside the system where it
// can, else through `buffer`. `copied` tells how many arrived; false (errno set) when a read or
// write fails, or `from` ends early (errno 0).
bool CopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
               std::uint64_t size, std::uint64_t& copied, const CopyBuffer& buffer);

// Makes `to` hold exactly what `from` holds, flushed; false (errno set, 0 when `from` ended
// early) when it cannot.
bool CopyWhole(int from, int to, const CopyBuffer& buffer);

// The value of the extended attribute `name` of `file`; nothing (errno set) when it has none.
std::optional<std::string> AttributeOf(int file, const char* name);

// Gives `to` exactly the extended attributes of `from` (POSIX ACLs and file capabilities
// included): those `to` got from its folder but `from` lacks go.
bool CopyExtendedAttributes(int from, int to);

// Gives `to` the flags of the inode `from` that a new file does not get by itself (chattr's S,
// d, A and the like) and its project (the quota project of XFS and ext4); false when `to` did not
// get them all. A file system without them passes.
bool CopyInodeFlags(int from, int to);

// What a write into a file takes from it: the setuid and setgid bits (written by a process
// without CAP_FSETID) and its file capabilities. A write in place gives them back.
class WriteDropped {
 public:
  WriteDropped(int file, const struct stat& info);

  // Whether the caller can give back what a write takes: the file has nothing to take, or the
  // caller is root, or its owner where no capabilities are to be given back.
  bool CanGiveBack() const;
  void GiveBack(int file) const;

 private:
  static constexpr const char* kCapability = "security.capability";
  mode_t mode_;
  uid_t owner_;
  std::optional<std::string> capability_;
};

}  // namespace zv::platform
