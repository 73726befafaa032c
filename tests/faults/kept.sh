# Rows of faults.sh: what the file was (mode, owner, ACLs, attributes, hard links) is kept.

echo "== what the file was is kept"
keep=$scratch/keep && mkdir "$keep"
placeholder_file "$keep/suid.cfg" 3 && chown 65534:65534 "$keep/suid.cfg" && chmod 6755 "$keep/suid.cfg"
run 0 "$keep" pathstamp suid.cfg 'D:\Z'
check "setuid, setgid or the owner lost: $(stat -c '%a %u:%g' "$keep/suid.cfg")" \
  test "$(stat -c '%a %u:%g' "$keep/suid.cfg")" = "6755 65534:65534"
placeholder_file "$keep/acl.cfg" 3 && chmod 600 "$keep/acl.cfg"
setfacl -m u:65534:rw "$keep/acl.cfg" && setfattr -n user.zarvex -v kept "$keep/acl.cfg"
run 0 "$keep" linekeep acl.cfg 'added line'
check "the ACL was dropped" bash -c "getfacl -cpn '$keep/acl.cfg' 2>/dev/null | grep -q '^user:65534:rw-'"
check "the extended attribute was dropped" \
  test "$(getfattr --only-values -n user.zarvex "$keep/acl.cfg" 2>/dev/null)" = kept
# A member of the group edits a group-writable file of another owner: the owner stays.
shared=$keep/shared && mkdir "$shared" && chmod 777 "$shared"
placeholder_file "$shared/team.cfg" 3 && chown 4001:4002 "$shared/team.cfg" && chmod 664 "$shared/team.cfg"
run_as 4003 4003 4002 0 "$shared" pathstamp team.cfg 'D:\Z'
check "the group member took the file over: $(stat -c '%u:%g %a' "$shared/team.cfg")" \
  test "$(stat -c '%u:%g %a' "$shared/team.cfg")" = "4001:4002 664"
check "the shared file was not rewritten" grep -q 'D:\\Z' "$shared/team.cfg"
check "temporary files left" no_temporaries "$shared"
# A hard-linked file stays one file with its other names.
placeholder_file "$keep/linked.cfg" 3 && ln "$keep/linked.cfg" "$keep/other-name.cfg"
run 0 "$keep" linekeep linked.cfg 'added line'
check "the hard link was split" test "$(stat -c %h "$keep/linked.cfg")" = 2
check "the other name does not see the change" grep -q 'added line' "$keep/other-name.cfg"
# A writable file in a folder the user cannot write to.
locked=$keep/locked && mkdir "$locked"
placeholder_file "$locked/open.cfg" 3 && chmod 666 "$locked/open.cfg" && chmod 555 "$locked"
run_as 65534 65534 65534 0 "$locked" pathstamp open.cfg 'D:\Z'
check "the file in a read-only folder was not rewritten" grep -q 'D:\\Z' "$locked/open.cfg"
run_as 65534 65534 65534 0 "$locked" linekeep open.cfg 'added line'
check "nothing was added in a read-only folder" grep -q 'added line' "$locked/open.cfg"
check "temporary files left" no_temporaries "$locked"
# A bind-mounted file, as containers get their configuration.
placeholder_file "$keep/host.cfg" 3 && touch "$keep/mounted.cfg"
mount --bind "$keep/host.cfg" "$keep/mounted.cfg"
run 0 "$keep" pathstamp mounted.cfg 'D:\Z'
check "the bind-mounted file was not rewritten" grep -q 'D:\\Z' "$keep/host.cfg"
run 0 "$keep" linekeep mounted.cfg 'c:\' NORMAL DEL
check "the bind-mounted file kept the deleted lines" test "$(grep -c 'c:' "$keep/host.cfg")" = 0
umount "$keep/mounted.cfg"

unprotect_links

