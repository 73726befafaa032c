#pragma once

// What the POSIX sources of the platform layer share. Only they include this file.

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

namespace zv::platform {

// The path with every backslash a separator.
std::string NativePath(std::string_view path);
[[noreturn]] void Fail(std::string_view what, std::string_view path, int error);

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace zv::platform
