#!/usr/bin/env bash
# Builds everything and runs every test: the native build (unit tests, end-to-end table, and the
# Windows executables under Wine), then the same tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WINDOWS_LANE=OFF
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release
ctest --test-dir build/release --output-on-failure