# The flags of the inode (chattr) that a new file does not get by itself: kept by a rename.
placeholder_file "$keep/flags.cfg" 3
if chattr +S +d +A "$keep/flags.cfg" 2>/dev/null; then
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    run 0 "$keep" "$tool" flags.cfg "${small[@]}"
    flags=$(lsattr "$keep/flags.cfg" | cut -d' ' -f1)
    check "$tool dropped inode flags: $flags" bash -c "[[ '$flags' == *S* && '$flags' == *d* && '$flags' == *A* ]]"
    check "$tool did not edit the file with inode flags" grep -qF "$mark" "$keep/flags.cfg"
  done
  check "inode flags: left behind" no_temporaries "$keep"
else
  echo "SKIPPED: this file system takes no chattr +S +d +A"
fi
# The project of an XFS file (its quota project), where the folder gives new files another.
projects=$scratch/projects && mkdir "$projects"
if command -v mkfs.xfs >/dev/null && truncate -s 300M "$scratch/xfs.img" &&
  mkfs.xfs -q "$scratch/xfs.img" 2>/dev/null && mount -o loop "$scratch/xfs.img" "$projects" 2>/dev/null; then
  mkdir "$projects/d" && chattr +P -p 9 "$projects/d"
  placeholder_file "$projects/d/emu.cfg" 3 && chattr -p 7 "$projects/d/emu.cfg"
  for tool in pathstamp linekeep; do
    small_edit "$tool"
    run 0 "$projects/d" "$tool" emu.cfg "${small[@]}"
    project=$(lsattr -p "$projects/d/emu.cfg" | awk '{ print $1 }')
    check "$tool moved the file to its folder's project: $project" test "$project" = 7
    check "$tool did not edit the file of project 7" grep -qF "$mark" "$projects/d/emu.cfg"
  done
  check "XFS projects: left behind" no_temporaries "$projects/d"
  umount "$projects"
else
  echo "SKIPPED: no XFS file system can be mounted here (mkfs.xfs from xfsprogs, a loop device)"
fi
rm -f "$scratch/xfs.img"
# A group member's write would take the setgid bit of another owner's file, which only the owner
# can give back: the edit is refused, and the file stays what it was.
placeholder_file "$shared/sgid.cfg" 3 && chown 4001:4002 "$shared/sgid.cfg" && chmod 2775 "$shared/sgid.cfg"
cp "$shared/sgid.cfg" "$scratch/sgid.orig"
for links in 1 2; do
  [ $links = 1 ] || ln "$shared/sgid.cfg" "$shared/sgid.link"
  run_as 4003 4003 4002 nonzero "$shared" linekeep sgid.cfg 'added line'
  check "a group member's edit of a setgid file with $links links: $(stat -c %a "$shared/sgid.cfg")" \
    test "$(stat -c %a "$shared/sgid.cfg")" = 2775
  check "a group member's edit of a setgid file with $links links: it changed" cmp -s "$shared/sgid.cfg" "$scratch/sgid.orig"
  check "a group member's edit of a setgid file with $links links: not said why: $err" contains "$err" setgid
done
rm -f "$shared/sgid.cfg" "$shared/sgid.link"
check "setgid: left behind" no_temporaries "$shared"
# A new SetROM.bat in a folder with a default ACL gets what the ACL gives, not what the umask does.
acl=$scratch/acl && mkdir -p "$acl/roms" && touch "$acl/roms/game.nes"
setfacl -d -m u::rw,g::rw,o::r,u:65534:rw "$acl"
run_under 0 "$acl" sh -c 'umask 077 && exec "$0" "$@"' -- luckdip roms
check "a new SetROM.bat in a folder with a default ACL: mode $(stat -c %a "$acl/SetROM.bat")" \
  test "$(stat -c %a "$acl/SetROM.bat")" = 664
check "a new SetROM.bat in a folder with a default ACL: its entries" \
  bash -c "getfacl -cpn '$acl/SetROM.bat' 2>/dev/null | grep -q '^user:65534:rw-\$'"
