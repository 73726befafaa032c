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
