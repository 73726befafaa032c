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
