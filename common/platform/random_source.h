#pragma once

// The system's source of random bytes, and what stands in for it where it does not answer.

#include <cstddef>
#include <cstdint>

namespace zv::platform {

// Fills the `size` bytes at `data` from the system's random source, which no other user or
// process can foresee; false when it does not answer (the bytes are then of no use).
bool SystemRandomBytes(void* data, std::size_t size);

// Bits that differ from run to run and between processes that run at once, for where the
// system's random source does not answer: the clock's finest count and the process's number.
std::uint64_t ClockAndProcessBits();

}  // namespace zv::platform
