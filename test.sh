#!/usr/bin/env bash
# Builds everything and runs every kind of test (docs/testing.md): the formatting of the sources;
# the unit tables, the end-to-end tables and the fault families that exercise the tools' memory in
# a sanitizer build (AddressSanitizer and UBSan); the end-to-end tables and every fault family in
# the release build, with its Windows lane (the cross-built executables under Wine: every row of
# the 64-bit build, the tagged rows of the shipped 32-bit one); and every fuzz target for a bounded
# time (5 seconds each; FUZZ_SECONDS=N runs them longer).
#
# Usage: test.sh [--full]
#   --full   every row on every lane and every fault family in both builds, and the fuzz targets
#            for 10 seconds each: run it before resolving a change to the save, the platform layer
#            or the Windows build.
#
# The three builds go side by side, each followed by its tests, so that one build's tests use
# what the others leave of the processors (a fault row waiting on a lock, a Wine process
# starting). Compilers run at a lower priority than tests, and the builds whose tests take longest
# come first. The sanitizer build runs the release build's end-to-end runner against its own
# tools, so that the tables are compiled once: its tests wait for that build. Each build's output
# goes to build/<name>.log, shown whole once that build's tests have ended.
set -euo pipefail
cd "$(dirname "$0")"
full=OFF fuzz_seconds=5
if [ "${1:-}" = --full ]; then
  full=ON fuzz_seconds=10
elif [ $# -gt 0 ]; then
  echo "usage: test.sh [--full]" >&2
  exit 2
fi
bash .ci/install-packages
jobs=$(nproc)

find common picker rewriter lineedit tests \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

mkdir -p build
rm -f build/*.built build/*.failed

# wait_for_build <name>: until that build has ended (build/<name>.built or .failed).
wait_for_build() {
  until [ -e "build/$1.built" ] || [ -e "build/$1.failed" ]; do sleep 1; done
}

# build_and_test <name> <niceness> <build whose end the tests wait for, or -> <tests at once>
# <cmake options...>: configures, builds (at that niceness) and tests build/<name>.
build_and_test() {
  local dir=build/$1 name=$1 niceness=$2 after=$3 at_once=$4
  shift 4
  if cmake -S . -B "$dir" -G Ninja -DZV_WARNINGS_AS_ERRORS=ON -DZV_FULL_TESTS="$full" "$@" &&
    nice -n "$niceness" cmake --build "$dir"; then
    touch "build/$name.built"
  else
    touch "build/$name.failed"
    return 1
  fi
  [ "$after" = - ] || wait_for_build "$after"
  ctest --test-dir "$dir" --output-on-failure -j "$at_once"
}

declare -A chains=()
start() {
  local name=$1
  build_and_test "$@" >"build/$name.log" 2>&1 &
  chains[$!]=$name
}

# The builds whose tests take longest are built first. The sanitizer build is optimised a little
# (-O1), as AddressSanitizer advises: its tests run the tools on files of megabytes. The release
# and sanitizer builds run twice as many tests at once as there are processors, since their
# tests mostly wait (on Wine, locks and signals); each fuzz target keeps a processor to itself.
start release 5 - $((jobs * 2)) -DCMAKE_BUILD_TYPE=Release -DZV_UNIT_TESTS=OFF -DZV_WINDOWS_LANE=ON
start asan 10 release $((jobs * 2)) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-g -O1' \
  -DZV_SANITIZE=ON -DZV_WINDOWS_LANE=OFF -DZV_E2E_RUNNER="$PWD/build/release/bin/e2e"
start fuzz 15 - "$jobs" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON \
  -DZV_WINDOWS_LANE=OFF -DZV_FUZZ_SECONDS="${FUZZ_SECONDS:-$fuzz_seconds}"

failed=()
while [ ${#chains[@]} -gt 0 ]; do
  status=0
  wait -n -p ended "${!chains[@]}" || status=$?
  name=${chains[$ended]}
  unset "chains[$ended]"
  echo "===== build/$name (status $status)"
  cat "build/$name.log"
  [ "$status" -eq 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "every build and test passed"
