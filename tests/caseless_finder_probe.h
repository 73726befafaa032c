#pragma once

#include "caseless_find.h"

namespace zv {

// Turns a finder's vector scan and window compare into the portable ones, or switches the scan off
// so that the matcher works alone, so that every way a search can go is checked on this machine.
struct CaselessFinderProbe {
  static void UsePortableScan(CaselessFinder& finder) {
    if (finder.scan_ == CaselessFinder::Scan::kSse2) finder.scan_ = CaselessFinder::Scan::kPortable;
    finder.twoWays_ = false;
    finder.oneBlock_ = false;
  }
  static void UseMatcherAlone(CaselessFinder& finder) {
    finder.scan_ = CaselessFinder::Scan::kNone;
  }
  static bool Scans(const CaselessFinder& finder) {
    return finder.scan_ != CaselessFinder::Scan::kNone;
  }
};

}  // namespace zv
