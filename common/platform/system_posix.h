#pragma once

// What the POSIX sources of the platform layer share. Only they include this file.

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::platform {

// Calls `call` again for as long as it fails because a signal came during it (EINTR), as a call
// on a network or FUSE file system can. Never for close(), which is not to be called twice.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The path with every backslash a separator.
std::string NativePath(std::string_view path);
[[noreturn]] void Fail(std::string_view what, std::string_view path, int error);

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Where a path leads: the folder that holds its last component (open without read access), the
// component's name there, and the file it names, open, when there is one.
struct OpenedPath {
  Descriptor folder;
  std::string name;
  std::string shownFolder;  // the folder as a user would write it, ending in '/'; empty for "."
  Descriptor file;
  int error = 0;  // why `file` is not open: ENOENT when nothing of that name is there
};

// Opens the last component of `asGiven` with `openLast(folder, name)` (which returns a descriptor,
// or -1 with errno set), following the path from one open folder to the next, never by name
// twice. A symlink on the way, a folder or the last component, is followed by the link rule: one
// that sits in a sticky folder others may write to is followed only when it belongs to the
// caller or to the folder's owner (else zv::Failure). At most 40 links are followed.
OpenedPath OpenByLinkRules(std::string_view asGiven,
                           const std::function<int(int folder, const char* name)>& openLast);

}  // namespace zv::platform
