#include "random_bits.h"

#include "platform/random_source.h"

namespace zv {

RandomBits RandomBits::Seeded() {
  std::uint64_t seed = 0;
  if (!platform::SystemRandomBytes(&seed, sizeof seed)) seed = platform::ClockAndProcessBits();
  return RandomBits(seed);
}

}  // namespace zv
