# Rows of faults.sh: standard descriptors that the caller closed.

echo "== standard descriptors closed by the caller"
# A run opens its files in the places of closed standard descriptors unless it fills them first:
# then a warning (a lock held for a moment, a backup an earlier run left) or an output line lands
# in the file. The file is named through a folder, so that the folders the run opens along the
# way leave a closed place free for it; with two names it is written in place, where a stray line
# would stay.
streams=$scratch/streams && mkdir -p "$streams/cfg/roms" && touch "$streams/cfg/roms/game.nes"
placeholder_file "$scratch/streams.orig" 3
small_edit_of pathstamp "$scratch/streams.orig" "$scratch/streams.pathstamp"
small_edit_of linekeep "$scratch/streams.orig" "$scratch/streams.linekeep"
printf 'set ROMPICKED=older\r\n' >"$scratch/streams.bat"
printf 'set ROMPICKED=game.nes\r\n' >"$scratch/streams.luckdip"

# run_closed <closed descriptors: 0, 1, 2 or several> <folder> <tool> <args...>: the tool's run
# with those descriptors closed; its status in $status.
run_closed() {
  local closed=$1 dir=$2 tool=$3
  shift 3
  (
    cd "$dir" || exit 125
    exec >"$scratch/closed.out" 2>"$scratch/closed.err"
    [[ $closed != *0* ]] || exec 0<&-
    [[ $closed != *1* ]] || exec 1>&-
    [[ $closed != *2* ]] || exec 2>&-
    exec timeout "$run_limit" "$bin/$tool" "$@"
  )
  status=$?
}

# closed_row <closed> <links> <warning: lock or backup> <tool>: the file (emu.cfg, or SetROM.bat
# for Luckdip) with that many names, and what makes the run warn; the file holds exactly the
# edit afterwards, and the status is 1 exactly when standard output was closed.
closed_row() {
  local closed=$1 links=$2 warning=$3 tool=$4 file=emu.cfg folder=$streams args what
  [ "$tool" != luckdip ] || file=SetROM.bat
  what="$tool with descriptors $closed closed, $links names, warned of a $warning"
  rm -f "$streams/cfg/$file" "$streams/cfg/$file.link" "$streams/cfg/.$file.zv-old"
  if [ "$tool" = luckdip ]; then
    cp "$scratch/streams.bat" "$streams/cfg/$file"
    folder=$streams/cfg args=(roms)
  else
    cp "$scratch/streams.orig" "$streams/cfg/$file"
    small_edit "$tool"
    args=("cfg/$file" "${small[@]}")
  fi
  [ "$links" = 1 ] || ln "$streams/cfg/$file" "$streams/cfg/$file.link"
  if [ "$warning" = lock ]; then
    hold_lock -x "$streams/cfg/$file" 0 0.3
  else
    printf 'OLDER\r\n' >"$streams/cfg/.$file.zv-old"
  fi
  run_closed "$closed" "$folder" "$tool" "${args[@]}"
  [ "$warning" != lock ] || release_lock
  checks=$((checks + 1))
  if [[ $closed == *1* ]]; then
    [ "$status" = 1 ] || fail "$what: status $status, wanted 1 (its lines were lost)"
  else
    [ "$status" = 0 ] || fail "$what: status $status, wanted 0"
  fi
  check "$what: the file is not exactly the edit" cmp -s "$streams/cfg/$file" "$scratch/streams.$tool"
  if [ "$warning" = backup ]; then
    check "$what: the earlier backup changed" test "$(cat "$streams/cfg/.$file.zv-old")" = $'OLDER\r'
    rm -f "$streams/cfg/.$file.zv-old"
  fi
  check "$what: left behind" no_temporaries "$streams/cfg"
}

for tool in pathstamp linekeep luckdip; do
  for closed in 0 1 2 012; do
    closed_row "$closed" 1 backup "$tool"
  done
  for closed in 2 012; do
    for links in 1 2; do
      closed_row "$closed" "$links" lock "$tool"
    done
  done
done
