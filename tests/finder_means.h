#pragma once

#include <string_view>

#include <vector>

#include "caseless_find.h"
#include "multi_search.h"

namespace zv {

// A caseless finder that gives up some of the means its search may use, so that each way a
// search can go is checked on any machine: the portable scan and compare, or the matcher with no
// scan and no bit-parallel search of short texts.
class FinderByMeans : public CaselessFinder {
 public:
  enum class Means { kFastest, kPortable, kMatcherAlone };

  FinderByMeans(std::string_view pattern, const ByteFolding& folding, Means means)
      : CaselessFinder(pattern, folding) {
    if (means == Means::kMatcherAlone) {
      scan_ = Scan::kNone;
      bitParallel_ = false;
    }
    if (means != Means::kPortable) return;
    if (scan_ == Scan::kSse2) scan_ = Scan::kPortable;
    twoWays_ = false;
    oneBlock_ = false;
  }

  // Whether a scan for candidate windows runs before the matcher (it does not where every byte
  // folds alike, nor with the matcher alone).
  bool Scans() const { return scan_ != Scan::kNone; }
};

// A many-pattern search that may be kept to its automaton, so that both ways are checked whatever
// the patterns.
class SearchByWay : public MultiSearch {
 public:
  using MultiSearch::Ways;
  SearchByWay(const std::vector<std::string_view>& patterns, const ByteFolding& folding, Ways ways)
      : MultiSearch(patterns, folding, ways) {}
};

}  // namespace zv
