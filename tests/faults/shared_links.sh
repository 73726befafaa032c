# Rows of faults.sh: links of another user in a shared sticky folder, planted, and swapped during
# the runs.

echo "== a planted SetROM.bat link in a shared sticky folder"
sticky=$scratch/sticky && mkdir "$sticky" && chmod 1777 "$sticky"
mkdir "$sticky/roms" && touch "$sticky/roms/game.nes"
printf 'precious\n' >"$scratch/victim" && cp "$scratch/victim" "$scratch/victim.orig"
(cd "$sticky" && as 65534 65534 65534 -- ln -s "$scratch/victim" SetROM.bat)
run nonzero "$sticky" luckdip roms
same "$scratch/victim" "$scratch/victim.orig"
check "the planted link is gone" test -L "$sticky/SetROM.bat"

echo "== links in a shared sticky folder, at every component of the path"
shared=$scratch/shared && mkdir -m 1777 "$shared"
private=$scratch/private && mkdir -m 700 "$private"
placeholder_file "$private/victim.cfg" 3 && cp "$private/victim.cfg" "$scratch/victim.cfg.orig"
ln -s "$private" "$shared/cfgdir" && chown -h 65534:65534 "$shared/cfgdir"
for path in cfgdir/victim.cfg 'cfgdir\victim.cfg' "$shared/cfgdir/victim.cfg"; do
  for tool in linekeep pathstamp; do
    small_edit "$tool"
    run nonzero "$shared" "$tool" "$path" "${small[@]}"
    same "$private/victim.cfg" "$scratch/victim.cfg.orig"
    cp "$scratch/victim.cfg.orig" "$private/victim.cfg"
  done
done
# The caller's own link, and a link of the folder's owner, are followed.
ln -s "$private" "$shared/rootdir"
run 0 "$shared" linekeep rootdir/victim.cfg 'root link'
check "root's own link in a shared folder was not followed" grep -q 'root link' "$private/victim.cfg"
owned=$scratch/owned && mkdir -m 1777 "$owned" && chown 65534:65534 "$owned"
ln -s "$private" "$owned/cfgdir" && chown -h 65534:65534 "$owned/cfgdir"
run 0 "$owned" pathstamp cfgdir/victim.cfg 'D:\Z'
check "the link of the shared folder's owner was not followed" grep -q 'D:\\Z' "$private/victim.cfg"

if [ -n "$have_swapper" ]; then
  echo "== another user swaps links in the shared folder during the runs"
  outside=$scratch/outside.cfg && placeholder_file "$outside" 3 && cp "$outside" "$scratch/outside.orig"
  # t.cfg turns into a link to a file of root's and back into a file (a copy, or a second name of
  # t-src.cfg, which the tools rewrite in place), over and over.
  for how in copy link; do
    rm -f "$shared/t.cfg" "$shared/t-src.cfg"
    placeholder_file "$shared/t-src.cfg" 3 && cp "$shared/t-src.cfg" "$shared/t.cfg"
    chown 65534:65534 "$shared/t-src.cfg" "$shared/t.cfg"
    swap flip t.cfg "$outside" t-src.cfg "$how"
    for round in $(seq 15); do
      attempt "$shared" pathstamp t.cfg 'D:\Z'
      attempt "$shared" linekeep t.cfg "line $round"
    done
    check "t.cfg swapped for a link ($how): the swapper stopped early" stop_swapping
    check "t.cfg swapped for a link ($how): the file of root's behind it was written" \
      cmp -s "$outside" "$scratch/outside.orig"
    cp "$scratch/outside.orig" "$outside"
  done
  # A planted SetROM.bat, a second name of a file of the user's, turns into a link and back.
  mkdir -p "$shared/roms" && touch "$shared/roms/game.nes"
  printf 'set ROMPICKED=mine\r\n' >"$shared/own.bat" && chown 65534:65534 "$shared/own.bat"
  ln "$shared/own.bat" "$shared/SetROM.bat"
  swap flip SetROM.bat "$outside" own.bat link
  for round in $(seq 40); do
    attempt "$shared" luckdip roms
  done
  check "SetROM.bat swapped for a link: the swapper stopped early" stop_swapping
  check "SetROM.bat swapped for a link: the file of root's behind it was written" \
    cmp -s "$outside" "$scratch/outside.orig"

  # The user's own file and her link to a secret of root's (0600, in a folder only root may
  # enter) trade places over and over: as the last component of the path, then as a folder.
  for n in 1 2 3; do printf 'TOPSECRET %d=c:\\Zarvex123\r\n' "$n"; done >"$scratch/secret.orig"
  secret_race "mine.cfg exchanged with a link to a secret" 60 plant_file_race mine.cfg lnk mine.cfg
  secret_race "folder d exchanged with a link to a private folder" 40 plant_folder_race d e d/app.cfg
fi
restore_link_protection
