#!/usr/bin/env bash
# Builds the release archive and checks that it holds exactly the README, the licence and the
# named tools' 32-bit executables, each entry dated as the last commit (so that every build of a
# commit gives the same archive). Exits 77 (skipped) where there is no 32-bit Windows build.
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
commit=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || true)
if [ -n "$commit" ] && [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  dates=$(python3 -c 'import sys, zipfile
for entry in zipfile.ZipFile(sys.argv[1]).infolist(): print("%04d-%02d-%02d %02d:%02d:%02d" % entry.date_time)' "$archive" | sort -u)
  want=$(TZ=UTC date -d "@$((commit / 2 * 2))" '+%Y-%m-%d %H:%M:%S')
  if [ "$dates" != "$want" ]; then
    printf 'archive entries dated %s, not as the last commit (%s)\n' "$(tr '\n' ' ' <<<"$dates")" "$want"
    exit 1
  fi
fi
echo "$archive: $(tr '\n' ' ' <<<"$actual")"
