#!/usr/bin/env bash
# Builds the tools and shows each at its main job on the shipped examples (in a scratch copy, so
# the examples stay as they are).
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install-packages
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target luckdip pathstamp linekeep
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

show pathstamp 'config\emu.ini' 'D:\Games\Zarvex'
tr -d '\r' <config/emu.ini
ZARVEX_REGISTRY=$PWD/config/registry.reg show pathstamp config/launcher.cfg MODEREG2
tr -d '\r' <config/launcher.cfg
ZARVEX_REGISTRY=$PWD/config/none.reg show pathstamp config/launcher.cfg MODEREG

show linekeep linekeep/zarvex.ini plugin=Rewind
show linekeep linekeep/zarvex.ini PLUGIN=rewind
show linekeep linekeep/zarvex.ini linekeep/plugins.lst FILE
show linekeep linekeep/zarvex.ini netplay NORMAL DEL
show linekeep linekeep/zarvex.ini netplay del
printf '\nlinekeep/zarvex.ini now:\n'
tr -d '\r' <linekeep/zarvex.ini
