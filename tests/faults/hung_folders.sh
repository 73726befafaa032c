# Rows of faults.sh: a temporary folder that hangs, on a FUSE file system whose process stopped.

echo "== a TMPDIR that hangs"
# A save by rename needs no temporary folder: every run ends, and in time, whatever TMPDIR is.
hung=$scratch/hung && mkdir -p "$hung/mnt" "$hung/work/roms" && touch "$hung/work/roms/game.nes"
if ! command -v mkfs.fat >/dev/null || ! command -v fusefat >/dev/null; then
  echo "SKIPPED: mkfs.fat or fusefat is missing (.ci/install-packages installs dosfstools and fusefat)"
elif ! mkfs.fat -C "$hung/disk.img" 1024 >/dev/null 2>&1 ||
  ! fusefat -o rw+ "$hung/disk.img" "$hung/mnt" 2>"$scratch/fusefat.err"; then
  echo "SKIPPED: FUSE cannot mount here: $(cat "$scratch/fusefat.err" 2>/dev/null)"
else
  mkdir "$hung/mnt/tmp"
  daemon=$(pgrep -f "fusefat.*$hung/disk.img" | head -n 1)
  kill -STOP "$daemon"
  for tool in pathstamp linekeep luckdip; do
    small_edit "$tool"
    placeholder_file "$hung/work/emu.cfg" 3
    args=(emu.cfg "${small[@]}")
    [ "$tool" != luckdip ] || args=(roms)
    started=$(date +%s%N)
    out=$(cd "$hung/work" && TMPDIR=$hung/mnt/tmp timeout -k 2 20 "$bin/$tool" "${args[@]}" 2>&1)
    status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    check "$tool with TMPDIR on a hung file system: status $status after $took ms ($out)" test "$status" = 0
    check "$tool with TMPDIR on a hung file system: it took $took ms" test "$took" -lt 10000
    [ "$tool" = luckdip ] || check "$tool with TMPDIR on a hung file system did not edit" grep -qF "$mark" "$hung/work/emu.cfg"
  done
  # A rewrite in place whose folder takes no new file (append-only) needs TMPDIR: SIGTERM ends its
  # wait there.
  mkdir "$hung/append" && mount -t tmpfs -o size=1m tmpfs "$hung/append"
  placeholder_file "$hung/append/emu.cfg" 3 && cp "$hung/append/emu.cfg" "$scratch/hung.orig"
  if chattr +a "$hung/append"; then
    launch hung_in_place "$hung/append" env TMPDIR="$hung/mnt/tmp" \
      timeout -k 5 -s KILL 30 "$bin/pathstamp" emu.cfg 'D:\Z'
    waiter=$!
    sleep 1
    pkill -TERM -f -x "$bin/pathstamp emu.cfg D:.Z"
    started=$(date +%s%N)
    { wait "$waiter"; } 2>/dev/null
    status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    check "in place with TMPDIR on a hung file system: SIGTERM did not end it (status $status, $took ms)" \
      test "$took" -lt 3000
    check "in place with TMPDIR on a hung file system: the file changed" \
      cmp -s "$hung/append/emu.cfg" "$scratch/hung.orig"
    chattr -a "$hung/append"
  else
    fail "chattr +a does not work on tmpfs here: the rewrite in place is not tried"
  fi
  umount "$hung/append"
  kill -CONT "$daemon"
  fusermount -u "$hung/mnt" 2>/dev/null || umount "$hung/mnt"
fi
