#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zv::picker {
namespace {

// The draws of these tables come from a fixed seed, so that a failure can be run again: 1 unless
// ZV_TEST_SEED gives another (to try the tables with other draws). Every failure names it.
std::uint64_t TestSeed() {
  const char* setting = std::getenv("ZV_TEST_SEED");
  return setting != nullptr ? std::strtoull(setting, nullptr, 10) : 1;
}

#define SEEDED_GENERATOR(name)                                            \
  SCOPED_TRACE("seed " + std::to_string(TestSeed()) + " (ZV_TEST_SEED)"); \
  RandomBits name(TestSeed())

TEST(ReservoirSample, KeepsEveryItemWhileThereIsRoom) {
  SEEDED_GENERATOR(generator);
  ReservoirSample sample(32, generator);
  for (const char* item : {"a", "b", "", "d"})
    sample.Offer(item);
  EXPECT_EQ(sample.Offered(), 4u);
  std::vector<std::string> items = sample.Shuffled();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"", "a", "b", "d"}));
}

// Every item must be as likely to be in the sample as any other, early or late in the stream
// (the draws ahead skip most items), and the first of the shuffled sample must be any of them.
TEST(ReservoirSample, EveryItemIsAsLikelyToBeTaken) {
  SEEDED_GENERATOR(generator);
  constexpr std::size_t kItems = 1000, kSize = 32, kTrials = 4000, kGroups = 10;
  std::vector<int> taken(kGroups), first(kGroups);
  std::vector<std::string> names;
  for (std::size_t item = 0; item < kItems; ++item)
    names.push_back(std::to_string(item));
  for (std::size_t trial = 0; trial < kTrials; ++trial) {
    ReservoirSample sample(kSize, generator);
    for (const std::string& name : names)
      sample.Offer(name);
    const std::vector<std::string> items = sample.Shuffled();
    ASSERT_EQ(items.size(), kSize);
    for (const std::string& item : items)
      ++taken[std::stoul(item) * kGroups / kItems];
    ++first[std::stoul(items.front()) * kGroups / kItems];
  }
  const double takenPerGroup = double{kTrials} * kSize / kGroups;
  const double firstPerGroup = double{kTrials} / kGroups;
  for (std::size_t group = 0; group < kGroups; ++group) {
    EXPECT_NEAR(taken[group], takenPerGroup, takenPerGroup * 0.05) << "group " << group;
    EXPECT_NEAR(first[group], firstPerGroup, firstPerGroup * 0.25) << "group " << group;
  }
}

// Every order of a full sample is as likely: a shuffle that swaps each place only with the places
// before it (never with itself) would give only the orders that move every item.
TEST(ReservoirSample, EveryOrderIsAsLikely) {
  SEEDED_GENERATOR(generator);
  std::map<std::vector<std::string>, int> orders;
  constexpr int kTrials = 60000;
  for (int trial = 0; trial < kTrials; ++trial) {
    ReservoirSample sample(3, generator);
    for (const char* item : {"a", "b", "c"})
      sample.Offer(item);
    ++orders[sample.Shuffled()];
  }
  ASSERT_EQ(orders.size(), 6u);
  for (const auto& [order, n] : orders)
    EXPECT_NEAR(n, kTrials / 6, kTrials / 60) << order[0] << order[1] << order[2];
}

TEST(UniformPick, EveryCandidateOfferedIsAsLikely) {
  SEEDED_GENERATOR(generator);
  std::map<std::string, int> hits;
  constexpr int kTrials = 40000;
  for (int trial = 0; trial < kTrials; ++trial) {
    UniformPick pick(generator);
    for (const char* name : {"a", "b", "c", "d"})
      pick.Offer(name);
    ASSERT_EQ(pick.Offered(), 4u);
    ++hits[pick.Picked()];
  }
  ASSERT_EQ(hits.size(), 4u);
  for (const auto& [name, n] : hits)
    EXPECT_NEAR(n, kTrials / 4, kTrials / 20) << name;
}

TEST(UniformPick, NothingOfferedPicksNothing) {
  SEEDED_GENERATOR(generator);
  const UniformPick pick(generator);
  EXPECT_EQ(pick.Offered(), 0u);
  EXPECT_EQ(pick.Picked(), "");
}

}  // namespace
}  // namespace zv::picker
