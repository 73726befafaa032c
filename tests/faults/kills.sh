# Rows of faults.sh: SIGKILL at the rename, and two runs that create the same file.

[ -n "$have_strace" ] || return 0

echo "== SIGKILL as the new content is renamed into place"
killed=$scratch/killed && mkdir -p "$killed/roms" && touch "$killed/roms/game.nes"
for tool in pathstamp linekeep luckdip; do
  small_edit "$tool"
  placeholder_file "$killed/emu.cfg" 3 && printf 'set ROMPICKED=older\r\n' >"$killed/SetROM.bat"
  args=(emu.cfg "${small[@]}")
  [ "$tool" != luckdip ] || args=(roms)
  { (cd "$killed" && exec "${tracer[@]}" -o /dev/null -e trace=renameat,renameat2 \
    -e inject=renameat,renameat2:signal=KILL "$bin/$tool" "${args[@]}" >/dev/null 2>&1); } 2>/dev/null
  left=$(stray_files "$killed")
  attempt "$killed" "$tool" "${args[@]}"
  now=$(stray_files "$killed")
  checks=$((checks + 1))
  if [ -n "$now" ] && ! contains "$err" "$(basename "$now")"; then
    fail "$tool killed at the rename left $left; the next run neither removed nor named it (err: $err)"
  fi
  clear_strays "$killed"
done

echo "== two Luckdips, no SetROM.bat before them"
# The first stops as it flushes its result; the second makes SetROM.bat meanwhile.
twice=$scratch/twice && mkdir -p "$twice/first" "$twice/second"
touch "$twice/first/aaa.nes" "$twice/second/bbb.nes"
stop_at_first fsync first_pick "$twice" luckdip first
run 0 "$twice" luckdip second
go_on
check "the first Luckdip replaced the SetROM.bat that the second made: status $status" test "$status" != 0
check "SetROM.bat is not the second Luckdip's" grep -q bbb "$twice/SetROM.bat"
check "the first Luckdip said nothing: $(cat "$scratch/first_pick.err")" test -s "$scratch/first_pick.err"
check "two Luckdips: left behind" no_temporaries "$twice"
