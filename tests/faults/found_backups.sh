# Rows of faults.sh: the backup of a rewrite in place that was killed, found from the file itself
# whatever name, user or TMPDIR the next run has; where such a backup goes; and what a run says
# of a backup it cannot remove.

[ -n "$have_strace" ] || return 0

echo "== a killed rewrite in place is found from any name, user and TMPDIR"
found=$scratch/found && mkdir -m 755 "$found"
placeholder_file "$scratch/found.orig" 40
small_edit_of pathstamp "$scratch/found.orig" "$scratch/found.stamped"

# kill_at_cut <folder> <file> <uid> [<setting>...]: Pathstamp, as that user and with those
# settings, rewrites the file (one written in place) and is killed just before it cuts the file
# to its new size, which leaves it torn: its new content, then the rest of the old.
kill_at_cut() {
  local dir=$1 file=$2 uid=$3
  shift 3
  { (cd "$dir" && exec setpriv --reuid="$uid" --regid="$uid" --groups="$uid" env "$@" \
    "${tracer[@]}" -o /dev/null -P "$dir/$file" -e trace=ftruncate \
    -e inject=ftruncate:signal=KILL:when=2 "$bin/pathstamp" "$file" 'D:\Z' >/dev/null 2>&1); } 2>/dev/null
  checks=$((checks + 1))
  if cmp -s "$dir/$file" "$scratch/found.orig" || cmp -s "$dir/$file" "$scratch/found.stamped"; then
    fail "killed at the cut: $dir/$file is not torn"
  fi
  cp "$dir/$file" "$scratch/found.torn"
}

# refused <what> <folder> <file> <uid> [<setting>...]: the next run in place on the torn file,
# through that name, as that user and with those settings, names the backup (with the command
# that copies it back) and refuses, and the file stays torn.
refused() {
  local what=$1 dir=$2 file=$3 uid=$4
  shift 4
  run_under nonzero "$dir" setpriv --reuid="$uid" --regid="$uid" --groups="$uid" env "$@" -- \
    linekeep "$file" 'added line'
  check "$what: the run did not name the leftover backup: $err" contains "$err" "did not finish" "cp -- "
  check "$what: the torn file changed" cmp -s "$dir/$file" "$scratch/found.torn"
}

# torn_file <path> <uid> [<second name>]: the file holds found.orig, belongs to the user, and has
# a second name (beside it unless given).
torn_file() {
  rm -f "$1" "${3:-$1.link}"
  cp "$scratch/found.orig" "$1" && chown "$2:$2" "$1" && ln "$1" "${3:-$1.link}"
}

# Another name in another folder.
mkdir -p "$found/a" "$found/b"
torn_file "$found/a/emu.cfg" 0 "$found/b/other.cfg"
kill_at_cut "$found/a" emu.cfg 0
refused "a backup left through a/emu.cfg, the next run through b/other.cfg" "$found/b" other.cfg 0
refused "a backup left through a/emu.cfg, the next run through a/emu.cfg" "$found/a" emu.cfg 0
rm -f "$found/a/.emu.cfg.zv-old" "$found/a/emu.cfg" "$found/b/other.cfg"

# The source of a bind-mounted file: the run there goes by rename, and names the backup.
mkdir -p "$found/c" && cp "$scratch/found.orig" "$found/host.cfg" && touch "$found/c/mounted.cfg"
mount --bind "$found/host.cfg" "$found/c/mounted.cfg"
kill_at_cut "$found/c" mounted.cfg 0
run 0 "$found" linekeep host.cfg 'added line'
check "a backup left through the bind mount, the next run through its source: not named: $err" \
  contains "$err" "did not finish" ".mounted.cfg.zv-old"
umount "$found/c/mounted.cfg"
rm -f "$found/c/.mounted.cfg.zv-old" "$found/host.cfg"

# Another user: root's run on a user's file, then the user's; and the other way round.
home=$found/home && mkdir -p "$home" && chown 4001:4001 "$home"
for killer in 0 4001; do
  next=$((4001 - killer))
  torn_file "$home/emu.cfg" 4001
  kill_at_cut "$home" emu.cfg "$killer"
  refused "a backup left by user $killer, the next run by user $next" "$home" emu.cfg "$next"
  rm -f "$home/.emu.cfg.zv-old"
