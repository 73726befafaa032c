#!/usr/bin/env bash
# Injects file-system faults under the three tools and checks that each one either does its job or
# fails with a message and a non-zero status, and that no file that existed before the run is
# lost, truncated or half-written, nor any temporary file or backup left behind. Also races the
# tools against each other and against another user who swaps links in a shared folder, kills and
# signals them at chosen moments of a rewrite in place, and makes its writes fail with strace.
#
# Usage: faults.sh <folder of the executables>
# ZV_FAULTS_SCALE=N divides the sizes of the large files by N (a sanitizer build is several times
# slower; the rows are the same).
# Needs root and mount namespaces (it re-runs itself under `unshare -m`); exits 77 (skipped)
# without them. Needs strace and a C compiler (`cc`) for some rows, which fail without them.
set -uo pipefail

bin=$(cd "$1" && pwd)
scale=${ZV_FAULTS_SCALE:-1}
if [ -z "${ZV_FAULTS_INSIDE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "needs root and mount namespaces: skipped"
    exit 77
  fi
  ZV_FAULTS_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(realpath "$(mktemp -d -t zv-faults.XXXXXX)")
chmod 711 "$scratch" # other users reach their own folders inside
protected_symlinks=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
script_pid=$$
# A background subshell killed before it execs runs the EXIT trap too, with $BASHPID not always
# right yet: only the script's own process (as the kernel names it) cleans up.
clean_up() {
  local pid
  read -r pid _ </proc/self/stat
  [ "$pid" = "$script_pid" ] || return 0
  restore_link_protection
  umount -R "$scratch"/* 2>/dev/null
  rm -rf "$scratch"
}
trap clean_up EXIT
# The tools' temporary folder: kept empty between runs, so whatever a run leaves there is a stray.
export TMPDIR=$scratch/tmp
mkdir -m 1777 "$TMPDIR"
ulimit -c 0
failures=0
checks=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_under <expected status: 0 or "nonzero"> <folder> <wrapper...> -- <tool> <args...>: runs the
# tool in the folder, started by the wrapper (setpriv, env, strace; none after a bare --), and
# checks its status; its output is kept in $out and $err.
run_under() {
  local want=$1 dir=$2 wrapper=()
  shift 2
  while [ "$1" != -- ]; do
    wrapper+=("$1")
    shift
  done
  local tool=$2
  shift 2
  out=$(cd "$dir" && timeout 20 "${wrapper[@]}" "$bin/$tool" "$@" 2>"$scratch/stderr")
  status=$?
  err=$(cat "$scratch/stderr")
  checks=$((checks + 1))
  local how="$tool $* in $dir${wrapper[*]:+ (through ${wrapper[*]})}"
  if { [ "$want" = 0 ] && [ $status -ne 0 ]; } || { [ "$want" != 0 ] && [ $status -eq 0 ]; }; then
    fail "$how: status $status, wanted $want (out: $out; err: $err)"
  fi
  if [ "$want" != 0 ] && [ -z "$err$out" ]; then fail "$how: failed without a word"; fi
}

# run <expected status: 0 or "nonzero"> <folder> <tool> <args...>: run_under without a wrapper.
run() {
  local want=$1 dir=$2
  shift 2
  run_under "$want" "$dir" -- "$@"
}

# as <uid> <gid> [groups] -- <command...>: runs a command as another user.
as() {
  local uid=$1 gid=$2 groups=$3
  shift 4
  setpriv --reuid="$uid" --regid="$gid" --groups="$groups" "$@"
}

# run_as <uid> <gid> <groups> <expected status> <folder> <tool> <args...>
run_as() {
  local uid=$1 gid=$2 groups=$3
  shift 3
  run_under "$1" "$2" setpriv --reuid="$uid" --regid="$gid" --groups="$groups" -- "${@:3}"
}

# check <description> <test command...>
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

# stray_files <folder>: what runs left in the folder (temporary files `.NAME.XXXXXX` and
# `.zv-XXXXXX`, backups `.NAME.zv-old`) and in $TMPDIR (anything).
stray_files() {
  find "$1" -maxdepth 1 \( -name '.*.??????' -o -name '.zv-??????' -o -name '.*.zv-old' \) 2>/dev/null
  find "$TMPDIR" -mindepth 1 -maxdepth 1 2>/dev/null
}

clear_strays() { # <folder>
  local stray
  stray_files "$1" | while IFS= read -r stray; do rm -rf -- "$stray" 2>/dev/null; done
}

# no_temporaries <folder>: nothing stray; what is found is named, then removed for the next rows.
no_temporaries() {
  local stray
  stray=$(stray_files "$1")
  [ -z "$stray" ] && return 0
  echo "left: $stray"
  clear_strays "$1"
  return 1
}

# same <file> <copy>: the file is byte for byte its copy, and nothing stray is left.
same() {
  checks=$((checks + 1))
  cmp -s "$1" "$2" || fail "$1 changed"
  local stray
  stray=$(stray_files "$(dirname "$1")")
  [ -z "$stray" ] || fail "temporary files left: $stray"
  clear_strays "$(dirname "$1")"
}

placeholder_file() { # <path> <lines>
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "line %d=c:\\Zarvex123\\roms\\%d\r\n", i, i }' >"$1"
}

contains() { # <text> <part...>: the text holds every part
  local text=$1 part
  shift
  for part in "$@"; do
    [[ $text == *"$part"* ]] || return 1
  done
}

lacks() { [[ $1 != *"$2"* ]]; } # <text> <part>

# The link rows see the tools' own rule only with the kernel's guard off (fs.protected_symlinks=0);
# the setting is put back after them and at the end.
unprotect_links() {
  sysctl -qw fs.protected_symlinks=0 2>/dev/null ||
    echo "note: fs.protected_symlinks stays $protected_symlinks: the kernel guards these links too"
}

restore_link_protection() {
  [ -z "$protected_symlinks" ] || sysctl -qw fs.protected_symlinks="$protected_symlinks" 2>/dev/null
}

# attempt <folder> <tool> <args...>: runs the tool whatever comes of it; its standard error in $err.
attempt() {
  local dir=$1 tool=$2
  shift 2
  (cd "$dir" && timeout 20 "$bin/$tool" "$@" >/dev/null 2>"$scratch/stderr")
  err=$(cat "$scratch/stderr")
}

# launch <name> <folder> <command...>: starts the command in the folder in the background with
# SIGINT and SIGQUIT at their defaults (a script's background job ignores them); $! is its process,
# its output goes to $scratch/<name>.out and .err.
launch() {
  local name=$1 dir=$2
  shift 2
  (trap - INT QUIT && cd "$dir" && exec "$@" >"$scratch/$name.out" 2>"$scratch/$name.err") 2>/dev/null &
}

# interrupt <signal> <seconds> <folder> <tool> <args...>: starts the tool, sends it the signal after
# the delay and waits for its end. Call it with 2>/dev/null: bash reports the signal.
interrupt() {
  local signal=$1 delay=$2 dir=$3 tool=$4
  shift 4
  launch signalled "$dir" "$bin/$tool" "$@"
  sleep "$delay"
  kill "-$signal" $! 2>/dev/null
  wait $!
}

# micros <command...>: runs the command and prints how long it took, in microseconds.
micros() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  echo $((($(date +%s%N) - start) / 1000))
}

scaled() { awk -v us="$1" -v f="$2" 'BEGIN { printf "%.4f", us * f / 1e6 }'; } # <micros> <fraction>

# all_rounds <what> <rounds> [<failure>...]: one check over the rounds of a race, naming the first
# failures.
all_rounds() {
  local what=$1 rounds=$2
  shift 2
  checks=$((checks + 1))
  [ $# -eq 0 ] || fail "$what: $# failures in $rounds rounds: $(printf '%s; ' "${@:1:3}")"
}

old_or_new() { # <what> <target> <old content> <new content>
  checks=$((checks + 1))
  cmp -s "$2" "$3" || cmp -s "$2" "$4" || fail "$1: the target is neither the old nor the new content"
}

# edit_of <tool>: sets $edit (the tool's arguments for big.cfg) and $edited (the file it makes).
# Both edits change the file from its first megabyte on, so that a write cut short shows.
edit_of() {
  if [ "$1" = pathstamp ]; then
    edit=(big.cfg 'D:\Games') edited=$data/big.stamped
  else
    edit=(big.cfg 'line 5=' NORMAL DEL) edited=$data/big.deleted
  fi
}

# small_edit <tool>: sets $small (the tool's arguments after the file name) and $mark (a text that
# the edited file holds).
small_edit() {
  if [ "$1" = pathstamp ]; then
    small=('D:\Z') mark='D:\Z'
  else
    small=('added line') mark='added line'
  fi
}

# fresh <folder> [linked]: big.cfg in the folder holds big.old; `linked` gives it a second name,
# big.cfg.link, so that the tools rewrite it in place.
fresh() {
  rm -f "$1/big.cfg" "$1/big.cfg.link"
  cp "$data/big.old" "$1/big.cfg"
  [ "${2:-}" != linked ] || ln "$1/big.cfg" "$1/big.cfg.link"
}

# strace, quiet, following children; LeakSanitizer, which cannot run under ptrace, is off for the
# tools of a sanitizer build.
tracer=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq)
write_calls=write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,splice
file_calls=$write_calls,ftruncate,fsync,fdatasync

# target_calls <folder> <tool> <args...>: runs the tool on <folder>/big.cfg under strace and prints
# "<system call> <number> <kind>" for each call of $file_calls on big.cfg, numbered as strace's
# `when=` counts that call's uses of big.cfg under -P. <kind> is `write` (into big.cfg), `read`
# (from it: a copy_file_range to the backup, say) or `flush` (ftruncate, fsync, fdatasync).
target_calls() {
  local dir=$1 tool=$2
  shift 2
  (cd "$dir" && "${tracer[@]}" -y -o "$scratch/trace" -P "$dir/big.cfg" -e trace="$file_calls" \
    "$bin/$tool" "$@" >/dev/null 2>&1)
  awk -v target="<$dir/big.cfg>" '
    { sub(/^[0-9]+ +/, ""); call = substr($0, 1, index($0, "(") - 1) }
    call !~ /^[a-z0-9_]+$/ { next }
    {
      split(substr($0, length(call) + 2), args, ", ")
      fd = (call == "copy_file_range" || call == "splice") ? args[3] : args[1]
      sub(/>\).*/, ">", fd)
      kind = substr(fd, length(fd) - length(target) + 1) == target ? "write" : "read"
      if (call ~ /^(ftruncate|fsync|fdatasync)$/) kind = "flush"
      print call, ++uses[call], kind
    }' "$scratch/trace"
}

