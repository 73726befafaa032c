#include "sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace zv::picker {

ReservoirSample::ReservoirSample(std::size_t size, RandomBits& generator)
    : size_(std::max<std::size_t>(size, 1)), generator_(generator) {
  items_.reserve(size_);
}

// A number in (0, 1).
double ReservoirSample::Uniform() {
  return generator_.InOpenUnitInterval();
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
  items_[generator_.IndexBelow(size_)] = item;
  DrawNextTaken();
}

// Fisher and Yates: each place in turn, from the last, takes one of the items not yet placed.
std::vector<std::string> ReservoirSample::Shuffled() {
  for (std::size_t left = items_.size(); left > 1; --left)
    std::swap(items_[left - 1], items_[generator_.IndexBelow(left)]);
  return items_;
}

void UniformPick::Offer(std::string_view candidate) {
  ++offered_;
  if (generator_.Below(offered_) == 0) picked_ = candidate;
}

}  // namespace zv::picker
