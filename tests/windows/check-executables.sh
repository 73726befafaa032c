#!/usr/bin/env bash
# Checks the cross-built Windows executables: the right machine type, and no DLL imported beyond
# those that come with Windows itself. Exits 77 (skipped) when the build is not there.
# Usage: check-executables.sh <bin folder> <i686|x86_64>
set -euo pipefail
bin=$1 arch=$2
format=$([ "$arch" = i686 ] && echo pei-i386 || echo pei-x86-64)
system_dlls='^(KERNEL32|ADVAPI32|USER32|msvcrt)\.dll$'

objdump=$(command -v "$arch-w64-mingw32-objdump" || true)
if [ -z "$objdump" ] || [ ! -d "$bin" ]; then
  echo "no $arch Windows build here: skipped"
  exit 77
fi

status=0
for tool in luckdip pathstamp linekeep; do
  exe=$bin/$tool.exe
  [ -f "$exe" ] || continue
  headers=$("$objdump" -p "$exe")
  if ! grep -q "file format $format" <<<"$headers"; then
    echo "$tool.exe: not $format"; status=1
  fi
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort -u)
  while read -r dll; do
    if ! grep -Eiq "$system_dlls" <<<"$dll"; then echo "$tool.exe imports $dll"; status=1; fi
  done <<<"$dlls"
  echo "$tool.exe: $format, $(stat -c %s "$exe") bytes, imports $(tr '\n' ' ' <<<"$dlls")"
done
exit $status
