// The system's random source on Linux: getrandom, which waits only until the kernel's pool is
// first filled after boot.

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/random_source.h"

namespace zv::platform {

bool SystemRandomBytes(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t ClockAndProcessBits() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
         (static_cast<std::uint64_t>(::getpid()) << 48);
}

}  // namespace zv::platform
