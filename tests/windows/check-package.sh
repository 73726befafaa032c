#!/usr/bin/env bash
# Builds the release archive and checks that it holds exactly the README, the licence and the
# named tools' 32-bit executables. Exits 77 (skipped) where there is no 32-bit Windows build.
# Usage: check-package.sh <native build folder> <archive> <tool>...
set -euo pipefail
build=$1 archive=$2
shift 2
if [ ! -d "$build/windows-i686" ]; then
  echo "no 32-bit Windows build here: skipped"
  exit 77
fi
cmake --build "$build" --target windows-package >/dev/null
expected=$(printf '%s\n' README.md LICENSE "${@/%/.exe}" | sort)
actual=$(cmake -E tar tf "$archive" | sort)
if [ "$expected" != "$actual" ]; then
  printf 'archive holds:\n%s\nexpected:\n%s\n' "$actual" "$expected"
  exit 1
fi
echo "$archive: $(tr '\n' ' ' <<<"$actual")"
