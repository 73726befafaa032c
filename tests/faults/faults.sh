#!/usr/bin/env bash
# Injects file-system faults under the three tools and checks that each one either does its job or
# fails with a message and a non-zero status, and that no file that existed before the run is
# lost, truncated or half-written, nor any temporary file left behind.
#
# Usage: faults.sh <folder of the executables>
# Needs root and mount namespaces (it re-runs itself under `unshare -m`); exits 77 (skipped)
# without them.
set -uo pipefail

bin=$(cd "$1" && pwd)
if [ -z "${ZV_FAULTS_INSIDE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "needs root and mount namespaces: skipped"
    exit 77
  fi
  ZV_FAULTS_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

scratch=$(mktemp -d)
trap 'umount -R "$scratch"/* 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
checks=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run <expected status: 0 or "nonzero"> <folder> <tool> <args...>: runs the tool in the folder and
# checks its status; its output is kept in $out and $err.
run() {
  local want=$1 dir=$2 tool=$3
  shift 3
  out=$(cd "$dir" && "$bin/$tool" "$@" 2>"$scratch/stderr")
  status=$?
  err=$(cat "$scratch/stderr")
  checks=$((checks + 1))
  if { [ "$want" = 0 ] && [ $status -ne 0 ]; } || { [ "$want" != 0 ] && [ $status -eq 0 ]; }; then
    fail "$tool $* in $dir: status $status, wanted $want (out: $out; err: $err)"
  fi
  if [ "$want" != 0 ] && [ -z "$err$out" ]; then fail "$tool $*: failed without a word"; fi
}

# same <file> <copy>: the file is byte for byte its copy, and its folder holds no temporary file.
same() {
  checks=$((checks + 1))
  cmp -s "$1" "$2" || fail "$1 changed"
  local stray
  stray=$(find "$(dirname "$1")" -maxdepth 1 -name '.*.??????' -o -maxdepth 1 -name 'zvt*.tmp')
  [ -z "$stray" ] || fail "temporary files left: $stray"
}

placeholder_file() { # <path> <lines>
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "line %d=c:\\Zarvex123\\roms\\%d\r\n", i, i }' >"$1"
}

echo "== disk full while saving (tmpfs of 256 KiB)"
full=$scratch/full
mkdir "$full" && mount -t tmpfs -o size=256k tmpfs "$full"
placeholder_file "$full/emu.cfg" 4000
cp "$full/emu.cfg" "$scratch/emu.cfg.orig"
run nonzero "$full" pathstamp emu.cfg 'D:\Games\Zarvex'
same "$full/emu.cfg" "$scratch/emu.cfg.orig"
run nonzero "$full" linekeep emu.cfg 'new line'
same "$full/emu.cfg" "$scratch/emu.cfg.orig"
mkdir "$full/roms" && touch "$full/roms/game.nes"
printf 'set ROMPICKED=older\r\n' >"$full/SetROM.bat" && cp "$full/SetROM.bat" "$scratch/SetROM.orig"
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
run nonzero "$full" luckdip roms
same "$full/SetROM.bat" "$scratch/SetROM.orig"
umount "$full"

echo "== read-only file system"
ro=$scratch/ro && rw=$scratch/rw
mkdir "$ro" "$rw" "$rw/roms" && touch "$rw/roms/game.nes"
placeholder_file "$rw/emu.cfg" 10 && cp "$rw/emu.cfg" "$scratch/ro.orig"
mount --bind "$rw" "$ro" && mount -o remount,ro,bind "$ro"
run nonzero "$ro" pathstamp emu.cfg 'D:\Games\Zarvex'
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" linekeep emu.cfg 'new line'
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" linekeep emu.cfg roms NORMAL DEL
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" luckdip roms
[ ! -e "$ro/SetROM.bat" ] || fail "SetROM.bat appeared on a read-only file system"
umount "$ro"

echo "== permissions and symlinks"
links=$scratch/links && mkdir "$links" "$links/real"
placeholder_file "$links/real/emu.cfg" 3 && chmod 640 "$links/real/emu.cfg"
ln -s real/emu.cfg "$links/emu.cfg"
run 0 "$links" pathstamp emu.cfg 'D:\Z'
checks=$((checks + 1))
[ -L "$links/emu.cfg" ] || fail "the symlink was replaced by a file"
grep -q 'D:\\Z' "$links/real/emu.cfg" || fail "the file behind the symlink was not rewritten"
[ "$(stat -c %a "$links/real/emu.cfg")" = 640 ] || fail "permissions not kept"
ln -s nowhere.txt "$links/dangling"
run 0 "$links" linekeep dangling text
[[ $out == *"not found"* ]] || fail "a dangling target link was not reported missing: $out"
mkdir "$links/roms" && touch "$links/roms/game.nes" && ln -s picks/result.bat "$links/SetROM.bat"
mkdir "$links/picks"
run 0 "$links" luckdip roms
{ [ -L "$links/SetROM.bat" ] && [ -f "$links/picks/result.bat" ]; } ||
  fail "the result was not written through the SetROM.bat link"

echo "== a 100 MB single line"
big=$scratch/big && mkdir "$big"
{ printf 'c:\\zarvex123'; head -c 100000000 /dev/zero | tr '\0' 'a'; printf 'C:\\ZARVEX123'; } >"$big/one.cfg"
run 0 "$big" pathstamp one.cfg 'D:\Z'
checks=$((checks + 1))
{ [ "$(head -c 4 "$big/one.cfg")" = 'D:\Z' ] && cmp -s <(tail -c 6 "$big/one.cfg") <(printf 'D:\\Z\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq 100000010 ]; } || fail "the long line was not rewritten whole"
run 0 "$big" linekeep one.cfg 'added'
checks=$((checks + 1))
{ cmp -s <(tail -c 13 "$big/one.cfg") <(printf 'D:\\Z\r\nadded\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq 100000017 ]; } || fail "the added line is missing"
mkdir "$big/roms" && mv "$big/one.cfg" "$big/roms/games.txt" && echo added >"$big/roms/excluderoms.lst"
run 0 "$big" luckdip roms games.txt
checks=$((checks + 1))
[ "$(stat -c %s "$big/SetROM.bat")" -eq 100000024 ] || fail "the picked long line was cut"

echo "== random binary input"
bin_dir=$scratch/binary && mkdir -p "$bin_dir/roms"
head -c 1000000 /dev/urandom >"$bin_dir/blob.cfg" && cp "$bin_dir/blob.cfg" "$scratch/blob.orig"
run nonzero "$bin_dir" pathstamp blob.cfg 'D:\Z'
same "$bin_dir/blob.cfg" "$scratch/blob.orig"
run nonzero "$bin_dir" linekeep blob.cfg text
same "$bin_dir/blob.cfg" "$scratch/blob.orig"
cp "$bin_dir/blob.cfg" "$bin_dir/roms/games.txt"
run 0 "$bin_dir" luckdip roms games.txt
checks=$((checks + 1))
head -c 14 "$bin_dir/SetROM.bat" | grep -q '^set ROMPICKED=' || fail "no result script from a binary list"

echo "$checks checks, $failures failed"
[ $failures -eq 0 ]
