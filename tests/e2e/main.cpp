#include <gtest/gtest.h>

#include <iostream>

#include "harness.h"
#include "tagged_rows.h"

// Usage: e2e --bin=<folder of the executables> [--lane=wine] [gtest options] (harness.h)
// Exits with 77 (reported as skipped) when the chosen lane cannot run on this machine.
int main(int argc, char** argv) {
  const bool ready = e2e::SetUpLane(argc, argv);
  if (!ready) {
    std::cout << "lane not available here: skipped\n";
    return 77;
  }
  // Without the template (no Wine here) each lane makes a prefix of its own, or is skipped.
  if (e2e::OnlyMakesPrefixTemplate()) return 0;
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  e2e::TearDownLane();
  for (const std::string& fault : e2e::TaggedRowFaults()) {
    std::cout << "tagged rows: " << fault << "\n";
    status = 1;
  }
  return status;
}
