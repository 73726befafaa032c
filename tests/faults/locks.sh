# Rows of faults.sh: a lock that another program keeps, and a program that writes without one.

echo "== a lock that another program keeps"
locks=$scratch/locks && mkdir -m 755 "$locks" "$locks/roms" && touch "$locks/roms/game.nes"
placeholder_file "$locks/held.cfg" 3 && chmod 644 "$locks/held.cfg" && cp "$locks/held.cfg" "$scratch/held.orig"
printf 'set ROMPICKED=older\r\n' >"$locks/SetROM.bat" && cp "$locks/SetROM.bat" "$scratch/held.bat"
for holding in "an exclusive lock" "a stopped process's lock" "another user's shared lock"; do
  for target in held.cfg SetROM.bat; do
    case $holding in
      "an exclusive lock") hold_lock -x "$locks/$target" ;;
      "a stopped process's lock") hold_lock -x "$locks/$target" && kill -STOP "$holder" ;;
      *) hold_lock -s "$locks/$target" 65534 ;;
    esac
    for tool in pathstamp linekeep luckdip; do
      [ "$target" = SetROM.bat ] || [ "$tool" != luckdip ] || continue
      [ "$target" = held.cfg ] || [ "$tool" = luckdip ] || continue
      small_edit "$tool"
      what="$tool on $target under $holding"
      started=$(date +%s%N)
      if [ "$tool" = luckdip ]; then
        run_under nonzero "$locks" env ZARVEX_LOCK_WAIT=1 -- luckdip roms
      else
        run_under nonzero "$locks" env ZARVEX_LOCK_WAIT=1 -- "$tool" held.cfg "${small[@]}"
      fi
      waited=$((($(date +%s%N) - started) / 1000000))
      check "$what: it ended after $waited ms, not about a second" test "$waited" -lt 10000
      check "$what: it did not say on standard error that it waits for a lock: $err" contains "$err" lock
    done
    release_lock
  done
  same "$locks/held.cfg" "$scratch/held.orig"
  same "$locks/SetROM.bat" "$scratch/held.bat"
done
# Ctrl-C while the tool waits ends it at once, as SIGINT does, with the file as it was.
hold_lock -x "$locks/held.cfg"
launch waiting "$locks" env ZARVEX_LOCK_WAIT=30 "$bin/linekeep" held.cfg 'added line'
waiter=$!
# The tool says that it waits before it waits; a loaded machine may take seconds to start it.
for _ in $(seq 3000); do
  grep -q lock "$scratch/waiting.err" 2>/dev/null && break
  sleep 0.01
done
check "linekeep says that it waits for the lock" grep -q lock "$scratch/waiting.err"
kill -INT "$waiter"
{ wait "$waiter"; } 2>/dev/null
status=$?
check "Ctrl-C while linekeep waits for a lock: status $status, not ended by SIGINT (130)" test $status = 130
release_lock
same "$locks/held.cfg" "$scratch/held.orig"
# A lock released within the bound: the run waits for it, says so, and makes its edit.
hold_lock -x "$locks/held.cfg" 0 2
run_under 0 "$locks" env ZARVEX_LOCK_WAIT=20 -- linekeep held.cfg 'added line'
check "linekeep did not say that it waits for a lock released in time: $err" contains "$err" lock
release_lock
check "linekeep did not wait for a lock released in time" grep -q 'added line' "$locks/held.cfg"


if [ -n "$have_strace" ]; then
  echo "== a program that takes no lock writes to the file during a run"
  # The tool stops as it flushes the new content (or, in place, the backup); a line is appended
  # meanwhile. The run must notice it and replace nothing.
  appends=$scratch/appends && mkdir "$appends"
  for links in 1 2; do
    for tool in pathstamp linekeep; do
      small_edit "$tool"
      what="$tool with $links links, a line appended during the run"
      rm -f "$appends/emu.cfg" "$appends/emu.link"
      placeholder_file "$appends/emu.cfg" 3
      [ $links = 1 ] || ln "$appends/emu.cfg" "$appends/emu.link"
      stop_at_first fsync appending "$appends" "$tool" emu.cfg "${small[@]}"
      printf 'APPENDED\r\n' >>"$appends/emu.cfg" && cp "$appends/emu.cfg" "$scratch/appended"
      go_on
      check "$what: status 0" test "$status" != 0
      check "$what: the appended line is lost, or the edit made" cmp -s "$appends/emu.cfg" "$scratch/appended"
      check "$what: no message ($(cat "$scratch/appending.err"))" grep -q "another program" "$scratch/appending.err"
      check "$what: left behind" no_temporaries "$appends"
    done
  done

fi
