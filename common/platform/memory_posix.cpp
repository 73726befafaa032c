#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace zv::platform {
namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

// Only whole large pages inside the buffer are advised; a buffer that holds fewer than two of
// them is left as it is. Where the system has no such advice, the call fails and changes nothing.
void AdviseLargeBuffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (begin + size) & ~(kLargePage - 1);
  if (end <= first || end - first < 2 * kLargePage) return;
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  static_cast<void>(data);
  static_cast<void>(size);
#endif
}

}  // namespace zv::platform
