#!/usr/bin/env bash
# Builds the tools and shows each at its main job on the shipped examples (in a scratch copy, so
# the examples stay as they are).
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target luckdip
bin=$PWD/build/release/bin

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/. "$scratch"
cd "$scratch"

show() {
  printf '\n$ %s\n' "$*"
  "$bin/$1" "${@:2}" || echo "(exit status $?)"
}

show luckdip roms rmvext
printf 'SetROM.bat: %s\n' "$(cat SetROM.bat)"
show luckdip roms games.txt includedir
printf 'SetROM.bat: %s\n' "$(cat SetROM.bat)"
