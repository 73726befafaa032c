# Rows of faults.sh: setuid and setgid bits, owners and file capabilities, by rename and in place.

echo "== mode, owner and capabilities kept"
home=$scratch/home && mkdir "$home" && chown 4001:4001 "$home"
caps=$scratch/caps && mkdir "$caps"
capability=0x0100000200200000000000000000000000000000
for links in 1 2; do
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    for mode in 4755 2755; do
      rm -f "$home/prog.cfg" "$home/prog.cfg.link"
      placeholder_file "$home/prog.cfg" 3 && chown 4001:4001 "$home/prog.cfg" && chmod "$mode" "$home/prog.cfg"
      [ $links = 1 ] || ln "$home/prog.cfg" "$home/prog.cfg.link"
      run_as 4001 4001 4001 0 "$home" "$tool" prog.cfg "${small[@]}"
      check "$tool by its owner (uid 4001) on a mode $mode file with $links links: mode $(stat -c %a "$home/prog.cfg") after" \
        test "$(stat -c %a "$home/prog.cfg")" = "$mode"
    done
    rm -f "$caps/cap.cfg" "$caps/cap.cfg.link"
    placeholder_file "$caps/cap.cfg" 3 && setfattr -n security.capability -v "$capability" "$caps/cap.cfg"
    [ $links = 1 ] || ln "$caps/cap.cfg" "$caps/cap.cfg.link"
    run 0 "$caps" "$tool" cap.cfg "${small[@]}"
    kept=$(getfattr --absolute-names -e hex -n security.capability "$caps/cap.cfg" 2>/dev/null | grep -o '0x[0-9a-f]*')
    check "$tool on a file with security.capability and $links links: the capability is lost (${kept:-none})" \
      test "$kept" = "$capability"
  done
done
