#include "sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zv::picker {
namespace {

TEST(ReservoirSample, KeepsEveryItemWhileThereIsRoom) {
  std::mt19937_64 generator = SeededGenerator();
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
  std::mt19937_64 generator = SeededGenerator();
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

TEST(UniformPick, EveryCandidateOfferedIsAsLikely) {
  std::mt19937_64 generator = SeededGenerator();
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
  std::mt19937_64 generator = SeededGenerator();
  const UniformPick pick(generator);
  EXPECT_EQ(pick.Offered(), 0u);
  EXPECT_EQ(pick.Picked(), "");
}

TEST(SeededGenerator, TwoGeneratorsDiffer) {
  std::mt19937_64 first = SeededGenerator();
  std::mt19937_64 second = SeededGenerator();
  EXPECT_NE(first(), second());
}

}  // namespace
}  // namespace zv::picker
