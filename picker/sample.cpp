#include "sample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace zv::picker {

ReservoirSample::ReservoirSample(std::size_t size, std::mt19937_64& generator)
    : size_(std::max<std::size_t>(size, 1)), generator_(generator) {
  items_.reserve(size_);
}

// A number in (0, 1).
double ReservoirSample::Uniform() {
  return std::uniform_real_distribution<double>(std::nextafter(0.0, 1.0), 1.0)(generator_);
}

void ReservoirSample::DrawNextTaken() {
  weight_ *= std::exp(std::log(Uniform()) / static_cast<double>(size_));
  const double skip = std::floor(std::log(Uniform()) / std::log1p(-weight_));
  const double most = static_cast<double>(SIZE_MAX - offered_ - 1);
  nextTaken_ = offered_ + 1 + static_cast<std::size_t>(std::min(skip, most));
}

void ReservoirSample::Offer(std::string_view item) {
  ++offered_;
  if (items_.size() < size_) {
    items_.emplace_back(item);
    if (items_.size() == size_) DrawNextTaken();
    return;
  }
  if (offered_ != nextTaken_) return;
  items_[std::uniform_int_distribution<std::size_t>(0, size_ - 1)(generator_)] = item;
  DrawNextTaken();
}

std::vector<std::string> ReservoirSample::Shuffled() {
  std::shuffle(items_.begin(), items_.end(), generator_);
  return items_;
}

void UniformPick::Offer(std::string_view candidate) {
  ++offered_;
  if (std::uniform_int_distribution<std::size_t>(1, offered_)(generator_) == 1) picked_ = candidate;
}

std::mt19937_64 SeededGenerator() {
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::vector<std::uint32_t> seed{static_cast<std::uint32_t>(ticks),
                                  static_cast<std::uint32_t>(ticks >> 32)};
  try {
    std::random_device device;
    for (int word = 0; word < 8; ++word)
      seed.push_back(device());
  } catch (const std::exception&) {
    // No system random source: the clock alone seeds the draw.
  }
  std::seed_seq sequence(seed.begin(), seed.end());
  return std::mt19937_64(sequence);
}

}  // namespace zv::picker
