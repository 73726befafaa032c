# Helpers of the fault rows that hold locks and stop tools at chosen system calls (sourced by
# faults.sh, after its own helpers).

marks=$scratch/marks && mkdir -m 1777 "$marks" # where other users' helpers leave their signs

# hold_lock <-x|-s> <file> [<uid>]: a process of the user (root by default) that takes a lock on
# the file through a descriptor of its own and keeps it until release_lock; $holder is its id.
hold_lock() {
  local mode=$1 file=$2 uid=${3:-0}
  rm -f "$marks/locked"
  launch holder "$(dirname "$file")" setpriv --reuid="$uid" --regid="$uid" --groups="$uid" \
    bash -c 'exec 9<"$0" && flock "$1" 9 && : >"$2" && exec sleep 60' "$file" "$mode" "$marks/locked"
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

# stopped_child <process>: waits (at most 10 s) until the process's child is stopped and prints
# its id.
stopped_child() {
  local child state
  for _ in $(seq 1000); do
    child=$(pgrep -P "$1" | head -n 1)
    if [ -n "$child" ]; then
      state=$(awk '{ print $3 }' "/proc/$child/stat" 2>/dev/null)
      if [ "$state" = t ] || [ "$state" = T ]; then
        echo "$child"
        return 0
      fi
    fi
    sleep 0.01
  done
  return 1
}

# stop_at_first <call> <name> <folder> <tool> <args...>: starts the tool under strace, stopped
# (SIGSTOP) as it makes its first <call>; $tracing is strace's process, $stopped the tool's.
stop_at_first() {
  local call=$1 name=$2 dir=$3 tool=$4
  shift 4
  launch "$name" "$dir" "${tracer[@]}" -o /dev/null -e trace="$call" -e "inject=$call:signal=STOP:when=1" \
    "$bin/$tool" "$@"
  tracing=$!
  stopped=$(stopped_child "$tracing") || fail "$tool did not stop at its first $call"
}

# go_on: lets the stopped tool go on and waits for its end; its status in $status.
go_on() {
  [ -z "$stopped" ] || kill -CONT "$stopped" 2>/dev/null
  wait "$tracing"
  status=$?
}
