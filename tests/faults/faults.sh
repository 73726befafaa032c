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
  out=$(cd "$dir" && timeout 20 "$bin/$tool" "$@" 2>"$scratch/stderr")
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
head -c 15 "$bin_dir/SetROM.bat" | grep -qE '^set "?ROMPICKED=' || fail "no result script from a binary list"

# as <uid> <gid> [groups] -- <command...>: runs a command as another user.
as() {
  local uid=$1 gid=$2 groups=$3
  shift 4
  setpriv --reuid="$uid" --regid="$gid" --groups="$groups" "$@"
}

# run_as <uid> <gid> <groups> <expected status> <folder> <tool> <args...>
run_as() {
  local uid=$1 gid=$2 groups=$3 want=$4 dir=$5 tool=$6
  shift 6
  out=$(cd "$dir" && timeout 20 setpriv --reuid="$uid" --regid="$gid" --groups="$groups" \
    "$bin/$tool" "$@" 2>"$scratch/stderr")
  status=$?
  err=$(cat "$scratch/stderr")
  checks=$((checks + 1))
  if { [ "$want" = 0 ] && [ $status -ne 0 ]; } || { [ "$want" != 0 ] && [ $status -eq 0 ]; }; then
    fail "$tool $* as $uid in $dir: status $status, wanted $want (out: $out; err: $err)"
  fi
}

# check <description> <test command...>
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

no_temporaries() { # <folder>
  local stray
  stray=$(find "$1" "${TMPDIR:-/tmp}" -maxdepth 1 \( -name '.*.??????' -o -name '.zarvex-*' \) 2>/dev/null)
  [ -z "$stray" ] || { echo "left: $stray"; return 1; }
}

echo "== devices and FIFOs are refused"
dev=$scratch/dev && mkdir "$dev"
mknod "$dev/null" c 1 3 && mkfifo "$dev/fifo"
for target in null fifo; do
  run nonzero "$dev" linekeep "$target" text
  run nonzero "$dev" pathstamp "$target" 'D:\Z'
  [[ $out == *"Error: Unexpected!"* ]] || fail "pathstamp on a $target: $out"
done
check "the device node was replaced" test -c "$dev/null"
check "the FIFO was replaced" test -p "$dev/fifo"
mkdir "$dev/roms" && touch "$dev/roms/game.nes" && mkfifo "$dev/SetROM.bat"
run nonzero "$dev" luckdip roms
check "SetROM.bat as a FIFO was replaced" test -p "$dev/SetROM.bat"

echo "== what the file was is kept"
keep=$scratch/keep && mkdir "$keep"
placeholder_file "$keep/suid.cfg" 3 && chown 65534:65534 "$keep/suid.cfg" && chmod 6755 "$keep/suid.cfg"
run 0 "$keep" pathstamp suid.cfg 'D:\Z'
check "setuid, setgid or the owner lost: $(stat -c '%a %u:%g' "$keep/suid.cfg")" \
  test "$(stat -c '%a %u:%g' "$keep/suid.cfg")" = "6755 65534:65534"
placeholder_file "$keep/acl.cfg" 3 && chmod 600 "$keep/acl.cfg"
setfacl -m u:65534:rw "$keep/acl.cfg" && setfattr -n user.zarvex -v kept "$keep/acl.cfg"
run 0 "$keep" linekeep acl.cfg 'added line'
check "the ACL was dropped" bash -c "getfacl -cpn '$keep/acl.cfg' 2>/dev/null | grep -q '^user:65534:rw-'"
check "the extended attribute was dropped" \
  test "$(getfattr --only-values -n user.zarvex "$keep/acl.cfg" 2>/dev/null)" = kept
# A member of the group edits a group-writable file of another owner: the owner stays.
shared=$keep/shared && mkdir "$shared" && chmod 777 "$shared"
placeholder_file "$shared/team.cfg" 3 && chown 4001:4002 "$shared/team.cfg" && chmod 664 "$shared/team.cfg"
run_as 4003 4003 4002 0 "$shared" pathstamp team.cfg 'D:\Z'
check "the group member took the file over: $(stat -c '%u:%g %a' "$shared/team.cfg")" \
  test "$(stat -c '%u:%g %a' "$shared/team.cfg")" = "4001:4002 664"
