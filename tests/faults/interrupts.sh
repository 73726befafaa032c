# Rows of faults.sh: runs interrupted at moments of their run, and how long a run takes (for the
# rows after).

echo "== interrupted runs"
stop=$scratch/stop && mkdir "$stop"
awk -v n=$((3000000 / scale)) 'BEGIN { for (i = 0; i < n; i++) printf "line %d=c:\\Zarvex123\\roms\r\n", i }' >"$stop/big.cfg"
cp "$stop/big.cfg" "$scratch/big.old"
sed 's/c:\\Zarvex123/D:\\Z/g' "$stop/big.cfg" >"$scratch/big.new"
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
