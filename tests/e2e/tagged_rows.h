#pragma once

// The rows of the shipped 32-bit build's Wine lanes, chosen by a tag in the tables
// (Case::in32BitLane), never by their names: a lane run with --tagged-rows runs the tagged rows
// alone, and fails when it ran none, fewer than the tables tag for it, or when a table that has
// rows for it tags none of them.

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Whether the lane runs only the tagged rows (--tagged-rows).
void RunTaggedRowsOnly();
bool RunsTaggedRowsOnly();

// Whether `c` is to run in this lane, by its tag; counts the tagged rows that do.
bool TakesRow(const Case& c);

// What is wrong with the tagged rows of this lane once the run is over: one line for each fault;
// nothing when the lane runs every row.
std::vector<std::string> TaggedRowFaults();

}  // namespace e2e
