#include "platform/memory.h"

namespace zv::platform {

// Large pages on Windows need a privilege that users do not hold, and must be asked for when the
// memory is taken: ordinary buffers stay as they are.
void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace zv::platform
