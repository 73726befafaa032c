# Helpers of the fault rows that hold locks and stop tools at chosen system calls (sourced by
# faults.sh, after its own helpers).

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
  for _ in $(seq 500); do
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
# (empty when it did not stop within 10 s). The tool is ended after a minute whatever happens.
stop_at_first() {
  local call=$1 name=$2 dir=$3 tool=$4 trace=$scratch/$2.trace
  shift 4
  : >"$trace"
  launch "$name" "$dir" "${tracer[@]}" -o "$trace" -e trace="$call" -e "inject=$call:signal=STOP:when=1" \
    timeout 60 "$bin/$tool" "$@"
  tracing=$!
  stopped=
  for _ in $(seq 1000); do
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
