# Rows of faults.sh: symlinks and permissions, a huge line, binary input, devices and FIFOs.

echo "== permissions and symlinks"
links=$scratch/links && mkdir "$links" "$links/real"
placeholder_file "$links/real/emu.cfg" 3 && chmod 640 "$links/real/emu.cfg"
ln -s real/emu.cfg "$links/emu.cfg"
run 0 "$links" pathstamp emu.cfg 'D:\Z'
checks=$((checks + 1))
[ -L "$links/emu.cfg" ] || fail "the symlink was replaced by a file"
grep -q 'D:\\Z' "$links/real/emu.cfg" || fail "the file behind the symlink was not rewritten"
[ "$(stat -c %a "$links/real/emu.cfg")" = 640 ] || fail "permissions not kept"
ln -s nowhere.txt "$links/dangling"
run 0 "$links" linekeep dangling text
[[ $out == *"not found"* ]] || fail "a dangling target link was not reported missing: $out"
mkdir "$links/roms" && touch "$links/roms/game.nes" && ln -s picks/result.bat "$links/SetROM.bat"
mkdir "$links/picks"
run 0 "$links" luckdip roms
{ [ -L "$links/SetROM.bat" ] && [ -f "$links/picks/result.bat" ]; } ||
  fail "the result was not written through the SetROM.bat link"

long_line=$((100000000 / scale))
echo "== a single line of $long_line bytes"
big=$scratch/big && mkdir "$big"
{ printf 'c:\\zarvex123'; head -c "$long_line" /dev/zero | tr '\0' 'a'; printf 'C:\\ZARVEX123'; } >"$big/one.cfg"
run 0 "$big" pathstamp one.cfg 'D:\Z'
checks=$((checks + 1))
{ [ "$(head -c 4 "$big/one.cfg")" = 'D:\Z' ] && cmp -s <(tail -c 6 "$big/one.cfg") <(printf 'D:\\Z\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq $((long_line + 10)) ]; } || fail "the long line was not rewritten whole"
run 0 "$big" linekeep one.cfg 'added'
checks=$((checks + 1))
{ cmp -s <(tail -c 13 "$big/one.cfg") <(printf 'D:\\Z\r\nadded\r\n') &&
  [ "$(stat -c %s "$big/one.cfg")" -eq $((long_line + 17)) ]; } || fail "the added line is missing"
mkdir "$big/roms" && mv "$big/one.cfg" "$big/roms/games.txt" && echo added >"$big/roms/excluderoms.lst"
# Picked, the line is longer than cmd reads whole: refused, and SetROM.bat not written.
run nonzero "$big" luckdip roms games.txt
check "the picked long line was written" test ! -e "$big/SetROM.bat"
check "the refusal of the picked long line does not say why: ${err:0:300}" contains "$err" "cmd reads 8191"
check "the refusal of the picked long line holds the whole line: ${#err} bytes" test "${#err}" -lt 1000

echo "== random binary input"
bin_dir=$scratch/binary && mkdir -p "$bin_dir/roms"
head -c 1000000 /dev/urandom >"$bin_dir/blob.cfg" && cp "$bin_dir/blob.cfg" "$scratch/blob.orig"
run nonzero "$bin_dir" pathstamp blob.cfg 'D:\Z'
same "$bin_dir/blob.cfg" "$scratch/blob.orig"
run nonzero "$bin_dir" linekeep blob.cfg text
same "$bin_dir/blob.cfg" "$scratch/blob.orig"
# Without the bytes that no SetROM.bat line can hold (NUL, a lone CR, 1A, the "/?" of a help
# request), which make Luckdip refuse the pick: every line of it must be written.
tr -d '\000\r\032/' <"$bin_dir/blob.cfg" >"$bin_dir/roms/games.txt"
run 0 "$bin_dir" luckdip roms games.txt
checks=$((checks + 1))
head -c 15 "$bin_dir/SetROM.bat" | grep -qE '^set "?ROMPICKED=' || fail "no result script from a binary list"

echo "== devices and FIFOs are refused"
dev=$scratch/dev && mkdir "$dev"
mknod "$dev/null" c 1 3 && mkfifo "$dev/fifo"
for target in null fifo; do
  run nonzero "$dev" linekeep "$target" text
  run nonzero "$dev" pathstamp "$target" 'D:\Z'
  [[ $out == *"Error: Unexpected!"* ]] || fail "pathstamp on a $target: $out"
done
check "the device node was replaced" test -c "$dev/null"
check "the FIFO was replaced" test -p "$dev/fifo"
mkdir "$dev/roms" && touch "$dev/roms/game.nes" && mkfifo "$dev/SetROM.bat"
run nonzero "$dev" luckdip roms
check "SetROM.bat as a FIFO was replaced" test -p "$dev/SetROM.bat"