done

# A folder the user may not write to: the backup goes elsewhere, and the next run finds it
# whatever its TMPDIR.
readonly_folder=$found/ro && mkdir -m 755 "$readonly_folder" && mkdir -m 1777 "$found/tmp-a" "$found/tmp-b"
torn_file "$readonly_folder/emu.cfg" 4001
kill_at_cut "$readonly_folder" emu.cfg 4001 TMPDIR="$found/tmp-a"
for setting in TMPDIR="$found/tmp-b" TMPDIR=tmp-b TMPDIR=; do
  refused "a backup left with TMPDIR=$found/tmp-a, the next run with $setting" \
    "$readonly_folder" emu.cfg 4001 "$setting"
done
refused "a backup left by user 4001 in a folder of root's, the next run by root" "$readonly_folder" emu.cfg 0
check "the backup is not in the run's TMPDIR" test -z "$(ls -A "$found/tmp-a")"
rm -rf /var/tmp/* "$readonly_folder"/*

echo "== the backup of a rewrite in place is kept on a disk"
# TMPDIR on a tmpfs, and the folder takes no backup: the backup goes to a disk all the same.
volatile=$found/volatile && mkdir -m 1777 "$volatile" && mount -t tmpfs -o size=8m,mode=1777 tmpfs "$volatile"
torn_file "$readonly_folder/emu.cfg" 4001
kill_at_cut "$readonly_folder" emu.cfg 4001 TMPDIR="$volatile"
check "TMPDIR on a tmpfs: nothing on a disk holds the old content" \
  bash -c "for f in /var/tmp/*; do cmp -s \"\$f\" '$scratch/found.orig' && exit 0; done; exit 1"
check "TMPDIR on a tmpfs: a backup went to the tmpfs" test -z "$(ls -A "$volatile")"
rm -rf /var/tmp/* "$readonly_folder"/*
# /var/tmp on a tmpfs too: there is no place for the backup, and the file is left as it was.
mount -t tmpfs -o size=8m,mode=1777 tmpfs /var/tmp
torn_file "$readonly_folder/emu.cfg" 4001
run_as 4001 4001 4001 nonzero "$readonly_folder" env TMPDIR="$volatile" pathstamp emu.cfg 'D:\Z'
check "no disk for the backup: the file changed" cmp -s "$readonly_folder/emu.cfg" "$scratch/found.orig"
left=$(find /var/tmp "$volatile" -mindepth 1)
check "no disk for the backup: a backup went to a tmpfs: $left" test -z "$left"
umount /var/tmp && umount "$volatile"
rm -rf "$readonly_folder"/*

echo "== a backup is never another file's"
# The file is removed after a killed rewrite, and a new one takes its name (and, as often, its
# inode): the old backup is not the new file's, and its edits in place go on.
reuse=$found/reuse && mkdir -m 755 "$reuse"
torn_file "$reuse/emu.cfg" 0
kill_at_cut "$reuse" emu.cfg 0
rm -f "$reuse/emu.cfg" "$reuse/emu.cfg.link"
torn_file "$reuse/emu.cfg" 0
run 0 "$reuse" pathstamp emu.cfg 'D:\Z'
check "a new file under the name of a removed one: called torn: $err" lacks "$err" "did not finish"
check "a new file under the name of a removed one: not edited" cmp -s "$reuse/emu.cfg" "$scratch/found.stamped"
rm -rf "$reuse"/* "$reuse"/.[!.]* /var/tmp/*
# The same in a folder that takes no backup, and a new file of another name on the old inode.
torn_file "$readonly_folder/emu.cfg" 4001
inode=$(stat -c %i "$readonly_folder/emu.cfg")
kill_at_cut "$readonly_folder" emu.cfg 4001
rm -f "$readonly_folder/emu.cfg" "$readonly_folder/emu.cfg.link"
reused=
for round in $(seq 200); do
  : >"$readonly_folder/new$round.cfg"
  if [ "$(stat -c %i "$readonly_folder/new$round.cfg")" = "$inode" ]; then
    reused=new$round.cfg
    break
  fi
done
if [ -z "$reused" ]; then
  echo "SKIPPED: the file system gave no new file the removed file's inode"
else
  cp "$scratch/found.orig" "$readonly_folder/$reused" && chown 4001:4001 "$readonly_folder/$reused"
  ln "$readonly_folder/$reused" "$readonly_folder/$reused.link"
  run_as 4001 4001 4001 0 "$readonly_folder" pathstamp "$reused" 'D:\Z'
  check "a new file on a removed file's inode: called torn: $err" lacks "$err" "did not finish"
  check "a new file on a removed file's inode: not edited" cmp -s "$readonly_folder/$reused" "$scratch/found.stamped"
fi
rm -rf "$readonly_folder"/* /var/tmp/*

echo "== a backup half made is none"
# The run is killed as it copies the old content to the backup: nothing passes for a backup, and
# the next run edits in place with nothing left behind.
torn_file "$home/emu.cfg" 0
{ (cd "$home" && exec "${tracer[@]}" -o /dev/null -P "$home/emu.cfg" -e trace=copy_file_range \
  -e inject=copy_file_range:signal=KILL "$bin/pathstamp" emu.cfg 'D:\Z' >/dev/null 2>&1); } 2>/dev/null
check "killed as it made the backup: the file changed" cmp -s "$home/emu.cfg" "$scratch/found.orig"
run 0 "$home" pathstamp emu.cfg 'D:\Z'
check "a backup half made was called one: $err" lacks "$err" "did not finish"
check "a backup half made: the next run did not edit" cmp -s "$home/emu.cfg" "$scratch/found.stamped"
check "a backup half made: left behind" no_temporaries "$home"
rm -f "$home/emu.cfg" "$home/emu.cfg.link"

echo "== what a run leaves is removed by the next, whoever runs it"
# Root rewrites a user's file and is killed at the rename: the new content, named for it and
# given to the file's owner, goes with the next run.
torn_file "$home/emu.cfg" 4001 && rm -f "$home/emu.cfg.link"
{ (cd "$home" && exec "${tracer[@]}" -o /dev/null -e trace=renameat,renameat2 \
  -e inject=renameat,renameat2:signal=KILL "$bin/pathstamp" emu.cfg 'D:\Z' >/dev/null 2>&1); } 2>/dev/null
check "root killed at the rename left no .emu.cfg.zv-new" test -e "$home/.emu.cfg.zv-new"
run 0 "$home" pathstamp emu.cfg 'D:\Z'
check "root killed at the rename of a user's file: left behind" no_temporaries "$home"
rm -f "$home/emu.cfg"

echo "== a backup the run cannot remove"
# The new content is in place; the message names the backup, and the next run does not call
# the rewrite unfinished.
torn_file "$home/emu.cfg" 0
run_under nonzero "$home" "${tracer[@]}" -o /dev/null -e trace=unlinkat -e inject=unlinkat:error=EIO -- \
  pathstamp emu.cfg 'D:\Z'
check "a backup that cannot be removed: not named: $err" contains "$err" .emu.cfg.zv-old
check "a backup that cannot be removed: the new content is not in place" cmp -s "$home/emu.cfg" "$scratch/found.stamped"
run 0 "$home" linekeep emu.cfg 'added line'
check "a backup that could not be removed: the next run calls the rewrite unfinished: $err" lacks "$err" "did not finish"
rm -f "$home"/* "$home"/.[!.]*

echo "== the advice to copy a backup back is safe to paste"
odd=$found/odd && mkdir "$odd"
name="it's \$(touch PWNED) \`touch PWNED\`.cfg"
torn_file "$odd/$name" 0
kill_at_cut "$odd" "$name" 0
attempt "$odd" linekeep "$name" 'added line'
command=${err#*copy that back (}
command=${command%%); then remove*}
check "the advice holds no command to copy back: $err" contains "$command" "cp -- "
(cd "$odd" && sh -c "$command" >/dev/null 2>&1)
check "pasting the advice ran a command in the name" test ! -e "$odd/PWNED"
check "pasting the advice did not put the old content back" cmp -s "$odd/$name" "$scratch/found.orig"
rm -rf "$found"