# into_file <target_calls lines>: sets $into to the writes into the file, "<system call> <number>"
# each, in their order.
into_file() {
  mapfile -t into < <(printf '%s\n' "$1" | awk '$3 == "write" { print $1, $2 }')
}

nth_write() { printf '%s\n' "$1" | awk -v n="$2" '$3 == "write" && ++k == n { print NR; exit }'; } # <lines> <n>

# flush_after_writes <target_calls lines>: the line of the first flush after the last write.
flush_after_writes() {
  printf '%s\n' "$1" | awk '{ kind[NR] = $3 } $3 == "write" { last = NR }
    END { for (i = last + 1; i <= NR; i++) if (kind[i] == "flush") { print i; exit } }'
}

call_at() { printf '%s\n' "$1" | awk -v n="$2" 'NR == n { print $1, $2 }'; } # <lines> <line>

# failing_from <target_calls lines> <line> [<more>]: strace options (one a line) that fail with EIO
# the call at that line and every call of $file_calls on the file after it; <more> is added to each
# (:signal=TERM).
failing_from() {
  printf '%s\n' "$1" | awk -v from="$2" -v more="${3:-}" -v calls="$file_calls" '
    BEGIN { count = split(calls, list, ",") }
    NR == from { found = 1; exit }
    { before[$1]++ }
    END {
      if (found) for (i = 1; i <= count; i++)
        printf "-e\ninject=%s:error=EIO%s:when=%d+\n", list[i], more, before[list[i]] + 1
    }'
}

