#!/usr/bin/env bash
# Builds everything and runs every test (docs/testing.md): the formatting of the sources; the unit
# tables, the end-to-end tables and the fault script in a sanitizer build (AddressSanitizer and
# UBSan); the end-to-end tables and the fault script in the release build, with its Windows lane
# (the cross-built executables under Wine); and every fuzz target for a bounded time (10 seconds
# each; FUZZ_SECONDS=N runs them longer). Independent tests of a build run side by side.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages
jobs=$(nproc)

find common picker rewriter lineedit tests \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WINDOWS_LANE=OFF
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_UNIT_TESTS=OFF -DZV_WINDOWS_LANE=ON
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON \
  -DZV_WINDOWS_LANE=OFF -DZV_FUZZ_SECONDS="${FUZZ_SECONDS:-10}"
cmake --build build/fuzz
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
