# Rows of faults.sh: every catchable ending signal during a run, and signals the caller ignores.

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
