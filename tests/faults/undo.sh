# Rows of faults.sh: kills and failed writes during a rewrite in place.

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
