# Rows of faults.sh: entries another user plants where backups go, and backups of earlier runs.

echo "== entries another user plants where backups go"
# plant <kind> <path>: user 65534 makes an entry of that kind there: a regular file, a symlink and
# a hard link to a file of that user's ($bait: in $marks, or beside the entry in /var/tmp, a mount
# of its own that no link leaves), a FIFO, a folder.
plant() {
  local kind=$1 path=$2
  bait=$marks/bait
  [[ $path != /var/tmp/* ]] || bait=/var/tmp/.bait
  rm -f "$bait" && printf 'BAIT\n' >"$bait" && chown 65534:65534 "$bait"
  case $kind in
    file) as 65534 65534 65534 -- sh -c 'printf "PLANTED\n" >"$0"' "$path" ;;
    symlink) as 65534 65534 65534 -- ln -s "$bait" "$path" ;;
    hardlink) as 65534 65534 65534 -- ln "$bait" "$path" ;;
    fifo) as 65534 65534 65534 -- mkfifo "$path" ;;
    folder) as 65534 65534 65534 -- mkdir "$path" ;;
  esac
}

# untouched <what> <path>: the planted entry is still another user's, and the bait is as it was.
untouched() {
  check "$1: the planted entry changed hands: $(stat -c %u "$2" 2>/dev/null)" test "$(stat -c %u "$2" 2>/dev/null)" = 65534
  check "$1: written through the planted entry" test "$(cat "$bait")" = BAIT
  rm -rf "$2"
  [ "$bait" = "$marks/bait" ] || rm -f "$bait"
}

# The group member's edit of a file in root's folder keeps its backup in /var/tmp (where a
# neighbour plants under a name made of the file's device and inode); the user's own file in a
# shared sticky folder, hard-linked, keeps it beside the file.
plants=$scratch/plants && mkdir -m 755 "$plants"
beside=$scratch/beside && mkdir -m 1777 "$beside"
placeholder_file "$scratch/plants.orig" 3
for kind in file symlink hardlink fifo folder; do
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    what="$tool in place, a $kind planted as the backup in /var/tmp"
    cp "$scratch/plants.orig" "$plants/team.cfg" && chown 0:4002 "$plants/team.cfg" && chmod 664 "$plants/team.cfg"
    place=/var/tmp/zarvex-old-$(stat -c '%d-%i' "$plants/team.cfg")-team.cfg
    plant "$kind" "$place"
    run_as 4003 4003 4002 0 "$plants" "$tool" team.cfg "${small[@]}"
    check "$what: not edited" grep -qF "$mark" "$plants/team.cfg"
    check "$what: the plant was called a backup: $err" lacks "$err" "did not finish"
    untouched "$what" "$place"
    check "$what: left behind" no_temporaries "$plants"

    what="$tool in place, a $kind planted as the backup beside the file"
    rm -f "$beside/mine.cfg" "$beside/mine.link"
    cp "$scratch/plants.orig" "$beside/mine.cfg" && ln "$beside/mine.cfg" "$beside/mine.link"
    chown 4003:4003 "$beside/mine.cfg"
    plant "$kind" "$beside/.mine.cfg.zv-old"
    run_as 4003 4003 4003 0 "$beside" "$tool" mine.cfg "${small[@]}"
    check "$what: not edited" grep -qF "$mark" "$beside/mine.cfg"
    check "$what: the plant was called a backup: $err" lacks "$err" "did not finish"
    untouched "$what" "$beside/.mine.cfg.zv-old"
    check "$what: left behind" no_temporaries "$beside"
  done
done

echo "== a backup of an earlier run"
stale=$scratch/stale && mkdir "$stale"
backup_of_stale=$stale/.emu.cfg.zv-old
# One that holds what the file holds is removed without a word, and the edit in place goes on.
for tool in pathstamp linekeep; do
  small_edit "$tool"
  rm -f "$stale/emu.cfg" "$stale/emu.link"
  placeholder_file "$stale/emu.cfg" 3 && ln "$stale/emu.cfg" "$stale/emu.link" && cp "$stale/emu.cfg" "$backup_of_stale"
  run 0 "$stale" "$tool" emu.cfg "${small[@]}"
  check "$tool with a backup that holds the file's content: it was named: $err" lacks "$err" zv-old
  check "$tool with a backup that holds the file's content: not edited" grep -qF "$mark" "$stale/emu.cfg"
  check "$tool with a backup that holds the file's content: left behind" no_temporaries "$stale"
done
# One that differs stays; every message about it tells how to copy it back, true after the edits
# made since, and the edit in place is refused.
rm -f "$stale/emu.cfg" "$stale/emu.link"
placeholder_file "$stale/emu.cfg" 3 && placeholder_file "$backup_of_stale" 5 && cp "$backup_of_stale" "$scratch/stale.orig"
for round in 1 2 3; do
  run 0 "$stale" linekeep emu.cfg "edit $round"
  check "an earlier backup, edit $round: the warning does not name it: $err" contains "$err" .emu.cfg.zv-old
  check "an earlier backup, edit $round: the warning does not tell to copy it back with cp: $err" contains "$err" "cp "
  check "an earlier backup, edit $round: the warning says to put it back: $err" lacks "$err" "put it back"
done
ln "$stale/emu.cfg" "$stale/emu.link" && cp "$stale/emu.cfg" "$scratch/stale.edited"
run nonzero "$stale" pathstamp emu.cfg 'D:\Z'
check "an earlier backup, in place: the refusal does not tell to copy it back with cp: $err" contains "$err" "cp "
check "an earlier backup, in place: the refusal says to put it back: $err" lacks "$err" "put it back"
check "an earlier backup, in place: the file changed" cmp -s "$stale/emu.cfg" "$scratch/stale.edited"
check "an earlier backup: it changed" cmp -s "$backup_of_stale" "$scratch/stale.orig"
rm -f "$backup_of_stale"