# swap <swapper args...>: user 65534 runs the swapper in $shared until stop_swapping, which fails
# with the swapper's message when it stopped by itself (a tool took a name of the user's over).
swap() {
  : >"$scratch/swapper.err"
  launch swapper "$shared" setpriv --reuid=65534 --regid=65534 --groups=65534 "$swapper" "$@"
  swapping=$!
}

stop_swapping() {
  local status
  kill -TERM "$swapping" 2>/dev/null
  wait "$swapping"
  status=$?
  # 143: the SIGTERM came before the swapper could catch it.
  [ $status = 0 ] || [ $status = 143 ] && return 0
  cat "$scratch/swapper.err"
  return 1
}

plant_file_race() { # mine.cfg, the user's file, and lnk, her link to the secret
  rm -rf "$shared/mine.cfg" "$shared/lnk"
  placeholder_file "$shared/mine.cfg" 3 && chown 65534:65534 "$shared/mine.cfg"
  ln -s "$private/secret.cfg" "$shared/lnk" && chown -h 65534:65534 "$shared/lnk"
}

plant_folder_race() { # d, the user's folder holding app.cfg, and e, her link to the private folder
  rm -rf "$shared/d" "$shared/e"
  mkdir "$shared/d" && placeholder_file "$shared/d/app.cfg" 3 && chown -R 65534:65534 "$shared/d"
  ln -s "$private" "$shared/e" && chown -h 65534:65534 "$shared/e"
}

