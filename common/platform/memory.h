#pragma once

// Hints to the system about the memory the tools take.

#include <cstddef>

namespace zv::platform {

// Asks the system to back the `size` bytes at `data`, a buffer that a huge line or a whole file
// fills, with large pages where it can: each page the system has to map costs a fault, and large
// pages cut their number by hundreds. Nothing changes where the system offers no such pages.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace zv::platform
