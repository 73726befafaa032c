# The helpers of the fault rows (sourced by faults.sh): running the tools and checking what they
# leave, tracing their calls, racing another user, holding locks, and stopping a tool at a call.

# How long a run may take before it counts as hung: generous, as the builds and the other tests
# share the processors with these rows.
run_limit=120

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
  out=$(cd "$dir" && timeout "$run_limit" "${wrapper[@]}" "$bin/$tool" "$@" 2>"$scratch/stderr")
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

# collect_strays <folder>: $strays holds what runs left in the folder (temporary files
# `.NAME.XXXXXX` and `.zv-XXXXXX`, backups `.NAME.zv-old` among the first), in $TMPDIR and in
# /var/tmp (anything). Globs, not find: the rows call this thousands of times.
collect_strays() {
  local entry
  strays=()
  for entry in "$1"/.*.?????? "$1"/.zv-?????? "$TMPDIR"/* "$TMPDIR"/.[!.]* "$TMPDIR"/..?* \
    /var/tmp/* /var/tmp/.[!.]*; do
    if [ -e "$entry" ] || [ -L "$entry" ]; then strays+=("$entry"); fi
  done
}

# stray_files <folder>: the strays, one a line.
stray_files() {
  collect_strays "$1"
  [ ${#strays[@]} -eq 0 ] || printf '%s\n' "${strays[@]}"
}

clear_strays() { # <folder>
  collect_strays "$1"
  [ ${#strays[@]} -eq 0 ] || rm -rf -- "${strays[@]}" 2>/dev/null
}

# no_temporaries <folder>: nothing stray; what is found is named, then removed for the next rows.
no_temporaries() {
  collect_strays "$1"
  [ ${#strays[@]} -eq 0 ] && return 0
  echo "left: ${strays[*]}"
  rm -rf -- "${strays[@]}" 2>/dev/null
  return 1
}

# same <file> <copy>: the file is byte for byte its copy, and nothing stray is left.
same() {
  checks=$((checks + 1))
  cmp -s "$1" "$2" || fail "$1 changed"
  collect_strays "$(dirname "$1")"
  [ ${#strays[@]} -eq 0 ] && return 0
  fail "temporary files left: ${strays[*]}"
  rm -rf -- "${strays[@]}" 2>/dev/null
}

# small_edit_of <tool> <original> <result>: writes what the tool's small edit (small_edit) makes
# of a file of placeholder lines, worked out here, never by the tool under test.
small_edit_of() {
  if [ "$1" = pathstamp ]; then
    sed 's/c:\\Zarvex123/D:\\Z/g' "$2" >"$3"
  else
    { cat "$2" && printf 'added line\r\n'; } >"$3"
  fi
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
# the setting is put back after them and at the end. The setting is the machine's: runs of this
# script side by side (the sanitizer and the release build) take turns, under a lock, each putting
# back what it found.
link_guard_lock=/tmp/zv-faults-protected-symlinks.lock
unprotect_links() {
  exec {link_guard}>>"$link_guard_lock"
  if ! flock -w 900 "$link_guard"; then
    echo "note: another run keeps fs.protected_symlinks for 15 minutes; these rows go on without it"
  fi
  protected_symlinks=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
  sysctl -qw fs.protected_symlinks=0 2>/dev/null ||
    echo "note: fs.protected_symlinks stays $protected_symlinks: the kernel guards these links too"
}

restore_link_protection() {
  [ -z "$protected_symlinks" ] || sysctl -qw fs.protected_symlinks="$protected_symlinks" 2>/dev/null
  protected_symlinks=
  if [ -n "${link_guard:-}" ]; then
    exec {link_guard}>&-
    link_guard=
  fi
}

# attempt <folder> <tool> <args...>: runs the tool whatever comes of it; its standard error in $err.
attempt() {
  local dir=$1 tool=$2
  shift 2
  (cd "$dir" && timeout "$run_limit" "$bin/$tool" "$@" >/dev/null 2>"$scratch/stderr")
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

marks=$scratch/marks && mkdir -m 1777 "$marks" # where other users' helpers leave their signs

# hold_lock <-x|-s> <file> [<uid> [<seconds>]]: a process of the user (root by default) that takes
# a lock on the file through a descriptor of its own and keeps it for the seconds given (60 by
# default) or until release_lock; $holder is its id.
hold_lock() {
  local mode=$1 file=$2 uid=${3:-0} seconds=${4:-60}
  rm -f "$marks/locked"
  launch holder "$(dirname "$file")" setpriv --reuid="$uid" --regid="$uid" --groups="$uid" \
    bash -c 'exec 9<"$0" && flock "$1" 9 && : >"$2" && exec sleep "$3"' "$file" "$mode" "$marks/locked" "$seconds"
  holder=$!
  for _ in $(seq 3000); do
    [ -e "$marks/locked" ] && return 0
    sleep 0.01
  done
  fail "the lock holder on $file did not start"
}

release_lock() {
  kill -KILL "$holder" 2>/dev/null
  { wait "$holder"; } 2>/dev/null
}

# stop_at_first <call> <name> <folder> <tool> <args...>: starts the tool under strace, stopped
# (SIGSTOP) right after its first <call>; $tracing is the process to wait for, $stopped the tool's
# (empty when it did not stop within 30 s). The tool is ended after $run_limit seconds whatever happens.
stop_at_first() {
  local call=$1 name=$2 dir=$3 tool=$4 trace=$scratch/$2.trace
  shift 4
  : >"$trace"
  launch "$name" "$dir" "${tracer[@]}" -o "$trace" -e trace="$call" -e "inject=$call:signal=STOP:when=1" \
    timeout "$run_limit" "$bin/$tool" "$@"
  tracing=$!
  stopped=
  for _ in $(seq 3000); do
    stopped=$(awk '/--- stopped by SIGSTOP ---/ { print $1; exit }' "$trace")
    [ -z "$stopped" ] || return 0
    sleep 0.01
  done
  fail "$tool did not stop at its first $call"
}

# go_on: lets the stopped tool go on and waits for its end; its status in $status.
go_on() {
  [ -z "$stopped" ] || kill -CONT "$stopped" 2>/dev/null
  wait "$tracing"
  status=$?
}
