#!/usr/bin/env bash
# Injects file-system faults under the three tools and checks that each one either does its job or
# fails with a message and a non-zero status, and that no file that existed before the run is
# lost, truncated or half-written, nor any temporary file or backup left behind. Also races the
# tools against each other and against another user who swaps links in a shared folder, kills and
# signals them at chosen moments of a rewrite in place, and makes its writes fail with strace.
# Runs them short of disk, memory and descriptors, holds locks on their files, plants entries as
# another user where their backups go, and edits a FAT file system through FUSE.
#
# Usage: faults.sh <folder of the executables>
# ZV_FAULTS_SCALE=N divides the sizes of the large files by N (a sanitizer build is several times
# slower; the rows are the same). ZV_FAULTS_FAMILIES="locks fat" runs those families alone.
# Needs root and mount namespaces (it re-runs itself under `unshare -m`); exits 77 (skipped)
# without them. Needs strace and a C compiler (`cc`) for some rows, which fail without them.
# The rows are in families, one file each (tests/faults/*.sh), which this script sources in order
# after the helpers they share (helpers.sh).
set -uo pipefail

bin=$(cd "$1" && pwd)
scale=${ZV_FAULTS_SCALE:-1}
if [ -z "${ZV_FAULTS_INSIDE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "needs root and mount namespaces: skipped"
    exit 77
  fi
  ZV_FAULTS_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(realpath "$(mktemp -d -t zv-faults.XXXXXX)")
chmod 711 "$scratch" # other users reach their own folders inside
protected_symlinks= # what the link rows found, while they hold the kernel's guard off
script_pid=$$
# A background subshell killed before it execs runs the EXIT trap too, with $BASHPID not always
# right yet: only the script's own process (as the kernel names it) cleans up.
clean_up() {
  local pid
  read -r pid _ </proc/self/stat
  [ "$pid" = "$script_pid" ] || return 0
  restore_link_protection
  umount -R "$scratch"/* 2>/dev/null
  rm -rf "$scratch"
}
trap clean_up EXIT
# The tools' temporary folder: kept empty between runs, so whatever a run leaves there is a stray.
export TMPDIR=$scratch/tmp
mkdir -m 1777 "$TMPDIR"
# The persistent temporary folder, where backups go that cannot go beside their file: a private
# one over /var/tmp, kept empty between runs like TMPDIR.
mkdir -m 1777 "$scratch/var-tmp" && mount --bind "$scratch/var-tmp" /var/tmp
ulimit -c 0
failures=0
checks=0
family_times=()

source "$here/helpers.sh"

# A configuration file of ~30 MB (divided by the scale), big.old, and what Pathstamp and Linekeep
# make of it (see edit_of), written out here, never by the tools under test.
data=$scratch/data && mkdir "$data"
placeholder_file "$data/big.old" $((800000 / scale))
sed 's/c:\\Zarvex123/D:\\Games/g' "$data/big.old" >"$data/big.stamped"
grep -v '^line 5=' "$data/big.old" >"$data/big.deleted"
{ cat "$data/big.stamped" && printf 'ADDED-LINE\r\n'; } >"$data/big.both"

have_strace=1
command -v strace >/dev/null ||
  { fail "strace is missing (.ci/install-packages installs it): the injected failures do not run"; have_strace=; }

have_swapper=1
swapper=$scratch/swapper
cc -O2 -Wall -Wextra -Werror -o "$swapper" "$here/swapper.c" ||
  { fail "cannot build $here/swapper.c: the rows that swap links do not run"; have_swapper=; }

# The families of rows, in this order (the in-place and signal rows use the times measured among
# the interrupted runs).
families=(storage inputs kept shared_links interrupts concurrency undo signals size_limit modes folders
  in_place_limits locks backups found_backups kills closed_streams hung_folders fuse_times
  interrupted_calls fat)
for family in ${ZV_FAULTS_FAMILIES:-${families[*]}}; do
  family_started=${EPOCHREALTIME//[!0-9]/}
  source "$here/$family.sh"
  family_times+=("$family $(((${EPOCHREALTIME//[!0-9]/} - family_started) / 1000000)) s")
done

(IFS=, && echo "time per family: ${family_times[*]}")
echo "$checks checks, $failures failed"
[ $failures -eq 0 ]
