# Rows of faults.sh: a full disk and a read-only file system.

echo "== disk full while saving (tmpfs of 256 KiB)"
full=$scratch/full
mkdir "$full" && mount -t tmpfs -o size=256k tmpfs "$full"
placeholder_file "$full/emu.cfg" 4000
cp "$full/emu.cfg" "$scratch/emu.cfg.orig"
run nonzero "$full" pathstamp emu.cfg 'D:\Games\Zarvex'
same "$full/emu.cfg" "$scratch/emu.cfg.orig"
run nonzero "$full" linekeep emu.cfg 'new line'
same "$full/emu.cfg" "$scratch/emu.cfg.orig"
mkdir "$full/roms" && touch "$full/roms/game.nes"
printf 'set ROMPICKED=older\r\n' >"$full/SetROM.bat" && cp "$full/SetROM.bat" "$scratch/SetROM.orig"
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
run nonzero "$full" luckdip roms
same "$full/SetROM.bat" "$scratch/SetROM.orig"
umount "$full"

echo "== read-only file system"
ro=$scratch/ro && rw=$scratch/rw
mkdir "$ro" "$rw" "$rw/roms" && touch "$rw/roms/game.nes"
placeholder_file "$rw/emu.cfg" 10 && cp "$rw/emu.cfg" "$scratch/ro.orig"
mount --bind "$rw" "$ro" && mount -o remount,ro,bind "$ro"
run nonzero "$ro" pathstamp emu.cfg 'D:\Games\Zarvex'
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" linekeep emu.cfg 'new line'
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" linekeep emu.cfg roms NORMAL DEL
same "$ro/emu.cfg" "$scratch/ro.orig"
run nonzero "$ro" luckdip roms
[ ! -e "$ro/SetROM.bat" ] || fail "SetROM.bat appeared on a read-only file system"
umount "$ro"
