# Rows of faults.sh: a FAT file system, through FUSE.

echo "== a FAT file system (through FUSE)"
fat=$scratch/fat && mkdir "$fat" "$fat/mnt"
if ! command -v mkfs.fat >/dev/null || ! command -v fusefat >/dev/null; then
  echo "SKIPPED: mkfs.fat or fusefat is missing (.ci/install-packages installs dosfstools and fusefat)"
elif ! mkfs.fat -C "$fat/disk.img" 8192 >/dev/null 2>&1; then
  fail "mkfs.fat cannot make an image"
elif ! fusefat -o rw+ "$fat/disk.img" "$fat/mnt" 2>"$scratch/fusefat.err"; then
  echo "SKIPPED: FUSE cannot mount here: $(cat "$scratch/fusefat.err")"
else
  mkdir "$fat/mnt/roms" && touch "$fat/mnt/roms/game.nes"
  placeholder_file "$fat/mnt/emu.cfg" 3
  run 0 "$fat/mnt" pathstamp emu.cfg 'D:\Z'
  check "pathstamp on FAT did not edit the file" grep -qF 'D:\Z' "$fat/mnt/emu.cfg"
  run 0 "$fat/mnt" linekeep emu.cfg 'added line'
  check "linekeep on FAT did not edit the file" grep -qF 'added line' "$fat/mnt/emu.cfg"
  run 0 "$fat/mnt" luckdip roms
  run 0 "$fat/mnt" luckdip roms
  check "luckdip on FAT wrote no SetROM.bat" grep -q game "$fat/mnt/SetROM.bat"
  check "FAT: left behind" no_temporaries "$fat/mnt"
  fusermount -u "$fat/mnt" 2>/dev/null || umount "$fat/mnt"
fi
