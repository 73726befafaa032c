#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests and the end-to-end table under
# AddressSanitizer and UBSan; the release build with its Windows lane (the cross-built
# executables under Wine); and a bounded run of every fuzz target (10 seconds each; FUZZ_SECONDS=N
# runs them longer).
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WINDOWS_LANE=OFF
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release
ctest --test-dir build/release --output-on-failure

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON \
  -DZV_WINDOWS_LANE=OFF -DZV_FUZZ_SECONDS="${FUZZ_SECONDS:-10}"
cmake --build build/fuzz
ctest --test-dir build/fuzz --output-on-failure
