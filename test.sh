#!/usr/bin/env bash
# Builds everything and runs every test (docs/testing.md): the formatting of the sources; the unit
# tables, the end-to-end tables and the fault script in a sanitizer build (AddressSanitizer and
# UBSan); the end-to-end tables and the fault script in the release build, with its Windows lane
# (the cross-built executables under Wine); and every fuzz target for a bounded time (10 seconds
# each; FUZZ_SECONDS=N runs them longer).
#
# The three builds go side by side, each followed by its tests, so that one build's tests use
# what the others leave of the processors (a fault row waiting on a lock, a Wine process
# starting). Compilers run at a lower priority than tests, whose runs are timed, and the builds
# whose tests take longest come first. Each build's output goes to build/<name>.log, shown whole
# once that build's tests have ended.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages
jobs=$(nproc)

find common picker rewriter lineedit tests \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

# build_and_test <name> <niceness> <cmake options...>: configures, builds (at that niceness) and
# tests build/<name>.
build_and_test() {
  local dir=build/$1 niceness=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DZV_WARNINGS_AS_ERRORS=ON "$@"
  nice -n "$niceness" cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

mkdir -p build
declare -A chains=()
start() {
  local name=$1
  build_and_test "$@" >"build/$name.log" 2>&1 &
  chains[$!]=$name
}

# The builds whose tests take longest are built first. The sanitizer build is optimised a little
# (-O1), as AddressSanitizer advises: its tests run the tools on files of megabytes.
start asan 5 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-g -O1' -DZV_SANITIZE=ON \
  -DZV_WINDOWS_LANE=OFF
start release 10 -DCMAKE_BUILD_TYPE=Release -DZV_UNIT_TESTS=OFF -DZV_WINDOWS_LANE=ON
start fuzz 15 -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON \
  -DZV_WINDOWS_LANE=OFF -DZV_FUZZ_SECONDS="${FUZZ_SECONDS:-10}"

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
