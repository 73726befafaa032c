/*
 * Registers row tables and, under --tagged-rows, lets only tagged rows through while counting
 * those this lane runs; once the run is over, TaggedRowFaults checks that count against the tags
 * in the registered tables. RunTaggedRowsOnly must come before any row is taken, or rows pass
 * uncounted.
 */
#include "tagged_rows.h"

#include <cstddef>
#include <span>
#include <utility>

#include "lane.h"

namespace e2e {
namespace {

struct Table {
  std::string suite;
  std::span<const Case> rows;
};

// Built on first use, so a registration from another file's static initializer finds it
// constructed.
std::vector<Table>& Tables() {
  static std::vector<Table> tables;
  return tables;
}

bool taggedOnly = false;
std::size_t taggedRowsRun = 0;

// Whether this lane runs `c` at all: its lanes and its locale.
bool ForThisLane(const Case& c) {
  return RunsIn(c.lanes) && RunsInLocale(c.locale);
}

}  // namespace

bool RegisterTable(const char* suite, std::span<const Case> rows) {
  Tables().push_back({suite, rows});
  return true;
}

void RunTaggedRowsOnly() {
  taggedOnly = true;
}

bool RunsTaggedRowsOnly() {
  return taggedOnly;
}

bool TakesRow(const Case& c) {
  if (!taggedOnly) return true;
  if (!c.in32BitLane) return false;
  // Tagged rows meant for another lane still pass here; only those of this lane are counted.
  if (ForThisLane(c)) ++taggedRowsRun;
  return true;
}

std::vector<std::string> TaggedRowFaults() {
  if (!taggedOnly) return {};
  std::vector<std::string> faults;
  std::size_t tagged = 0;
  for (const Table& table : Tables()) {
    std::size_t forLane = 0, taggedForLane = 0;
    for (const Case& c : table.rows) {
      if (!ForThisLane(c)) continue;
      ++forLane;
      if (c.in32BitLane) ++taggedForLane;
    }
    // A table with no rows for this lane is no fault.
    if (forLane > 0 && taggedForLane == 0) {
      faults.push_back("the table " + table.suite + " tags none of its " + std::to_string(forLane) +
                       " rows for this lane");
    }
    tagged += taggedForLane;
  }
  if (taggedRowsRun == 0) faults.push_back("no tagged row ran");
  // With 3 rows tagged for this lane and 2 counted, this adds "2 tagged rows ran of the 3 the
  // tables tag for this lane".
  if (taggedRowsRun < tagged) {
    faults.push_back(std::to_string(taggedRowsRun) + " tagged rows ran of the " +
                     std::to_string(tagged) + " the tables tag for this lane");
  }
  return faults;
}

}  // namespace e2e