check "the shared file was not rewritten" grep -q 'D:\\Z' "$shared/team.cfg"
check "temporary files left" no_temporaries "$shared"
# A hard-linked file stays one file with its other names.
placeholder_file "$keep/linked.cfg" 3 && ln "$keep/linked.cfg" "$keep/other-name.cfg"
run 0 "$keep" linekeep linked.cfg 'added line'
check "the hard link was split" test "$(stat -c %h "$keep/linked.cfg")" = 2
check "the other name does not see the change" grep -q 'added line' "$keep/other-name.cfg"
# A writable file in a folder the user cannot write to.
locked=$keep/locked && mkdir "$locked"
placeholder_file "$locked/open.cfg" 3 && chmod 666 "$locked/open.cfg" && chmod 555 "$locked"
run_as 65534 65534 65534 0 "$locked" pathstamp open.cfg 'D:\Z'
check "the file in a read-only folder was not rewritten" grep -q 'D:\\Z' "$locked/open.cfg"
run_as 65534 65534 65534 0 "$locked" linekeep open.cfg 'added line'
check "nothing was added in a read-only folder" grep -q 'added line' "$locked/open.cfg"
check "temporary files left" no_temporaries "$locked"
# A bind-mounted file, as containers get their configuration.
placeholder_file "$keep/host.cfg" 3 && touch "$keep/mounted.cfg"
mount --bind "$keep/host.cfg" "$keep/mounted.cfg"
run 0 "$keep" pathstamp mounted.cfg 'D:\Z'
check "the bind-mounted file was not rewritten" grep -q 'D:\\Z' "$keep/host.cfg"
run 0 "$keep" linekeep mounted.cfg 'c:\' NORMAL DEL
check "the bind-mounted file kept the deleted lines" test "$(grep -c 'c:' "$keep/host.cfg")" = 0
umount "$keep/mounted.cfg"

echo "== a planted SetROM.bat link in a shared sticky folder"
sticky=$scratch/sticky && mkdir "$sticky" && chmod 1777 "$sticky"
mkdir "$sticky/roms" && touch "$sticky/roms/game.nes"
printf 'precious\n' >"$scratch/victim" && cp "$scratch/victim" "$scratch/victim.orig"
(cd "$sticky" && as 65534 65534 65534 -- ln -s "$scratch/victim" SetROM.bat)
run nonzero "$sticky" luckdip roms
same "$scratch/victim" "$scratch/victim.orig"
check "the planted link is gone" test -L "$sticky/SetROM.bat"

echo "== interrupted runs"
stop=$scratch/stop && mkdir "$stop"
awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "line %d=c:\\Zarvex123\\roms\r\n", i }' >"$stop/big.cfg"
cp "$stop/big.cfg" "$scratch/big.old"
(cd "$stop" && cp big.cfg new.cfg && "$bin/pathstamp" new.cfg 'D:\Z' >/dev/null && mv new.cfg "$scratch/big.new")
for signal in INT TERM KILL INT TERM KILL; do
  for delay in 0.01 0.05 0.1 0.2; do
    (cd "$stop" && exec "$bin/pathstamp" big.cfg 'D:\Z' >/dev/null 2>&1) &
    sleep "$delay"
    kill "-$signal" $! 2>/dev/null
    wait $! 2>/dev/null
    checks=$((checks + 1))
    cmp -s "$stop/big.cfg" "$scratch/big.old" || cmp -s "$stop/big.cfg" "$scratch/big.new" ||
      fail "SIG$signal after ${delay}s left a target that is neither the old nor the new content"
    cp "$scratch/big.old" "$stop/big.cfg"
    [ "$signal" = KILL ] && rm -f "$stop"/.big.cfg.??????
    [ "$signal" = KILL ] || check "SIG$signal after ${delay}s left temporary files" no_temporaries "$stop"
  done
done

echo "$checks checks, $failures failed"
[ $failures -eq 0 ]
