# Rows of faults.sh: a FUSE file system (bindfs) that gives a file's times on its own.

echo "== a FUSE file system that updates a file's times on its own"
# A chmod and a new link just before the run change nothing the run reads: the edit in place
# goes on, however the file system reports the change time meanwhile.
fuse=$scratch/fuse && mkdir -p "$fuse/src" "$fuse/mnt"
if ! command -v bindfs >/dev/null; then
  echo "SKIPPED: bindfs is missing (.ci/install-packages installs it)"
elif ! bindfs "$fuse/src" "$fuse/mnt" 2>"$scratch/bindfs.err"; then
  echo "SKIPPED: FUSE cannot mount here: $(cat "$scratch/bindfs.err")"
else
  for round in 1 2 3; do
    for tool in pathstamp linekeep; do
      small_edit "$tool"
      rm -f "$fuse/mnt"/*
      placeholder_file "$fuse/mnt/emu.cfg" 3 && ln "$fuse/mnt/emu.cfg" "$fuse/mnt/first.link"
      chmod 640 "$fuse/mnt/emu.cfg" && ln "$fuse/mnt/emu.cfg" "$fuse/mnt/second.link"
      run 0 "$fuse/mnt" "$tool" emu.cfg "${small[@]}"
      check "$tool on bindfs after a chmod and a link (round $round) did not edit" grep -qF "$mark" "$fuse/mnt/emu.cfg"
      check "$tool on bindfs (round $round): left behind" no_temporaries "$fuse/mnt"
    done
  done
  fusermount -u "$fuse/mnt" 2>/dev/null || umount "$fuse/mnt"
fi
