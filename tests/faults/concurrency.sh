# Rows of faults.sh: concurrent runs of the tools, and a lock held by another process for a
# moment.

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

echo "== one bound for every wait of a run"
# Another program keeps the file locked and puts a new file, locked too, in its place every
# 0.3 s: the run waits for each in turn, but for no longer than its bound all together.
replaced=$scratch/replaced && mkdir "$replaced"
placeholder_file "$replaced/held.cfg" 3 && cp "$replaced/held.cfg" "$scratch/replaced.orig"
rm -f "$scratch/locked"
(
  exec 8<"$replaced/held.cfg" && flock -x 8 && : >"$scratch/locked"
  for _ in $(seq 30); do
    cp "$scratch/replaced.orig" "$replaced/next.cfg" && exec 9<"$replaced/next.cfg" && flock -x 9
    mv "$replaced/next.cfg" "$replaced/held.cfg" && exec 8<&9 9<&-
    sleep 0.3
  done
) &
replacer=$!
for _ in $(seq 200); do
  [ -e "$scratch/locked" ] && break
  sleep 0.01
done
started=$(date +%s%N)
run_under nonzero "$replaced" env ZARVEX_LOCK_WAIT=2 -- linekeep held.cfg 'added line'
waited=$((($(date +%s%N) - started) / 1000000))
check "a file replaced while the run waits: it waited $waited ms, not about 2 s" test "$waited" -lt 5000
check "a file replaced while the run waits: not the message of the bound: $err" contains "$err" "stayed locked"
kill "$replacer" 2>/dev/null
wait "$replacer" 2>/dev/null
check "a file replaced while the run waits: the file changed" cmp -s "$replaced/held.cfg" "$scratch/replaced.orig"
rm -f "$replaced/next.cfg"

# A crowd of runs on one file: each waits its turn and adds its line (no line contains another's),
# or fails with the message of the bound after it.
crowd=$((200 / scale))
placeholder_file "$replaced/crowd.cfg" 3
pids=()
for run in $(seq "$crowd"); do
  (cd "$replaced" && exec "$bin/linekeep" crowd.cfg "crowd $run line" >/dev/null 2>"$scratch/crowd.$run.err") &
  pids+=($!)
done
failed=()
for run in $(seq "$crowd"); do
  wait "${pids[run - 1]}"
  status=$?
  lines=$(grep -c "^crowd $run line"$'\r'"\$" "$replaced/crowd.cfg")
  if [ "$status" = 0 ] && [ "$lines" != 1 ]; then
    failed+=("run $run: status 0, its line $lines times")
  elif [ "$status" != 0 ] && ! grep -q "stayed locked" "$scratch/crowd.$run.err"; then
    failed+=("run $run: status $status: $(cat "$scratch/crowd.$run.err")")
  fi
done
all_rounds "$crowd linekeeps on one file at once" "$crowd" "${failed[@]}"
check "$crowd linekeeps on one file at once: left behind" no_temporaries "$replaced"
rm -f "$scratch"/crowd.*.err
