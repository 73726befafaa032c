#include "platform/save_copy_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <set>

#include "byte_buffer.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

std::set<std::string> AttributeNames(int file) {
  const ssize_t size = ::flistxattr(file, nullptr, 0);
  if (size <= 0) return {};
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(file, names.data(), names.size());
  std::set<std::string> result;
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const std::size_t end = names.find('\0', at);
    result.insert(names.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

#if defined(__linux__)
// The flags a user may give a file and that say how it is kept: S (writes are synchronous), d
// (no dump), A (no access times), c and m (compression), C (no copy on write), s, u and t.
constexpr int kCarriedFlags = FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL |
                              FS_NOCOMP_FL | FS_NOCOW_FL | FS_SECRM_FL | FS_UNRM_FL | FS_NOTAIL_FL;

bool CopyFlags(int from, int to) {
  int old = 0;
  int now = 0;
  if (::ioctl(from, FS_IOC_GETFLAGS, &old) != 0) return true;
  if (::ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return (old & kCarriedFlags) == 0;
  if ((now & kCarriedFlags) == (old & kCarriedFlags)) return true;
  int wanted = (now & ~kCarriedFlags) | (old & kCarriedFlags);
  return ::ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 && ::ioctl(to, FS_IOC_GETFLAGS, &now) == 0 &&
         (now & kCarriedFlags) == (old & kCarriedFlags);
}

bool CopyProject(int from, int to) {
  struct fsxattr old {};
  struct fsxattr now {};
  if (::ioctl(from, FS_IOC_FSGETXATTR, &old) != 0) return true;
  if (::ioctl(to, FS_IOC_FSGETXATTR, &now) != 0) return old.fsx_projid == 0;
  if (now.fsx_projid == old.fsx_projid) return true;
  now.fsx_projid = old.fsx_projid;
  return ::ioctl(to, FS_IOC_FSSETXATTR, &now) == 0 && ::ioctl(to, FS_IOC_FSGETXATTR, &now) == 0 &&
         now.fsx_projid == old.fsx_projid;
}
#endif

}  // namespace

std::optional<std::string> AttributeOf(int file, const char* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = Retried([&] { return ::fgetxattr(file, name, nullptr, 0); });
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got =
        Retried([&] { return ::fgetxattr(file, name, value.data(), value.size()); });
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // it grew meanwhile
  }
  return std::nullopt;
}

bool CopyInodeFlags([[maybe_unused]] int from, [[maybe_unused]] int to) {
#if defined(__linux__)
  return CopyFlags(from, to) && CopyProject(from, to);
#else
  return true;
#endif
}

bool WriteAllAt(int file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(file, data, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool CopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
               std::uint64_t size, std::uint64_t& copied, const CopyBuffer& buffer) {
  constexpr std::size_t kMostAtOnce = 1 << 30;
  copied = 0;
  auto in = static_cast<off_t>(fromOffset);
  auto out = static_cast<off_t>(toOffset);
  while (copied < size) {
    const ssize_t got =
        ::copy_file_range(from, &in, to, &out, NextChunk(size - copied, kMostAtOnce), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && copied == 0 &&
        (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF)) {
      break;
    }
    if (got < 0) return false;
    if (got == 0) {
      errno = 0;
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  while (copied < size) {
    const ssize_t got = ::pread(from, buffer.Get(), NextChunk(size - copied, CopyBuffer::kSize),
                                static_cast<off_t>(fromOffset + copied));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    if (!WriteAllAt(to, buffer.Get(), static_cast<std::size_t>(got), toOffset + copied)) {
      return false;
    }
    copied += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool CopyWhole(int from, int to, const CopyBuffer& buffer) {
  struct stat source {};
  if (::fstat(from, &source) != 0) return false;
  const auto size = static_cast<std::uint64_t>(source.st_size);
  std::uint64_t copied = 0;
  return CopyRange(from, 0, to, 0, size, copied, buffer) &&
         Retried([&] { return ::ftruncate(to, static_cast<off_t>(size)); }) == 0 &&
         Retried([&] { return ::fsync(to); }) == 0;
}

bool CopyExtendedAttributes(int from, int to) {
  if (::flistxattr(from, nullptr, 0) < 0) return errno == ENOTSUP;
  const std::set<std::string> names = AttributeNames(from);
  for (const std::string& name : AttributeNames(to)) {
    if (names.count(name) == 0 && ::fremovexattr(to, name.c_str()) != 0) return false;
  }
  for (const std::string& name : names) {
    const std::optional<std::string> value = AttributeOf(from, name.c_str());
    if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

WriteDropped::WriteDropped(int file, const struct stat& info)
    : mode_(info.st_mode & 07777),
      owner_(info.st_uid),
      capability_(AttributeOf(file, kCapability)) {}

bool WriteDropped::CanGiveBack() const {
  const bool bitsTaken =
      (mode_ & S_ISUID) != 0 || ((mode_ & S_ISGID) != 0 && (mode_ & S_IXGRP) != 0);
  if (!bitsTaken && !capability_) return true;
  return ::geteuid() == 0 || (::geteuid() == owner_ && !capability_);
}

void WriteDropped::GiveBack(int file) const {
  if (capability_) {
    ::fsetxattr(file, kCapability, capability_->data(), capability_->size(), 0);
  }
  ::fchmod(file, mode_);
}

}  // namespace zv::platform
