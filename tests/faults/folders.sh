# Rows of faults.sh: long names, read-only and append-only folders, a failed folder flush, and
# the messages that name what failed.

echo "== long names, read-only and append-only folders"
names=$scratch/names && mkdir "$names"
for length in 250 255; do
  name=$(head -c $((length - 4)) /dev/zero | tr '\0' n).cfg
  for links in 1 2; do
    for tool in pathstamp linekeep; do
      small_edit "$tool"
      rm -f "$names"/*
      placeholder_file "$names/$name" 3
      [ $links = 1 ] || ln "$names/$name" "$names/other.cfg"
      run 0 "$names" "$tool" "$name" "${small[@]}"
      check "$tool on a $length-byte name with $links links did not edit it" grep -qF "$mark" "$names/$name"
      check "$tool on a $length-byte name with $links links: left behind" no_temporaries "$names"
    done
  done
done
# A writable file bind-mounted into a folder of a read-only mount.
rosrc=$scratch/rosrc romnt=$scratch/romnt && mkdir "$rosrc" "$romnt" && touch "$rosrc/emu.cfg"
placeholder_file "$scratch/bound.cfg" 3
mount --bind "$rosrc" "$romnt" && mount -o remount,ro,bind "$romnt" &&
  mount --bind "$scratch/bound.cfg" "$romnt/emu.cfg"
for tool in pathstamp linekeep; do
  small_edit "$tool"
  run 0 "$romnt" "$tool" emu.cfg "${small[@]}"
  check "$tool on a file bind-mounted into a read-only folder did not edit it" grep -qF "$mark" "$scratch/bound.cfg"
  check "$tool on a file bind-mounted into a read-only folder: left behind" no_temporaries "$romnt"
done
umount "$romnt/emu.cfg" && umount "$romnt"
# An append-only folder: edited in place, and it gets no new entry.
append=$scratch/append && mkdir "$append" && mount -t tmpfs -o size=4m tmpfs "$append"
placeholder_file "$append/emu.cfg" 3
if chattr +a "$append"; then
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    run 0 "$append" "$tool" emu.cfg "${small[@]}"
    check "$tool in an append-only folder did not edit the file" grep -qF "$mark" "$append/emu.cfg"
    check "$tool in an append-only folder left new entries: $(ls -A "$append" | tr '\n' ' ')" \
      test "$(ls -A "$append")" = emu.cfg
    check "$tool in an append-only folder: left behind" no_temporaries "$append"
  done
  chattr -a "$append"
else
  fail "chattr +a does not work on tmpfs here: the append-only folder is not tried"
fi
umount "$append"

if [ -n "$have_strace" ]; then
  echo "== a failed flush of the folder after the rename"
  flush=$scratch/flush && mkdir -p "$flush/roms" && touch "$flush/roms/game.nes"
  placeholder_file "$flush/emu.cfg" 3
  failing_flush=("${tracer[@]}" -o /dev/null -P "$flush" -e 'trace=fsync,fdatasync'
    -e 'inject=fsync,fdatasync:error=EIO:when=1+')
  run_under nonzero "$flush" "${failing_flush[@]}" -- pathstamp emu.cfg 'D:\Z'
  check "pathstamp printed Completed! though the folder could not be flushed" lacks "$out" Completed!
  run_under nonzero "$flush" "${failing_flush[@]}" -- linekeep emu.cfg 'added line'
  run_under nonzero "$flush" "${failing_flush[@]}" -- luckdip roms
  clear_strays "$flush"
fi

echo "== messages name what failed"
# Written in place (the folder is not the user's to write), the backup cannot go beside the file
# and TMPDIR names a folder that does not exist.
closed=$scratch/closed && mkdir "$closed"
placeholder_file "$closed/open.cfg" 3 && chmod 666 "$closed/open.cfg" && chmod 555 "$closed"
cp "$closed/open.cfg" "$scratch/open.orig"
for tool in pathstamp linekeep; do
  small_edit "$tool"
  run_under nonzero "$closed" env TMPDIR=/nonexistent setpriv --reuid=65534 --regid=65534 --groups=65534 \
    -- "$tool" open.cfg "${small[@]}"
  check "$tool with TMPDIR=/nonexistent: the message does not name TMPDIR and /nonexistent: $err" \
    contains "$err" TMPDIR /nonexistent
  same "$closed/open.cfg" "$scratch/open.orig"
done
