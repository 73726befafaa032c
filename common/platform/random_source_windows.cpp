// The system's random source on Windows: RtlGenRandom of ADVAPI32, which the C runtime's rand_s
// draws from. It needs no provider opened first, and no DLL beyond those the tools import already.

#include <windows.h>

// After <windows.h>, whose types it uses.
#include <ntsecapi.h>

#include <algorithm>

#include "platform/random_source.h"

namespace zv::platform {

bool SystemRandomBytes(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
    if (!::RtlGenRandom(bytes, chunk)) return false;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

std::uint64_t ClockAndProcessBits() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  return static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
}

}  // namespace zv::platform
