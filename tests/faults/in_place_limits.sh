# Rows of faults.sh: a rewrite in place when the disk fills, memory or descriptors run short, or
# the file system refuses to cut the file.

echo "== disk full during a rewrite in place, the new content on another file system"
# A group member edits a group-writable file in root's folder: the new content is made in TMPDIR
# (another file system), and the file is written in place where only 32 KiB are left.
tight=$scratch/tight && mkdir "$tight" && mount -t tmpfs -o size=1m tmpfs "$tight"
mkdir -m 755 "$tight/team"
placeholder_file "$scratch/tight.orig" 4000
for tool in pathstamp linekeep; do
  rm -f "$tight/filler"
  cp "$scratch/tight.orig" "$tight/team/emu.cfg" && chown 0:4002 "$tight/team/emu.cfg" && chmod 664 "$tight/team/emu.cfg"
  dd if=/dev/zero of="$tight/filler" bs=4k 2>/dev/null
  truncate -s -32K "$tight/filler"
  if [ "$tool" = pathstamp ]; then
    grown=('D:\Games\Zarvex\install folder') # 18 bytes longer on each of 4000 lines
  else
    grown=("$(head -c 60000 /dev/zero | tr '\0' x)")
  fi
  run_as 4003 4003 4002 nonzero "$tight/team" "$tool" emu.cfg "${grown[@]}"
  check "$tool, disk full in place: the message does not say 'No space left': $err" contains "$err" "No space left"
  same "$tight/team/emu.cfg" "$scratch/tight.orig"
done
umount "$tight"

echo "== out of memory and out of descriptors during a rewrite in place"
# A file is edited in place under a limit on address space (ulimit -v) or on open files
# (ulimit -n), from too tight for the tool to start to loose enough for it to finish: each run
# either makes the edit or fails with the file as it was, and leaves nothing behind. Root edits a
# hard-linked file (the backup beside it); a group member edits a file in root's folder on its own
# file system (the new content and the backup in TMPDIR, on another).
scarce=$scratch/scarce && mkdir "$scarce" && mount -t tmpfs -o size=8m tmpfs "$scarce"
chmod 755 "$scarce"
placeholder_file "$scratch/scarce.orig" 2000

# Closes every descriptor above standard error (run in the child shell before its limit).
close_inherited='for fd in /proc/self/fd/*; do fd=${fd##*/}; [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done 2>/dev/null'

# scarce_sweep <ulimit option> <first> <last> <step> <tool> <args...>: the args are the tool's
# small edit (small_edit).
scarce_sweep() {
  local option=$1 first=$2 last=$3 step=$4 tool=$5 limit who failed=() expected=$scratch/scarce.expected
  shift 5
  small_edit_of "$tool" "$scratch/scarce.orig" "$expected"
  # The group member runs a copy it can reach: the build folder may lie where it cannot.
  mkdir -p "$scratch/tools" && install -m 755 "$bin/$tool" "$scratch/tools/$tool"
  for who in root member; do
    for limit in $(seq "$first" "$step" "$last"); do
      rm -f "$scarce/emu.cfg" "$scarce/emu.cfg.link"
      cp "$scratch/scarce.orig" "$scarce/emu.cfg"
      if [ $who = root ]; then
        ln "$scarce/emu.cfg" "$scarce/emu.cfg.link"
        user=(env)
      else
        chown 0:4002 "$scarce/emu.cfg" && chmod 664 "$scarce/emu.cfg"
        user=(setpriv --reuid=4003 --regid=4003 --groups=4002)
      fi
      # Descriptors inherited from whatever started the script would count against the limit:
      # the tool starts with standard input, output and error alone.
      (cd "$scarce" && timeout "$run_limit" "${user[@]}" bash -c "$close_inherited"'; ulimit "$0" "$1" && shift && exec "$@"' "$option" "$limit" \
        "$scratch/tools/$tool" emu.cfg "$@" >"$scratch/scarce.out" 2>"$scratch/scarce.err")
      status=$?
      if [ $status = 0 ] && ! cmp -s "$scarce/emu.cfg" "$expected"; then
        failed+=("$who, ulimit $option $limit: status 0 without the edit")
      elif [ $status != 0 ] && ! cmp -s "$scarce/emu.cfg" "$scratch/scarce.orig"; then
        failed+=("$who, ulimit $option $limit: status $status and the file changed ($(head -c 200 "$scratch/scarce.err"))")
      fi
      collect_strays "$scarce"
      if [ ${#strays[@]} -gt 0 ]; then
        failed+=("$who, ulimit $option $limit: status $status, left ${strays[*]}")
        rm -rf -- "${strays[@]}"
      fi
    done
    [ $status = 0 ] || failed+=("$who, ulimit $option $last: status $status, the loosest limit is too tight")
  done
  all_rounds "$tool in place under ulimit $option $first..$last" $((2 * ((last - first) / step + 1))) "${failed[@]}"
}

for tool in pathstamp linekeep; do
  small_edit "$tool"
  scarce_sweep -n 3 24 1 "$tool" "${small[@]}"
  if grep -q __asan_init "$bin/$tool"; then
    echo "note: a sanitizer build reserves more address space than any such limit: no ulimit -v rows"
  else
    scarce_sweep -v 2000 40000 500 "$tool" "${small[@]}"
  fi
done
umount "$scarce"

if [ -n "$have_strace" ]; then
  echo "== a write in place that the file system refuses to cut (ftruncate EPERM)"
  uncut=$scratch/uncut && mkdir "$uncut"
  placeholder_file "$scratch/uncut.orig" 100
  for tool in pathstamp linekeep; do
    rm -f "$uncut/emu.cfg" "$uncut/emu.link"
    cp "$scratch/uncut.orig" "$uncut/emu.cfg" && ln "$uncut/emu.cfg" "$uncut/emu.link"
    if [ "$tool" = pathstamp ]; then shorter=('D:\Z'); else shorter=('line 1' NORMAL DEL); fi
    run_under nonzero "$uncut" "${tracer[@]}" -o /dev/null -P "$uncut/emu.cfg" -e trace=ftruncate \
      -e inject=ftruncate:error=EPERM -- "$tool" emu.cfg "${shorter[@]}"
    same "$uncut/emu.cfg" "$scratch/uncut.orig"
  done
fi