# secret_race <what> <rounds> <plant> <A> <B> <target>: the user exchanges A and B (renameat2
# RENAME_EXCHANGE) over and over while Pathstamp or Linekeep (by turns) edits the target as root,
# once a round. The secret is never written, and its bytes reach no file that another user owns or
# may read. The race is planted afresh whenever neither name is a link any more (a tool replaced
# the link) and after a failed round.
secret_race() {
  local what=$1 rounds=$2 plant=$3 a=$4 b=$5 target=$6 round secret leaked failed=() signature before
  local secret_files=("$private/secret.cfg" "$private/app.cfg") # in a folder only root may enter
  for secret in "${secret_files[@]}"; do
    cp "$scratch/secret.orig" "$secret" && chmod 600 "$secret"
  done
  signature=$(stat -c '%u %a %s %y' "${secret_files[@]}")
  "$plant" && swap exchange "$a" "$b"
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 0 ]; then
      attempt "$shared" pathstamp "$target" 'D:\Z'
    else
      attempt "$shared" linekeep "$target" "line $round"
    fi
    before=${#failed[@]}
    if [ "$(stat -c '%u %a %s %y' "${secret_files[@]}")" != "$signature" ]; then
      failed+=("round $round: the secret was written, or its owner or mode changed")
      for secret in "${secret_files[@]}"; do
        cp "$scratch/secret.orig" "$secret" && chmod 600 "$secret" && chown 0:0 "$secret"
      done
      signature=$(stat -c '%u %a %s %y' "${secret_files[@]}")
    fi
    leaked=$(exposed TOPSECRET "$shared" "$TMPDIR")
    [ -z "$leaked" ] || failed+=("round $round: the secret's bytes are in $leaked, open to another user")
    if [ ${#failed[@]} != "$before" ] || { [ ! -L "$shared/$a" ] && [ ! -L "$shared/$b" ]; }; then
      stop_swapping >/dev/null || failed+=("round $round: the swapper stopped: $(cat "$scratch/swapper.err")")
      "$plant" && swap exchange "$a" "$b"
    fi
  done
  stop_swapping >/dev/null || failed+=("the swapper stopped: $(cat "$scratch/swapper.err")")
  clear_strays "$shared"
  all_rounds "$what" "$rounds" "${failed[@]}"
}

# exposed <token> <folder...>: the files in the folders that hold the token and that a user other
# than root owns or may read (files that are gone by the time they are looked at are passed over).
exposed() {
  local token=$1 file owner mode
  shift
  grep -rlF -- "$token" "$@" 2>/dev/null | while IFS= read -r file; do
    read -r owner mode < <(stat -c '%u %a' "$file" 2>/dev/null) || continue
    { [ "$owner" = 0 ] && [ $((8#$mode & 8#044)) -eq 0 ]; } || echo "$file"
  done
}

# A configuration file of ~30 MB (divided by the scale), big.old, and what Pathstamp and Linekeep
# make of it (see edit_of).
data=$scratch/data && mkdir "$data"
placeholder_file "$data/big.old" $((800000 / scale))
cp "$data/big.old" "$data/big.cfg" && (cd "$data" && "$bin/pathstamp" big.cfg 'D:\Games' >/dev/null)
mv "$data/big.cfg" "$data/big.stamped"
grep -v '^line 5=' "$data/big.old" >"$data/big.deleted"
{ cat "$data/big.stamped" && printf 'ADDED-LINE\r\n'; } >"$data/big.both"

have_strace=1
command -v strace >/dev/null ||
  { fail "strace is missing (.ci/install-packages installs it): the injected failures do not run"; have_strace=; }

have_swapper=1
swapper=$scratch/swapper
cc -O2 -Wall -Wextra -Werror -o "$swapper" "$here/swapper.c" ||
  { fail "cannot build $here/swapper.c: the rows that swap links do not run"; have_swapper=; }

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

long_line=$((100000000 / scale))
echo "== a single line of $long_line bytes"
big=$scratch/big && mkdir "$big"
{ printf 'c:\\zarvex123'; head -c "$long_line" /dev/zero | tr '\0' 'a'; printf 'C:\\ZARVEX123'; } >"$big/one.cfg"
run 0 "$big" pathstamp one.cfg 'D:\Z'
checks=$((checks + 1))
{ [ "$(head -c 4 "$big/one.cfg")" = 'D:\Z' ] && cmp -s <(tail -c 6 "$big/one.cfg") <(printf 'D:\\Z\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq $((long_line + 10)) ]; } || fail "the long line was not rewritten whole"
run 0 "$big" linekeep one.cfg 'added'
checks=$((checks + 1))
{ cmp -s <(tail -c 13 "$big/one.cfg") <(printf 'D:\\Z\r\nadded\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq $((long_line + 17)) ]; } || fail "the added line is missing"
mkdir "$big/roms" && mv "$big/one.cfg" "$big/roms/games.txt" && echo added >"$big/roms/excluderoms.lst"
run 0 "$big" luckdip roms games.txt
checks=$((checks + 1))
[ "$(stat -c %s "$big/SetROM.bat")" -eq $((long_line + 24)) ] || fail "the picked long line was cut"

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

unprotect_links
echo "== a planted SetROM.bat link in a shared sticky folder"
sticky=$scratch/sticky && mkdir "$sticky" && chmod 1777 "$sticky"
mkdir "$sticky/roms" && touch "$sticky/roms/game.nes"
printf 'precious\n' >"$scratch/victim" && cp "$scratch/victim" "$scratch/victim.orig"
(cd "$sticky" && as 65534 65534 65534 -- ln -s "$scratch/victim" SetROM.bat)
run nonzero "$sticky" luckdip roms
same "$scratch/victim" "$scratch/victim.orig"
check "the planted link is gone" test -L "$sticky/SetROM.bat"

echo "== links in a shared sticky folder, at every component of the path"
shared=$scratch/shared && mkdir -m 1777 "$shared"
private=$scratch/private && mkdir -m 700 "$private"
placeholder_file "$private/victim.cfg" 3 && cp "$private/victim.cfg" "$scratch/victim.cfg.orig"
ln -s "$private" "$shared/cfgdir" && chown -h 65534:65534 "$shared/cfgdir"
for path in cfgdir/victim.cfg 'cfgdir\victim.cfg' "$shared/cfgdir/victim.cfg"; do
  for tool in linekeep pathstamp; do
    small_edit "$tool"
    run nonzero "$shared" "$tool" "$path" "${small[@]}"
    same "$private/victim.cfg" "$scratch/victim.cfg.orig"
    cp "$scratch/victim.cfg.orig" "$private/victim.cfg"
  done
done
# The caller's own link, and a link of the folder's owner, are followed.
ln -s "$private" "$shared/rootdir"
run 0 "$shared" linekeep rootdir/victim.cfg 'root link'
check "root's own link in a shared folder was not followed" grep -q 'root link' "$private/victim.cfg"
owned=$scratch/owned && mkdir -m 1777 "$owned" && chown 65534:65534 "$owned"
ln -s "$private" "$owned/cfgdir" && chown -h 65534:65534 "$owned/cfgdir"
run 0 "$owned" pathstamp cfgdir/victim.cfg 'D:\Z'
check "the link of the shared folder's owner was not followed" grep -q 'D:\\Z' "$private/victim.cfg"

if [ -n "$have_swapper" ]; then
  echo "== another user swaps links in the shared folder during the runs"
  outside=$scratch/outside.cfg && placeholder_file "$outside" 3 && cp "$outside" "$scratch/outside.orig"
  # t.cfg turns into a link to a file of root's and back into a file (a copy, or a second name of
  # t-src.cfg, which the tools rewrite in place), over and over.
  for how in copy link; do
    rm -f "$shared/t.cfg" "$shared/t-src.cfg"
    placeholder_file "$shared/t-src.cfg" 3 && cp "$shared/t-src.cfg" "$shared/t.cfg"
    chown 65534:65534 "$shared/t-src.cfg" "$shared/t.cfg"
    swap flip t.cfg "$outside" t-src.cfg "$how"
    for round in $(seq 15); do
      attempt "$shared" pathstamp t.cfg 'D:\Z'
      attempt "$shared" linekeep t.cfg "line $round"
    done
    check "t.cfg swapped for a link ($how): the swapper stopped early" stop_swapping
    check "t.cfg swapped for a link ($how): the file of root's behind it was written" \
      cmp -s "$outside" "$scratch/outside.orig"
    cp "$scratch/outside.orig" "$outside"
  done
  # A planted SetROM.bat, a second name of a file of the user's, turns into a link and back.
  mkdir -p "$shared/roms" && touch "$shared/roms/game.nes"
  printf 'set ROMPICKED=mine\r\n' >"$shared/own.bat" && chown 65534:65534 "$shared/own.bat"
  ln "$shared/own.bat" "$shared/SetROM.bat"
  swap flip SetROM.bat "$outside" own.bat link
  for round in $(seq 40); do
    attempt "$shared" luckdip roms
  done
  check "SetROM.bat swapped for a link: the swapper stopped early" stop_swapping
  check "SetROM.bat swapped for a link: the file of root's behind it was written" \
    cmp -s "$outside" "$scratch/outside.orig"

  # The user's own file and her link to a secret of root's (0600, in a folder only root may
  # enter) trade places over and over: as the last component of the path, then as a folder.
  for n in 1 2 3; do printf 'TOPSECRET %d=c:\\Zarvex123\r\n' "$n"; done >"$scratch/secret.orig"
  secret_race "mine.cfg exchanged with a link to a secret" 60 plant_file_race mine.cfg lnk mine.cfg
  secret_race "folder d exchanged with a link to a private folder" 40 plant_folder_race d e d/app.cfg
fi
restore_link_protection

echo "== interrupted runs"
stop=$scratch/stop && mkdir "$stop"
awk -v n=$((3000000 / scale)) 'BEGIN { for (i = 0; i < n; i++) printf "line %d=c:\\Zarvex123\\roms\r\n", i }' >"$stop/big.cfg"
cp "$stop/big.cfg" "$scratch/big.old"
(cd "$stop" && cp big.cfg new.cfg && "$bin/pathstamp" new.cfg 'D:\Z' >/dev/null && mv new.cfg "$scratch/big.new")
for signal in INT TERM KILL INT TERM KILL; do
  for delay in 0.01 0.05 0.1 0.2; do
    (cd "$stop" && exec "$bin/pathstamp" big.cfg 'D:\Z' >/dev/null 2>&1) 2>/dev/null &
    sleep "$delay"
    kill "-$signal" $! 2>/dev/null
    wait $! 2>/dev/null
    checks=$((checks + 1))
    cmp -s "$stop/big.cfg" "$scratch/big.old" || cmp -s "$stop/big.cfg" "$scratch/big.new" ||
      fail "SIG$signal after ${delay}s left a target that is neither the old nor the new content"
    cp "$scratch/big.old" "$stop/big.cfg"
    [ "$signal" = KILL ] && clear_strays "$stop"
    [ "$signal" = KILL ] || check "SIG$signal after ${delay}s left temporary files" no_temporaries "$stop"
  done
done

# How long a run on big.cfg takes, in microseconds, per tool and way: took[<tool> rename|inplace].
declare -A took
measure=$scratch/measure && mkdir "$measure"
for tool in pathstamp linekeep; do
  edit_of "$tool"
  for way in rename inplace; do
    fresh "$measure" "$([ $way = inplace ] && echo linked)"
    took[$tool $way]=$(cd "$measure" && micros "$bin/$tool" "${edit[@]}")
    check "$tool ($way) made something else of big.cfg" cmp -s "$measure/big.cfg" "$edited"
  done
done

echo "== concurrent runs wait for each other"
race=$scratch/race && mkdir "$race"
# Linekeep starts while Pathstamp rewrites the file: it waits and adds its line to the result.
failed=()
for fraction in 0 0.1 0.3 0.5 0.8; do
  fresh "$race"
  launch stamp "$race" "$bin/pathstamp" big.cfg 'D:\Games'
  stamp=$!
  sleep "$(scaled "${took[pathstamp rename]}" "$fraction")"
  launch keep "$race" "$bin/linekeep" big.cfg ADDED-LINE
  keep=$!
  wait $stamp
  stamp_status=$?
  wait $keep
  keep_status=$?
  when="linekeep ${fraction}T after pathstamp"
  if [ $stamp_status -ne 0 ] || [ $keep_status -ne 0 ]; then
    failed+=("$when: statuses $stamp_status and $keep_status ($(cat "$scratch/stamp.err" "$scratch/keep.err"))")
  elif ! cmp -s "$race/big.cfg" "$data/big.both"; then
    failed+=("$when: the file is not Pathstamp's result plus the added line")
  fi
done
all_rounds "pathstamp and linekeep on one 30 MB file" 5 "${failed[@]}"
check "pathstamp and linekeep on one 30 MB file left temporary files" no_temporaries "$race"
# Two Linekeeps add a line each at the same moment: both lines are there, once each.
failed=()
for round in $(seq 30); do
  placeholder_file "$race/small.cfg" 3
  launch first "$race" "$bin/linekeep" small.cfg textA
  first=$!
  launch second "$race" "$bin/linekeep" small.cfg textB
  second=$!
  wait $first
  first_status=$?
  wait $second
  second_status=$?
  counts="$(grep -c '^textA' "$race/small.cfg") $(grep -c '^textB' "$race/small.cfg")"
  said="$(grep -c 'Occurence added!' "$scratch/first.out") $(grep -c 'Occurence added!' "$scratch/second.out")"
  if [ "$first_status $second_status" != "0 0" ] || [ "$counts" != "1 1" ] || [ "$said" != "1 1" ]; then
    failed+=("round $round: statuses $first_status $second_status, lines textA and textB $counts times, 'Occurence added!' $said times")
  fi
done
all_rounds "two linekeeps adding at once" 30 "${failed[@]}"
# Another process holds the file's lock and then appends a line through its own descriptor: a
# tool started meanwhile waits for it and edits the result.
for tool in linekeep pathstamp; do
  placeholder_file "$race/held.cfg" 3
  rm -f "$scratch/locked"
  (exec 9>>"$race/held.cfg" && flock -x 9 && : >"$scratch/locked" && sleep 0.3 &&
    printf 'HOLDER=c:\\Zarvex123\r\n' >&9) &
  holder=$!
  for _ in $(seq 200); do
    [ -e "$scratch/locked" ] && break
    sleep 0.01
  done
  placeholder_file "$scratch/held.expected" 3 && printf 'HOLDER=c:\\Zarvex123\r\n' >>"$scratch/held.expected"
  if [ "$tool" = linekeep ]; then
    run 0 "$race" linekeep held.cfg ADDED-LINE
    printf 'ADDED-LINE\r\n' >>"$scratch/held.expected"
  else
    run 0 "$race" pathstamp held.cfg 'D:\Z'
    sed -i 's/c:\\Zarvex123/D:\\Z/g' "$scratch/held.expected"
  fi
  wait $holder
  check "$tool did not wait for the lock holder: the file is not its line plus the edit (HOLDER lines: $(grep -c '^HOLDER=' "$race/held.cfg"))" \
    cmp -s "$race/held.cfg" "$scratch/held.expected"
done

echo "== a rewrite in place can be undone"
inplace=$scratch/inplace && mkdir "$inplace"
backup=$inplace/.big.cfg.zv-old

# undoable <what>: after a run on $inplace/big.cfg was killed, the file is the old or the new
# content ($edited), or its backup .big.cfg.zv-old holds the old content; a backup left behind is
# named by the next run, unless it holds what the file holds (then it goes without a word). What
# the run left is then removed.
undoable() {
  checks=$((checks + 1))
  cmp -s "$inplace/big.cfg" "$data/big.old" || cmp -s "$inplace/big.cfg" "$edited" ||
    cmp -s "$backup" "$data/big.old" ||
    fail "$1: big.cfg is torn and no backup .big.cfg.zv-old beside it holds the old content"
  if [ -e "$backup" ] && ! cmp -s "$backup" "$inplace/big.cfg"; then
    attempt "$inplace" linekeep big.cfg 'next run'
    check "$1: the next run does not name the backup left behind (err: $err)" contains "$err" .big.cfg.zv-old
  fi
  clear_strays "$inplace"
}

# double_failure <tool> <what fails> <line>: the call at that line of the tool's calls on big.cfg
# fails with EIO and so does every later one, putting the old content back included, and a SIGTERM
# comes meanwhile: the run fails, its message names the backup, and the backup keeps the old content.
double_failure() {
  local tool=$1 what="$1, $2 failing and the restore too" failing
  mapfile -t failing < <(failing_from "${calls[$tool]}" "$3" :signal=TERM)
  fresh "$inplace" linked
  run_under nonzero "$inplace" "${tracer[@]}" -o /dev/null -P "$inplace/big.cfg" -e trace="$file_calls" \
    "${failing[@]}" -- "$tool" "${edit[@]}"
  check "$what: the message does not name the backup .big.cfg.zv-old (err: $err)" contains "$err" .big.cfg.zv-old
  check "$what: no backup .big.cfg.zv-old holding the old content" cmp -s "$backup" "$data/big.old"
  clear_strays "$inplace"
}

# restored <tool> <what fails> <line>: only the call at that line fails with EIO: the run fails, and
# big.cfg is as it was with nothing left behind.
restored() {
  local what="$1, $2 failing" at
  at=$(call_at "${calls[$1]}" "$3")
  fresh "$inplace" linked
  run_under nonzero "$inplace" "${tracer[@]}" -o /dev/null -P "$inplace/big.cfg" -e trace="$file_calls" \
    -e "inject=${at% *}:error=EIO:when=${at#* }" -- "$1" "${edit[@]}"
  check "$what: big.cfg is not as it was" cmp -s "$inplace/big.cfg" "$data/big.old"
  check "$what: left behind" no_temporaries "$inplace"
}

declare -A calls # the calls on big.cfg of a run in place, per tool (see target_calls)
for tool in pathstamp linekeep; do
  edit_of "$tool"
  [ -n "$have_strace" ] || break
  fresh "$inplace" linked
  calls[$tool]=$(target_calls "$inplace" "$tool" "${edit[@]}")
  clear_strays "$inplace"
  into_file "${calls[$tool]}"
  count=${#into[@]}
  check "$tool in place: strace saw no write into big.cfg" test "$count" -gt 0
  [ "$count" -gt 0 ] || continue
  # SIGKILL as it starts the second, middle and last of its writes into the file (the first when
  # there is only one).
  for at in $(printf '%s\n' $((count > 1)) $((count / 2)) $((count - 1)) | sort -nu); do
    fresh "$inplace" linked
    { (cd "$inplace" && exec "${tracer[@]}" -o /dev/null -P "$inplace/big.cfg" -e trace="$write_calls" \
      -e "inject=${into[at]% *}:signal=KILL:when=${into[at]#* }" "$bin/$tool" "${edit[@]}" >/dev/null); } 2>/dev/null
    undoable "$tool in place, SIGKILL at write $((at + 1)) of $count into big.cfg (${into[at]})"
  done
  # A write, or the flush after the writes, fails after the file has changed.
  flush=$(flush_after_writes "${calls[$tool]}")
  [ "$count" -lt 2 ] || double_failure "$tool" "the second write into big.cfg" "$(nth_write "${calls[$tool]}" 2)"
  [ -z "$flush" ] || double_failure "$tool" "the flush after the writes ($(call_at "${calls[$tool]}" "$flush"))" "$flush"
  restored "$tool" "the middle write into big.cfg" "$(nth_write "${calls[$tool]}" $((count / 2 + 1)))"
  [ -z "$flush" ] || restored "$tool" "the flush after the writes" "$flush"
  check "$tool in place: strace saw no ftruncate, fsync or fdatasync of big.cfg after its writes" test -n "$flush"
done
# SIGKILL at moments of the whole run.
tools=(pathstamp linekeep)
index=0
for fraction in 0.3 0.5 0.7 0.8 0.9 1.0; do
  tool=${tools[index++ % 2]}
  edit_of "$tool"
  fresh "$inplace" linked
  interrupt KILL "$(scaled "${took[$tool inplace]}" "$fraction")" "$inplace" "$tool" "${edit[@]}" 2>/dev/null
  undoable "$tool in place, SIGKILL after ${fraction}T"
done

echo "== signals during a run"
renames=$scratch/renames && mkdir "$renames"
fractions=(0.1 0.3 0.5 0.7 0.9)
index=0
for signal in INT TERM HUP QUIT ALRM USR1 USR2 PIPE VTALRM PROF XFSZ; do
  tool=${tools[index % 2]}
  fraction=${fractions[index % 5]}
  index=$((index + 1))
  edit_of "$tool"
  into_file "${calls[$tool]:-}"
  if [ ${#into[@]} -gt 0 ]; then
    # In place, the signal coming as the middle write into the file starts.
    middle=${into[${#into[@]} / 2]}
    fresh "$inplace" linked
    { (cd "$inplace" && exec "${tracer[@]}" -o /dev/null -P "$inplace/big.cfg" -e trace="$write_calls" \
      -e "inject=${middle% *}:signal=$signal:when=${middle#* }" "$bin/$tool" "${edit[@]}" >/dev/null 2>&1); } 2>/dev/null
    what="$tool in place, SIG$signal at the middle write into big.cfg ($middle)"
    old_or_new "$what" "$inplace/big.cfg" "$data/big.old" "$edited"
    check "$what: left behind" no_temporaries "$inplace"
  fi
  fresh "$inplace" linked
  interrupt "$signal" "$(scaled "${took[$tool inplace]}" "$fraction")" "$inplace" "$tool" "${edit[@]}" 2>/dev/null
  old_or_new "$tool in place, SIG$signal after ${fraction}T" "$inplace/big.cfg" "$data/big.old" "$edited"
  check "$tool in place, SIG$signal after ${fraction}T: left behind" no_temporaries "$inplace"
  case $signal in
    INT | TERM | HUP | QUIT | XFSZ)
      for fraction in "${fractions[(index + 1) % 5]}" "${fractions[(index + 3) % 5]}"; do
        fresh "$renames"
        interrupt "$signal" "$(scaled "${took[$tool rename]}" "$fraction")" "$renames" "$tool" "${edit[@]}" 2>/dev/null
        old_or_new "$tool, SIG$signal after ${fraction}T" "$renames/big.cfg" "$data/big.old" "$edited"
        check "$tool, SIG$signal after ${fraction}T: left behind" no_temporaries "$renames"
      done
      ;;
  esac
done
# A SIGHUP that the caller ignores (nohup, trap '' HUP) stays ignored: the edit is done.
for tool in pathstamp linekeep; do
  edit_of "$tool"
  for ignoring in nohup "trap '' HUP"; do
    fresh "$renames"
    if [ "$ignoring" = nohup ]; then
      launch ignoring "$renames" nohup "$bin/$tool" "${edit[@]}"
    else
      launch ignoring "$renames" bash -c "$ignoring"' && exec "$0" "$@"' "$bin/$tool" "${edit[@]}"
    fi
    ignoring_pid=$!
    sleep "$(scaled "${took[$tool rename]}" 0.4)"
    kill -HUP $ignoring_pid 2>/dev/null
    { wait $ignoring_pid; } 2>/dev/null
    status=$?
    check "$tool under $ignoring ended by SIGHUP: status $status ($(cat "$scratch/ignoring.err"))" test $status -eq 0
    check "$tool under $ignoring, SIGHUP: the edit is not done" cmp -s "$renames/big.cfg" "$edited"
  done
done
clear_strays "$renames"

echo "== a file size limit below the new content (ulimit -f)"
limit=$scratch/limit && mkdir "$limit"
# The file ends on a whole KiB, the limit's unit: any byte more is too much.
placeholder_file "$scratch/limit.orig" 2000
padding=$((1024 - $(stat -c %s "$scratch/limit.orig") % 1024 + 1024 - 2))
{ head -c $((padding % 1024)) /dev/zero | tr '\0' '#' && printf '\r\n'; } >>"$scratch/limit.orig"
blocks=$(($(stat -c %s "$scratch/limit.orig") / 1024))
for links in 1 2; do
  for tool in pathstamp linekeep; do
    rm -f "$limit/emu.cfg" "$limit/emu.cfg.link"
    cp "$scratch/limit.orig" "$limit/emu.cfg"
    [ $links = 1 ] || ln "$limit/emu.cfg" "$limit/emu.cfg.link"
    if [ "$tool" = pathstamp ]; then
      grown=('D:\Games\Zarvex\install folder') # longer than the placeholder
    else
      grown=('added line')
    fi
    run_under nonzero "$limit" bash -c 'ulimit -f "$0" && exec "$@"' "$blocks" -- "$tool" emu.cfg "${grown[@]}"
    check "$tool over the file size limit ($links links): the message does not say 'File too large': $err" \
      contains "$err" "File too large"
    same "$limit/emu.cfg" "$scratch/limit.orig"
  done
done

echo "== mode, owner and capabilities kept"
home=$scratch/home && mkdir "$home" && chown 4001:4001 "$home"
caps=$scratch/caps && mkdir "$caps"
capability=0x0100000200200000000000000000000000000000
for links in 1 2; do
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    for mode in 4755 2755; do
      rm -f "$home/prog.cfg" "$home/prog.cfg.link"
      placeholder_file "$home/prog.cfg" 3 && chown 4001:4001 "$home/prog.cfg" && chmod "$mode" "$home/prog.cfg"
      [ $links = 1 ] || ln "$home/prog.cfg" "$home/prog.cfg.link"
      run_as 4001 4001 4001 0 "$home" "$tool" prog.cfg "${small[@]}"
      check "$tool by its owner (uid 4001) on a mode $mode file with $links links: mode $(stat -c %a "$home/prog.cfg") after" \
        test "$(stat -c %a "$home/prog.cfg")" = "$mode"
    done
    rm -f "$caps/cap.cfg" "$caps/cap.cfg.link"
    placeholder_file "$caps/cap.cfg" 3 && setfattr -n security.capability -v "$capability" "$caps/cap.cfg"
    [ $links = 1 ] || ln "$caps/cap.cfg" "$caps/cap.cfg.link"
    run 0 "$caps" "$tool" cap.cfg "${small[@]}"
    kept=$(getfattr --absolute-names -e hex -n security.capability "$caps/cap.cfg" 2>/dev/null | grep -o '0x[0-9a-f]*')
    check "$tool on a file with security.capability and $links links: the capability is lost (${kept:-none})" \
      test "$kept" = "$capability"
  done
done

echo "== long names, read-only and append-only folders"
names=$scratch/names && mkdir "$names"
for length in 250 255; do
  name=$(head -c $((length - 4)) /dev/zero | tr '\0' n).cfg
  for links in 1 2; do
    for tool in pathstamp linekeep; do
      small_edit "$tool"
      rm -f "$names"/*
      placeholder_file "$names/$name" 3
      [ $links = 1 ] || ln "$names/$name" "$names/other.cfg"
      run 0 "$names" "$tool" "$name" "${small[@]}"
      check "$tool on a $length-byte name with $links links did not edit it" grep -qF "$mark" "$names/$name"
      check "$tool on a $length-byte name with $links links: left behind" no_temporaries "$names"
    done
  done
done
# A writable file bind-mounted into a folder of a read-only mount.
rosrc=$scratch/rosrc romnt=$scratch/romnt && mkdir "$rosrc" "$romnt" && touch "$rosrc/emu.cfg"
placeholder_file "$scratch/bound.cfg" 3
mount --bind "$rosrc" "$romnt" && mount -o remount,ro,bind "$romnt" &&
  mount --bind "$scratch/bound.cfg" "$romnt/emu.cfg"
for tool in pathstamp linekeep; do
  small_edit "$tool"
  run 0 "$romnt" "$tool" emu.cfg "${small[@]}"
  check "$tool on a file bind-mounted into a read-only folder did not edit it" grep -qF "$mark" "$scratch/bound.cfg"
  check "$tool on a file bind-mounted into a read-only folder: left behind" no_temporaries "$romnt"
done
umount "$romnt/emu.cfg" && umount "$romnt"
# An append-only folder: edited in place, and it gets no new entry.
append=$scratch/append && mkdir "$append" && mount -t tmpfs -o size=4m tmpfs "$append"
placeholder_file "$append/emu.cfg" 3
if chattr +a "$append"; then
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    run 0 "$append" "$tool" emu.cfg "${small[@]}"
    check "$tool in an append-only folder did not edit the file" grep -qF "$mark" "$append/emu.cfg"
    check "$tool in an append-only folder left new entries: $(ls -A "$append" | tr '\n' ' ')" \
      test "$(ls -A "$append")" = emu.cfg
    check "$tool in an append-only folder: left behind" no_temporaries "$append"
  done
  chattr -a "$append"
else
  fail "chattr +a does not work on tmpfs here: the append-only folder is not tried"
fi
umount "$append"

if [ -n "$have_strace" ]; then
  echo "== a failed flush of the folder after the rename"
  flush=$scratch/flush && mkdir -p "$flush/roms" && touch "$flush/roms/game.nes"
  placeholder_file "$flush/emu.cfg" 3
  failing_flush=("${tracer[@]}" -o /dev/null -P "$flush" -e 'trace=fsync,fdatasync'
    -e 'inject=fsync,fdatasync:error=EIO:when=1+')
  run_under nonzero "$flush" "${failing_flush[@]}" -- pathstamp emu.cfg 'D:\Z'
  check "pathstamp printed Completed! though the folder could not be flushed" lacks "$out" Completed!
  run_under nonzero "$flush" "${failing_flush[@]}" -- linekeep emu.cfg 'added line'
  run_under nonzero "$flush" "${failing_flush[@]}" -- luckdip roms
  clear_strays "$flush"
fi

echo "== messages name what failed"
# Written in place (the folder is not the user's to write), the backup cannot go beside the file
# and TMPDIR names a folder that does not exist.
closed=$scratch/closed && mkdir "$closed"
placeholder_file "$closed/open.cfg" 3 && chmod 666 "$closed/open.cfg" && chmod 555 "$closed"
cp "$closed/open.cfg" "$scratch/open.orig"
for tool in pathstamp linekeep; do
  small_edit "$tool"
  run_under nonzero "$closed" env TMPDIR=/nonexistent setpriv --reuid=65534 --regid=65534 --groups=65534 \
    -- "$tool" open.cfg "${small[@]}"
  check "$tool with TMPDIR=/nonexistent: the message does not name TMPDIR and /nonexistent: $err" \
    contains "$err" TMPDIR /nonexistent
  same "$closed/open.cfg" "$scratch/open.orig"
done

# Rows for a save under exhausted resources and other programs' interference, one file a family.
source "$here/helpers.sh"
for family in in_place_limits locks backups kills fat; do
  source "$here/$family.sh"
done

echo "$checks checks, $failures failed"
[ $failures -eq 0 ]
