# Rows of faults.sh: system calls on a file interrupted by a signal (EINTR), as on FUSE and network
# file systems: each is made again, and the run ends as an uninterrupted one would. A leftover
# backup that holds what the file holds is compared through interrupted reads, and goes.

[ -n "$have_strace" ] || return 0

echo "== interrupted system calls"
interrupted=$scratch/interrupted && mkdir -p "$interrupted/roms" && touch "$interrupted/roms/game.nes"
placeholder_file "$scratch/interrupted.orig" 3
small_edit_of pathstamp "$scratch/interrupted.orig" "$scratch/interrupted.pathstamp"
small_edit_of linekeep "$scratch/interrupted.orig" "$scratch/interrupted.linekeep"
printf 'set ROMPICKED=game.nes\r\n' >"$scratch/interrupted.luckdip"
calls=openat,fsync,ftruncate,renameat,renameat2,unlinkat,linkat,fgetxattr,fsetxattr,fremovexattr,flock
calls+=,pread64,pwrite64,copy_file_range
for links in 1 2; do
  for tool in pathstamp linekeep luckdip; do
    for leftover in no yes; do
      small_edit "$tool"
      file=emu.cfg args=(emu.cfg "${small[@]}")
      [ "$tool" != luckdip ] || file=SetROM.bat args=(roms)
      what="$tool with $links names, a leftover backup of the same content: $leftover, the first two of each call on the file interrupted"
      rm -f "$interrupted/$file" "$interrupted/$file.link"
      cp "$scratch/interrupted.orig" "$interrupted/$file"
      [ "$links" = 1 ] || ln "$interrupted/$file" "$interrupted/$file.link"
      [ "$leftover" = no ] || cp "$scratch/interrupted.orig" "$interrupted/.$file.zv-old"
      run_under 0 "$interrupted" "${tracer[@]}" -o /dev/null -e trace="$calls" \
        -P "$interrupted/$file" -P "$interrupted/.$file.zv-old" \
        -e "inject=$calls:error=EINTR:when=1..2" -- "$tool" "${args[@]}"
      check "$what: not the edit" cmp -s "$interrupted/$file" "$scratch/interrupted.$tool"
      check "$what: left behind" no_temporaries "$interrupted"
    done
  done
done
