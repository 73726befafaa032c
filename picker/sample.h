#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "random_bits.h"

namespace zv::picker {

// A uniform sample of up to `size` of the items offered one by one, without keeping the others
// (a reservoir, by Li's algorithm L: the place of the next item to take is drawn ahead, so most
// items cost no random number).
class ReservoirSample {
 public:
  ReservoirSample(std::size_t size, RandomBits& generator);

  void Offer(std::string_view item);
  std::size_t Offered() const { return offered_; }
  // The items taken, in a random order.
  std::vector<std::string> Shuffled();

 private:
  void DrawNextTaken();
  double Uniform();

  std::size_t size_;
  RandomBits& generator_;
  std::vector<std::string> items_;
  std::size_t offered_ = 0;
  double weight_ = 1.0;
  std::size_t nextTaken_ = 0;  // the count of items offered when the next one to take comes
};

// Picks one of a stream of candidates uniformly without keeping the others: the k-th candidate
// offered replaces the pick with probability 1/k (a reservoir of one).
class UniformPick {
 public:
  explicit UniformPick(RandomBits& generator) : generator_(generator) {}

  void Offer(std::string_view candidate);
  std::size_t Offered() const { return offered_; }
  const std::string& Picked() const { return picked_; }

 private:
  RandomBits& generator_;
  std::size_t offered_ = 0;
  std::string picked_;
};

}  // namespace zv::picker
