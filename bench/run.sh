#!/usr/bin/env bash
# Measures each tool against the standard programs that do the same work (sed, grep, awk, shuf,
# ls), on generated inputs at a quarter, half and full size, and writes docs/benchmarks.md with
# one chart per tool (docs/bench-<tool>.png).
#
# usage: bash bench/run.sh [--quick] [--only PATTERN]
#
#   --quick         inputs at 1/16 of the size and fewer runs, to try the script out; the report
#                   goes to build/bench-data/quick/ and docs/ stays as it is
#   --only PATTERN  only the works whose name matches the extended regular expression (for
#                   instance 'linekeep-del|luckdip-list-'); the report goes to
#                   build/bench-data/only/ (build/bench-data/quick/ with --quick)
#
#   ZV_BENCH_BIN=DIR  measure the luckdip, pathstamp and linekeep executables in DIR instead of
#                     building them
#
# Without ZV_BENCH_BIN the tools are built in build/bench from the work tree (from the last commit
# when the work tree does not configure); a tool that does not build is reported as "not built".
# The data sets live in build/bench-data, are made anew at every run, and only those that the
# measured works need. Every command runs with LC_ALL=C, so the standard programs fold case by
# ASCII, as the tools do, and run at their fastest.
#
# A tool flushes what it saves: the new file, then the folder after the rename. A peer that writes
# a file does the same with `sync`: it writes t.new, runs `sync t.new`, moves t.new over t and runs
# `sync .` (`sed -i`, which renames by itself, is followed by `sync t .`). At full size each work
# is also timed without the flushes, the tool with libeatmydata preloaded (its fsync does nothing)
# and the peer with `sync` a shell function that does nothing, so the report tells what the
# flushes cost.
set -euo pipefail
usage() { sed -n '6,15s/^# \{0,1\}//p' "$0" >&2; exit 2; }

bin_dir=""
if [ -n "${ZV_BENCH_BIN:-}" ]; then
  bin_dir=$(cd "$ZV_BENCH_BIN" 2>/dev/null && pwd) ||
    { echo "ZV_BENCH_BIN: no folder $ZV_BENCH_BIN" >&2; exit 2; }
fi
cd "$(dirname "$0")/.."
root=$PWD
bench=$root/bench
data=$root/build/bench-data
export LC_ALL=C

quick=false only=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=true ;;
    --only) [ $# -ge 2 ] || usage; only=$2; shift ;;
    *) usage ;;
  esac
  shift
done

# Size of the full data sets is divided by `scale`; each data set is measured at a quarter, half
# and full size. Each size is timed in `rounds` rounds of `runs` to `most_runs` runs of each
# command (after one warm-up run), the commands in turn first and last, and the median of all
# those runs is reported (see time_work).
if $quick; then
  scale=16 rounds=2 runs=2 most_runs=4 report=$data/quick
else
  scale=1 rounds=3 runs=5 most_runs=20 report=$root/docs
fi
if [ -n "$only" ] && ! $quick; then report=$data/only; fi
patience=120  # seconds a tool or peer may take on one input before it counts as failed
growth_limit=2.2  # most a tool's time may grow when its input doubles
sizes=(quarter half full)
declare -A divisor=([quarter]=4 [half]=2 [full]=1)

tools=(luckdip pathstamp linekeep)

# --- The works -------------------------------------------------------------------------------
# One line each: name, tool, target (most tool / peer), title, peer as the report shows it, and
# the peer's name in the charts. The commands and inputs are in setup_work.

works=()
declare -A work_tool work_title peer_title peer_label target
define_work() {  # name tool target title peer-title peer-label
  [ -z "$only" ] || [[ $1 =~ $only ]] || return 0
  works+=("$1")
  work_tool[$1]=$2 target[$1]=$3 work_title[$1]=$4 peer_title[$1]=$5 peer_label[$1]=$6
}

e1000=$(printf 'e%.0s' {1..1000})  # the 1000-letter text of the works on runs of e
# The peers as the report shows them. "+ replace" stands for the save of the result:
# `sync t.new && mv t.new t && sync .` (see the top of this file).
peer_sed="\`sed -i 's/c:\\\\zarvex123/D:\\\\Games/gI' t && sync t .\`"
peer_del="\`grep -viF zarvex123 t > t.new\` + replace"
peer_add="\`grep -qiF -- text t \\|\\| { cat t > t.new && printf '%s\\r\\n' text >> t.new\` + replace \`}\`"
# A Luckdip peer first splits the exclusion file into exts.lst and names.lst
# (bench/peer-exclusions.awk), and saves its pick as SetROM.bat: "split" and "+ save" below.
peer_pick="split, \`tr -d '\\r' < list \\| grep -viFf exts.lst \\| grep -vixFf names.lst \\| shuf -n1\` + save"

define_work pathstamp pathstamp 0.7 \
  "Pathstamp: config with the placeholder on every 50th line" "$peer_sed" "sed -i, sync"
define_work pathstamp-runs pathstamp 0.7 \
  "Pathstamp: a placeholder of 1000 e on lines of e, some shorter and some longer than 1000" \
  "\`sed -i 's/eee…e/D:\\\\Games/gI' t && sync t .\`" "sed -i, sync"
define_work pathstamp-line pathstamp 0.7 \
  "Pathstamp: one line without a break, the placeholder at its start, middle and end" \
  "$peer_sed" "sed -i, sync"
define_work linekeep-del linekeep 0.7 \
  "Linekeep DEL c:\\zarvex123: the Pathstamp config, on 2% of the lines in three spellings" \
  "\`grep -viF 'c:\\zarvex123' t > t.new\` + replace" "grep -viF, replace"
define_work linekeep-del-2 linekeep 0.7 \
  "Linekeep DEL zarvex123: C:\\Zarvex123 on 2% of the lines" "$peer_del" "grep -viF, replace"
define_work linekeep-del-50 linekeep 0.7 \
  "Linekeep DEL zarvex123: C:\\Zarvex123 on 50% of the lines" "$peer_del" "grep -viF, replace"
define_work linekeep-del-100 linekeep 0.7 \
  "Linekeep DEL zarvex123: C:\\Zarvex123 on every line" "$peer_del" "grep -viF, replace"
define_work linekeep-del-long linekeep 0.7 \
  "Linekeep DEL zarvex123: a long first line without it, then lines that all hold it" \
  "$peer_del" "grep -viF, replace"
define_work linekeep-del-line-absent linekeep 0.7 \
  "Linekeep DEL zarvex123: one line without a break, the text not in it" \
  "$peer_del" "grep -viF, replace"
define_work linekeep-del-line-present linekeep 0.7 \
  "Linekeep DEL zarvex123: one line without a break, the text in it" \
  "$peer_del" "grep -viF, replace"
define_work linekeep-add linekeep 1.0 \
  "Linekeep add of an absent text to the config" "$peer_add" "grep -qiF || cat, replace"
define_work linekeep-add-runs linekeep 1.0 \
  "Linekeep add of an absent text of 1000 e to lines of 80 e" "$peer_add" \
  "grep -qiF || cat, replace"
define_work linekeep-file-add linekeep 0.7 \
  "Linekeep FILE add: one occurrence per 20 target lines, half of them absent" \
  "\`grep -iFf list t \\| awk -f bench/peer-file-add.awk list - > added\`, then \`cat t added > t.new\` + replace" \
  "grep -iFf | awk, replace"
define_work linekeep-file-del linekeep 0.7 \
  "Linekeep FILE DEL: the same list, half of it present" \
  "\`grep -viFf list t > t.new\` + replace" "grep -viFf, replace"
define_work luckdip-list luckdip 1.0 \
  "Luckdip list mode: game list, 100 exclusion entries" "$peer_pick" \
  "grep -viFf | grep -vixFf | shuf -n1"
define_work luckdip-list-bin luckdip 1.0 \
  "Luckdip list mode: every game but one barred by the extension entry .bin" \
  "$peer_pick" "grep -viFf | grep -vixFf | shuf -n1"
define_work luckdip-list-names luckdip 1.0 \
  "Luckdip list mode: short names, every one but one barred by a name entry" \
  "split, \`tr -d '\\r' < list \\| grep -viFf exts.lst \\| awk 'FILENAME == ARGV[1] { bar[\$0]; next } !(tolower(\$0) in bar)' names.lst - \\| shuf -n1\` + save" \
  "grep -viFf | awk | shuf -n1"
define_work luckdip-folder luckdip 1.0 \
  "Luckdip folder mode: 99% of the files excluded by extension" \
  "split, \`ls -UA folder \\| grep -viFf exts.lst \\| grep -vixFf names.lst \\| shuf -n1\` + save" \
  "ls -UA | grep -viFf | grep -vixFf | shuf -n1"
define_work luckdip-folder-exts luckdip 1.0 \
  "Luckdip folder mode: every file but one barred by one of many extension entries" \
  "the same as \`luckdip-folder\`" "ls -UA | grep -viFf | grep -vixFf | shuf -n1"
[ ${#works[@]} -gt 0 ] || { echo "--only $only: no such work" >&2; exit 2; }

say() { printf '%s\n' "$*"; }
now() { date +%s.%N; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
count() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }  # 1000000 -> 1,000,000
plural() { if [ "$1" -eq 1 ]; then echo "$(count "$1") $2"; else echo "$(count "$1") $3"; fi; }  # n, one, many

install_missing_packages() {
  local packages=(hyperfine time gnuplot-nox jq eatmydata) missing=() package
  [ -n "$bin_dir" ] || packages+=(cmake ninja-build g++)
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  say "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
}

# --- Building --------------------------------------------------------------------------------

declare -A exe
measured_source=""

configure() {  # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DZV_WINDOWS_LANE=OFF >>"$data/build.log" 2>&1
}

build_tools() {
  local build=build/bench tool
  : >"$data/build.log"
  measured_source="commit $(git rev-parse --short HEAD)"
  if configure . "$build"; then
    [ -z "$(git status --porcelain -- common picker rewriter lineedit CMakeLists.txt cmake)" ] ||
      measured_source+=" with the uncommitted changes of the work tree"
  else
    say "the work tree does not configure (see $data/build.log); building the last commit instead"
    rm -rf build/bench/head-src
    mkdir -p build/bench/head-src
    git archive HEAD | tar -x -C build/bench/head-src
    build=build/bench/head
    configure build/bench/head-src "$build"
  fi
  for tool in "${tools[@]}"; do
    if cmake --build "$build" --target "$tool" >>"$data/build.log" 2>&1; then
      exe[$tool]=$root/$build/bin/$tool
    else
      say "$tool: not built"
    fi
  done
}

take_tools() {  # from $bin_dir (ZV_BENCH_BIN)
  local tool newest=0 built
  for tool in "${tools[@]}"; do
    if [ -x "$bin_dir/$tool" ] && [ -f "$bin_dir/$tool" ]; then
      exe[$tool]=$bin_dir/$tool
      built=$(stat -c %Y "$bin_dir/$tool")
      ((built > newest)) && newest=$built
    else
      say "$tool: not in $bin_dir"
    fi
  done
  measured_source="the executables in $bin_dir"
  ((newest == 0)) || measured_source+=" (built $(date -u -d "@$newest" '+%Y-%m-%d %H:%M UTC'))"
}

# --- Data sets -------------------------------------------------------------------------------
# need <data set> <size> makes the data set in $data/<size> unless this run made it already.

make_seconds=0

make_data_set() {  # name, folder, part (the full size is divided by it)
  local name=$1 set=$2 part=$3
  case $name in
    config) awk -v lines=$((1000000 / part)) -f "$bench/gen-config.awk" >"$set/emulator.cfg" ;;
    occurrences)
      awk -v lines=$((200000 / part)) -v occurrences=$((10000 / part)) \
        -v list="$set/occurrences.lst" -v added="$set/added.txt" \
        -f "$bench/gen-occurrences.awk" >"$set/target.ini"
      ;;
    games)
      mkdir -p "$set/roms"
      awk -v lines=$((1000000 / part)) -v exclusions="$set/roms/excluderoms.lst" \
        -f "$bench/gen-games.awk" >"$set/roms/games.txt"
      ;;
    folder)
      mkdir -p "$set/folder"
      (cd "$set/folder" && awk -v files=$((100000 / part)) -f "$bench/gen-folder.awk" | xargs touch)
      printf '.SAV\r\nexcluderoms.lst\r\n' >"$set/folder/excluderoms.lst"
      ;;
    anchor-*)
      awk -v lines=$((1000000 / part)) -v percent="${name#anchor-}" -f "$bench/gen-anchor.awk" \
        >"$set/$name.cfg"
      ;;
    long-first)
      awk -v bytes=$((4000000 / part)) -v lines=$((80000 / part)) \
        -f "$bench/gen-long-line.awk" >"$set/long-first.cfg"
      ;;
    line-plain | line-marked)
      local marks=0
      [ "$name" = line-plain ] || marks=1
      awk -v bytes=$((100000000 / part)) -v marks=$marks -f "$bench/gen-long-line.awk" \
        >"$set/$name.txt"
      ;;
    runs-80) awk -v bytes=$((20000000 / part)) -v lengths=80 -f "$bench/gen-runs.awk" >"$set/$name.txt" ;;
    runs-mixed)
      awk -v bytes=$((40000000 / part)) -v lengths=640,999,1000,1001,1999,2000,2500,4001,200 \
        -f "$bench/gen-runs.awk" >"$set/$name.txt"
      ;;
    list-bin | list-names)
      local lines=1000000 by=extension
      [ "$name" = list-bin ] || lines=200000 by=name
      mkdir -p "$set/$name"
      awk -v lines=$((lines / part)) -v by=$by -v exclusions="$set/$name/excluderoms.lst" \
        -f "$bench/gen-barred-list.awk" >"$set/$name/games.txt"
      ;;
    folder-exts)
      mkdir -p "$set/$name"
      (cd "$set/$name" && awk -v files=$((300000 / part)) -v entries=$((10000 / part)) \
        -v exclusions=excluderoms.lst -f "$bench/gen-ext-folder.awk" | xargs touch)
      ;;
  esac
}

need() {  # data set, size
  local set=$data/$2 start
  [ -e "$set/.made-$1" ] && return
  start=$(now)
  mkdir -p "$set"
  make_data_set "$1" "$set" $((scale * divisor[$2]))
  touch "$set/.made-$1"
  make_seconds=$(awk -v sum="$make_seconds" -v a="$start" -v b="$(now)" 'BEGIN { print sum + b - a }')
}

# --- One work at one size ----------------------------------------------------------------------
# setup_work <work> <size> sets the commands of the work (run in the scratch folder $scratch):
# tool_cmd, peer_cmd, floor_cmd (cp of the input, the I/O floor; empty where there is no input
# file), prepare_cmd (restores the files that the commands rewrite, then writes the dirty pages
# out, so no run pays for the one before), the input (the largest input file's bytes, all inputs'
# lines, and a description) and how the result is checked: expect_cmd makes the file `expected`
# from the result of the peer's run, and result names the tool's result file that must equal it
# (check_result).

line_count() {  # lines of a file, a last line without a break included
  local lines
  lines=$(wc -l <"$1")
  [ ! -s "$1" ] || [ "$(tail -c1 "$1" | wc -l)" -eq 1 ] || lines=$((lines + 1))
  echo "$lines"
}

file_input() {  # input file, the name of its copy in the scratch folder, which the commands rewrite
  prepare_cmd="cp $1 $2 && sync"
  floor_cmd="cp $2 $2.copy"
  result=$2
  input_bytes=$(stat -c %s "$1")
  input_lines=$(line_count "$1")
  input_text="$(mb "$input_bytes"), $(plural "$input_lines" line lines)"
}

list_input() {  # game list, exclusion file: Luckdip's inputs in list mode
  floor_cmd="cp $1 list.copy"
  result=SetROM.bat
  local list_lines entries
  list_lines=$(line_count "$1") entries=$(line_count "$2")
  input_bytes=$(stat -c %s "$1")
  (($(stat -c %s "$2") <= input_bytes)) || input_bytes=$(stat -c %s "$2")
  input_lines=$((list_lines + entries))
  input_text="$(mb "$(stat -c %s "$1")"), $(plural "$list_lines" line lines);"
  input_text+=" $(plural "$entries" "exclusion entry" "exclusion entries")"
}

# The save of a peer's result t.new over the target t, flushed as the tools flush theirs.
replace() {  # new file, target
  echo "sync $1 && mv $1 $2 && sync ."
}

# The end of a Luckdip peer: the one name on standard input saved as SetROM.bat.
save_pick="sed 's/^/set ROMPICKED=/; s/\$/\\r/' > SetROM.new && $(replace SetROM.new SetROM.bat)"

# A Luckdip peer: the exclusion file split into exts.lst and names.lst, then `admit` prints the
# admitted names, and shuf draws one. Sets peer_cmd, and expect_cmd: for a work that admits one
# name the peer's SetROM.bat, else the list of admitted names that the tool's pick must be in.
luckdip_peer() {  # exclusion file, command that prints the admitted names, admitted names (one|many)
  local split="awk -f $bench/peer-exclusions.awk $1"
  peer_cmd="$split && $2 | shuf -n1 | $save_pick"
  if [ "$3" = one ]; then expect_cmd="cp SetROM.bat expected"; else expect_cmd="$split && $2 >admitted"; fi
}

setup_work() {
  local work=$1 set=$data/$2
  local bin=${exe[${work_tool[$work]}]:-}
  scratch=$data/scratch/$work-$2
  rm -rf "$scratch"
  mkdir -p "$scratch"
  floor_cmd="" prepare_cmd="sync" expect_cmd="" result=""
  case $work in
    pathstamp)
      need config "$2"
      file_input "$set/emulator.cfg" emulator.cfg
      tool_cmd="$bin emulator.cfg 'D:\\Games'"
      peer_cmd="sed -i 's/c:\\\\zarvex123/D:\\\\Games/gI' emulator.cfg && sync emulator.cfg ."
      expect_cmd="cp emulator.cfg expected"
      ;;
    pathstamp-runs)
      need runs-mixed "$2"
      file_input "$set/runs-mixed.txt" runs.txt
      tool_cmd="$bin runs.txt 'D:\\Games' $e1000"
      peer_cmd="sed -i 's/$e1000/D:\\\\Games/gI' runs.txt && sync runs.txt ."
      expect_cmd="cp runs.txt expected"
      ;;
    pathstamp-line)
      need line-marked "$2"
      file_input "$set/line-marked.txt" line.txt
      tool_cmd="$bin line.txt 'D:\\Games'"
      peer_cmd="sed -i 's/c:\\\\zarvex123/D:\\\\Games/gI' line.txt && sync line.txt ."
      # The tool ends every line it saves with CR LF; sed leaves the last line without a break.
      expect_cmd="{ cat line.txt; printf '\\r\\n'; } >expected"
      ;;
    linekeep-del)
      need config "$2"
      file_input "$set/emulator.cfg" emulator.cfg
      tool_cmd="$bin emulator.cfg 'c:\\zarvex123' NORMAL DEL"
      # grep ends with status 1 when it keeps no line, which is a result too.
      peer_cmd="grep -viF 'c:\\zarvex123' emulator.cfg > emulator.cfg.new; [ \$? -le 1 ] &&"
      peer_cmd+=" $(replace emulator.cfg.new emulator.cfg)"
      expect_cmd="cp emulator.cfg expected"
      ;;
    linekeep-del-2 | linekeep-del-50 | linekeep-del-100 | linekeep-del-long)
      local source=anchor-${work#linekeep-del-}
      [ "$work" != linekeep-del-long ] || source=long-first
      need "$source" "$2"
      file_input "$set/$source.cfg" emulator.cfg
      ;;&
    linekeep-del-line-*)
      local source=line-marked
      [ "$work" != linekeep-del-line-absent ] || source=line-plain
      need "$source" "$2"
      file_input "$set/$source.txt" emulator.cfg
      ;;&
    linekeep-del-?*)
      tool_cmd="$bin emulator.cfg zarvex123 NORMAL DEL"
      peer_cmd="grep -viF zarvex123 emulator.cfg > emulator.cfg.new; [ \$? -le 1 ] &&"
      peer_cmd+=" $(replace emulator.cfg.new emulator.cfg)"
      expect_cmd="cp emulator.cfg expected"
      ;;&
    linekeep-del-line-absent)
      # Nothing to delete: the tool leaves the file as it was, while grep ends its last line.
      expect_cmd="head -c -1 emulator.cfg >expected"
      ;;
    linekeep-add | linekeep-add-runs)
      local text=zarvex_absent_setting=1 source=config input=emulator.cfg name=emulator.cfg
      [ "$work" = linekeep-add ] || text=$e1000 source=runs-80 input=runs-80.txt name=runs.txt
      need "$source" "$2"
      file_input "$set/$input" "$name"
      tool_cmd="$bin $name '$text'"
      peer_cmd="grep -qiF -- '$text' $name || { cat $name > $name.new &&"
      peer_cmd+=" printf '%s\\r\\n' '$text' >> $name.new && $(replace $name.new $name); }"
      expect_cmd="cp $name expected"
      ;;
    linekeep-file-add | linekeep-file-del)
      need occurrences "$2"
      file_input "$set/target.ini" target.ini
      cp "$set/occurrences.lst" "$scratch/"
      input_lines=$(($(wc -l <"$set/target.ini") + $(wc -l <"$set/occurrences.lst")))
      input_text="$(mb "$input_bytes"), $(count "$(wc -l <"$set/target.ini")") lines;"
      input_text+=" $(count "$(wc -l <"$set/occurrences.lst")") occurrences"
      expect_cmd="cp target.ini expected"
      ;;&
    linekeep-file-add)
      tool_cmd="$bin target.ini occurrences.lst FILE"
      # The file is saved only when something is added, as the tool does.
      peer_cmd="grep -iFf occurrences.lst target.ini |"
      peer_cmd+=" awk -f $bench/peer-file-add.awk occurrences.lst - > added.new && { [ ! -s added.new ] ||"
      peer_cmd+=" { cat target.ini added.new > target.ini.new && $(replace target.ini.new target.ini); }; }"
      ;;
    linekeep-file-del)
      tool_cmd="$bin target.ini occurrences.lst FILE DEL"
      peer_cmd="grep -viFf occurrences.lst target.ini > target.ini.new; [ \$? -le 1 ] &&"
      peer_cmd+=" $(replace target.ini.new target.ini)"
      ;;
    luckdip-list)
      need games "$2"
      list_input "$set/roms/games.txt" "$set/roms/excluderoms.lst"
      tool_cmd="$bin $set/roms games.txt"
      luckdip_peer "$set/roms/excluderoms.lst" \
        "tr -d '\\r' <$set/roms/games.txt | grep -viFf exts.lst | grep -vixFf names.lst" many
      ;;
    luckdip-list-bin | luckdip-list-names)
      local source=${work#luckdip-} names_out="grep -vixFf names.lst"
      need "$source" "$2"
      list_input "$set/$source/games.txt" "$set/$source/excluderoms.lst"
      tool_cmd="$bin $set/$source games.txt"
      # A hash of the names, as grep compiles many patterns in time that grows with their square.
      [ "$source" = list-bin ] ||
        names_out="awk 'FILENAME == ARGV[1] { bar[\$0]; next } !(tolower(\$0) in bar)' names.lst -"
      luckdip_peer "$set/$source/excluderoms.lst" \
        "tr -d '\\r' <$set/$source/games.txt | grep -viFf exts.lst | $names_out" one
      ;;
    luckdip-folder | luckdip-folder-exts)
      local folder=$set/folder admitted=many
      [ "$work" = luckdip-folder ] || folder=$set/folder-exts admitted=one
      need "${folder##*/}" "$2"
      tool_cmd="$bin $folder"
      luckdip_peer "$folder/excluderoms.lst" \
        "ls -UA $folder | grep -viFf exts.lst | grep -vixFf names.lst" $admitted
      result=SetROM.bat
      # The folder's input is its listing: every name and a line break.
      input_bytes=$(find "$folder" -mindepth 1 -printf '%f\n' | wc -c)
      input_lines=$(find "$folder" -mindepth 1 | wc -l)
      input_text="$(count "$input_lines") files"
      if [ "$work" = luckdip-folder-exts ]; then
        local entries
        entries=$(line_count "$folder/excluderoms.lst")
        input_lines=$((input_lines + entries))
        input_text+="; $(plural "$entries" "exclusion entry" "exclusion entries")"
      fi
      ;;
  esac
  tool_noflush_cmd="" peer_noflush_cmd="sync() { :; }; $peer_cmd"
  [ -z "$eatmydata" ] || tool_noflush_cmd="LD_PRELOAD=$eatmydata $tool_cmd"
}

# The name that the tool's SetROM.bat sets, when it is the plain form, one line.
picked_name() { [ "$(wc -l <"$scratch/SetROM.bat")" -eq 1 ] && sed -n $'s/^set ROMPICKED=\\(..*\\)\r$/\\1/p' "$scratch/SetROM.bat"; }

check_result() {  # work: tells whether the result of the tool's run in $scratch is right
  local name
  case $1 in
    luckdip-list | luckdip-folder)
      name=$(picked_name 2>/dev/null) && [ -n "$name" ] && grep -qxF -- "$name" "$scratch/admitted"
      ;;
    *) cmp -s "$scratch/expected" "$scratch/$result" ;;
  esac
}

in_scratch() { (cd "$scratch" && sh -c "$1"); }

# One run of a command on fresh input, at most `patience` seconds, its standard output in the
# given file: sets `run_status` and `run_seconds`, the run's wall time.
run_once() {  # command, output file
  local start
  in_scratch "$prepare_cmd"
  start=$(now)
  run_status=0
  (cd "$scratch" && timeout "$patience" sh -c "$1") >"$2" 2>"$2.err" || run_status=$?
  run_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
}

failure() {  # status of a run, who ran
  if [ "$1" -eq 124 ]; then
    echo "FAILED ($2 still running after $patience s)"
  else
    echo "FAILED ($2: status $1)"
  fi
}

# One run of the peer, whose result gives the expected one, then one of the tool, checked: sets
# `verdict` ("right", "WRONG" or "FAILED (...)"), `timed_out`, and the seconds of both runs.
verify_work() {  # work
  timed_out=false
  run_once "$peer_cmd" "$scratch/peer.out"
  peer_seconds=$run_seconds
  if [ $run_status -ne 0 ]; then
    verdict=$(failure $run_status "the peer")
    [ $run_status -ne 124 ] || timed_out=true
    return
  fi
  [ -z "$expect_cmd" ] || in_scratch "$expect_cmd"
  run_once "$tool_cmd" "$scratch/tool.out"
  tool_seconds=$run_seconds
  if [ $run_status -ne 0 ]; then
    verdict=$(failure $run_status "the tool")
    [ $run_status -ne 124 ] || timed_out=true
  elif check_result "$1"; then
    verdict=right
  else
    verdict=WRONG
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a round gives a command that took `seconds` once: about a second of its time, between
# `runs` and `most_runs`; in a work timed in one round, about 20 seconds, at least one run.
runs_per_round() {  # seconds, one round (true or false)
  awk -v t="$1" -v one="$2" -v least="$runs" -v most="$most_runs" 'BEGIN {
    n = int(((one == "true") ? 20 : 1) / t); low = (one == "true") ? 1 : least
    print (n < low) ? low : (n > most) ? most : n }'
}

# Times the commands of the work in rounds, each round's order the reverse of the one before, and
# prints the medians of tool, peer, floor, tool without flush and peer without sync (seconds; "-"
# where there is no such command, and for the last two below full size) and the number of timed
# runs of the tool and of the peer. Each command gets its own number of runs from its verifying
# run, so a quick tool beside a slow peer (or the other way round) is still timed often. A work
# whose slower command takes so long that the rounds would take more than about half a minute is
# timed in one round without warm-up, so the whole script still ends in reasonable time.
time_work() {  # size
  local names=(tool peer) commands=("$tool_cmd" "$peer_cmd") seconds=("$tool_seconds" "$peer_seconds")
  local work_rounds=$rounds one_round=false warmup=1 round order name index json=() slowest
  if [ -n "$floor_cmd" ]; then
    names+=(floor) commands+=("$floor_cmd")
    seconds+=("$(awk -v a="$tool_seconds" -v b="$peer_seconds" 'BEGIN { print (a < b) ? a : b }')")
  fi
  if [ "$1" = full ]; then
    names+=(peer-nosync) commands+=("$peer_noflush_cmd") seconds+=("$peer_seconds")
    [ -z "$tool_noflush_cmd" ] ||
      { names+=(tool-noflush) commands+=("$tool_noflush_cmd") seconds+=("$tool_seconds"); }
  fi
  slowest=$(printf '%s\n' "${seconds[@]}" | sort -g | tail -1)
  if awk -v t="$slowest" -v n=$((rounds * (runs + 1))) 'BEGIN { exit !(t * n > 30) }'; then
    work_rounds=1 one_round=true warmup=0
  fi
  for ((round = 1; round <= work_rounds; round++)); do
    mapfile -t order < <(printf '%s\n' "${!names[@]}" | if ((round % 2)); then cat; else tac; fi)
    for index in "${order[@]}"; do
      json+=("$scratch/round$round-${names[$index]}.json")
      (cd "$scratch" && hyperfine --style none --output pipe --warmup "$warmup" \
        --runs "$(runs_per_round "${seconds[$index]}" $one_round)" --prepare "$prepare_cmd" \
        --export-json "${json[-1]}" -n "${names[$index]}" "${commands[$index]}" \
        >>"$data/hyperfine.log" 2>&1) || return 1
    done
  done
  for name in tool peer floor tool-noflush peer-nosync; do
    if [[ " ${names[*]} " == *" $name "* ]]; then
      jq -r '.results[].times[]' "$scratch"/round*-$name.json | median
    else
      echo -
    fi
  done | paste -sd ' '
  for name in tool peer; do jq -r '.results[].times[]' "$scratch"/round*-$name.json | wc -l; done |
    paste -sd ' ' | sed 's/^/ /'
}

# Peak resident memory in KiB of one run of the command on fresh input.
peak_kib() {
  in_scratch "$prepare_cmd"
  (cd "$scratch" && /usr/bin/time -v sh -c "$1" >/dev/null 2>"$scratch/time.log") || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time.log"
}

measure_work() {  # work: times it at every size, then measures the memory at full size
  local work=$1 size medians verdicts="" skip=""
  local bin=${exe[${work_tool[$work]}]}
  for size in "${sizes[@]}"; do
    if [ -n "$skip" ]; then
      verdicts+="$size: not run ($skip); "
      continue
    fi
    setup_work "$work" "$size"
    verify_work "$work"
    verdicts+="$size: $verdict; "
    if [[ $verdict == FAILED* ]]; then
      say "$work ($size): $verdict, not timed; the tool's output: $(head -c 300 "$scratch/tool.out" 2>/dev/null)"
      ! $timed_out || skip="too slow at $size size"
      continue
    fi
    if ! medians=$(time_work "$size" | paste -sd ''); then
      verdicts="${verdicts%; }, then FAILED in a timed run; "
      say "$work ($size): a timed run failed (see $data/hyperfine.log)"
      continue
    fi
    say "$work ($size, $(mb "$input_bytes")): tool, peer, cp, tool and peer without flush, runs: $medians; $verdict"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$work" "$size" "$input_bytes" "$input_lines" \
      "${medians// /$'\t'}" "$input_text" "$verdict" >>"$data/times.tsv"
  done
  printf '%s\t%s\n' "$work" "${verdicts%; }" >>"$data/checks.tsv"
  if [[ $verdicts != *FAILED* && $verdicts != *"not run"* ]]; then
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$work" "$input_bytes" "$input_lines" \
      "$(peak_kib "$tool_cmd")" "$(peak_kib "$peer_cmd")" "$(peak_kib "$bin")" \
      >>"$data/memory.tsv"
  fi
  rm -rf "$data"/scratch/"$work"-*  # the copies and outputs of the runs
}

measure_all() {
  local work tool
  : >"$data/times.tsv"
  : >"$data/memory.tsv"
  : >"$data/hyperfine.log"
  for work in "${works[@]}"; do
    tool=${work_tool[$work]}
    if [ -z "${exe[$tool]:-}" ]; then
      say "$work: $tool not built"
      continue
    fi
    measure_work "$work"
  done
}

# --- Report ------------------------------------------------------------------------------------

# Row of the time table for one work, from the full and half size lines of times.tsv.
time_row() {  # work
  local work=$1
  title=${work_title[$work]} peerTitle=${peer_title[$work]} target=${target[$work]} \
    built=${exe[${work_tool[$work]}]:+yes} limit=$growth_limit awk -F'\t' -v work="$work" '
    function ms(s) { return (s == "-") ? "-" : sprintf("%.1f ms", s * 1000) }
    function growth(full, half) { g = full / half; return sprintf((g > ENVIRON["limit"] + 0) ? "**x%.2f**" : "x%.2f", g) }
    function row(input, result) {
      printf "| %s | %s | %s | %s | <= %s | | | | | |\n", ENVIRON["title"], input, ENVIRON["peerTitle"],
        result, ENVIRON["target"]
    }
    $1 == work {
      tool[$2] = $5; peer[$2] = $6; floor[$2] = $7; toolRuns[$2] = $10; peerRuns[$2] = $11
      input[$2] = $12; result[$2] = $13
    }
    END {
      if (ENVIRON["built"] != "yes") { row("", "not built | | "); exit }
      if (!("full" in tool)) { row("", "failed | | "); exit }
      ratio = tool["full"] / peer["full"]
      printf "| %s | %s | %s | %s | %s | %.2f | <= %s | %s | %s | %s | %s | %d / %d |\n",
        ENVIRON["title"], input["full"], ENVIRON["peerTitle"], ms(tool["full"]), ms(peer["full"]),
        ratio, ENVIRON["target"],
        (result["full"] != "right") ? "**wrong result**" : (ratio <= ENVIRON["target"] + 0) ? "met" : "**missed**",
        ms(floor["full"]), ("half" in tool) ? growth(tool["full"], tool["half"]) : "-",
        ("half" in peer) ? growth(peer["full"], peer["half"]) : "-", toolRuns["full"], peerRuns["full"]
    }' "$data/times.tsv"
}

# Row of the flush table for one work, from the full size line of times.tsv.
flush_row() {  # work
  local work=$1
  grep -q "^$work	full	" "$data/times.tsv" || { printf '| %s | | | | | | | |\n' "$work"; return; }
  awk -F'\t' -v work="$work" '
    function ms(s) { return sprintf("%.1f ms", s * 1000) }
    function cost(with, without) { return (without == "-") ? "-" : sprintf("%.1f ms (%.0f%%)", (with - without) * 1000, 100 * (with - without) / with) }
    $1 == work && $2 == "full" {
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", work, ms($5), ($8 == "-") ? "-" : ms($8),
        cost($5, $8), ms($6), ($9 == "-") ? "-" : ms($9), cost($6, $9), sprintf("%.2f", $5 / $6),
        ($8 == "-" || $9 == "-") ? "-" : sprintf("%.2f", $8 / $9)
    }' "$data/times.tsv"
}

memory_row() {  # work
  local work=$1
  [ -n "${exe[${work_tool[$work]}]:-}" ] || { printf '| %s | | | | not built | | | | |\n' "$work"; return; }
  grep -q "^$work	" "$data/memory.tsv" || { printf '| %s | | | | failed | | | | |\n' "$work"; return; }
  awk -F'\t' -v work="$work" '
    function mib(k) { return sprintf("%.1f MiB", k / 1024) }
    function commas(n) { while (n ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", n); return n }
    $1 == work {
      budget = (1.5 * $2 + 16 * $3) / 1024
      printf "| %s | %.1f MB | %s | %s | %s | %s | %s | %s | %s |\n", work, $2 / 1e6, commas($3), mib(budget),
        mib($4), ($4 <= budget) ? "met" : "**over**", mib($6), mib($4 - $6), mib($5)
    }' "$data/memory.tsv"
}

is_folder_work() { [[ $1 == luckdip-folder* ]]; }

draw_chart() {  # tool
  local tool=$1 work panels=() columns=1
  local plot=$data/chart-$tool.gp
  for work in "${works[@]}"; do
    [ "${work_tool[$work]}" = "$tool" ] && grep -q "^$work	" "$data/times.tsv" && panels+=("$work")
  done
  [ ${#panels[@]} -gt 0 ] || return 0
  [ ${#panels[@]} -le 3 ] || columns=2
  local rows=$(((${#panels[@]} + columns - 1) / columns))
  {
    echo "set terminal pngcairo size $((760 * columns)),$((300 * rows + 40)) font 'Sans,9'"
    echo "set output '$report/bench-$tool.png'"
    echo "set multiplot layout $rows,$columns"
    echo "set key left top Left reverse; set grid; set ylabel 'median time (ms)'; set yrange [0:*]; set xrange [0:*]"
    for work in "${panels[@]}"; do
      awk -F'\t' -v folder="$(is_folder_work "$work" && echo 1)" -v work="$work" '$1 == work {
        x = folder ? $4 / 1000 : $3 / 1e6
        print x, $5 * 1000, $6 * 1000, ($7 == "-") ? "NaN" : $7 * 1000 }' "$data/times.tsv" \
        >"$data/chart-$work.dat"
      if [ "$work" = luckdip-folder ]; then
        echo "set xlabel 'files in the folder (thousands)'"
      elif is_folder_work "$work"; then
        echo "set xlabel 'files in the folder and exclusion entries (thousands)'"
      else
        echo "set xlabel 'input size (MB)'"
      fi
      local title=${work_title[$work]//\\/\\\\}
      echo "set title \"${title//\"/\\\"}\" noenhanced"
      echo "plot '$data/chart-$work.dat' using 1:2 with linespoints lw 2 pt 7 title '$tool', \\"
      echo "  '' using 1:3 with linespoints lw 2 pt 5 title '${peer_label[$work]}' noenhanced$(
        is_folder_work "$work" || printf ', \\\n%s' \
          "  '' using 1:4 with linespoints dt 2 pt 1 title 'cp (I/O floor)'")"
    done
    echo "unset multiplot"
  } >"$plot"
  gnuplot "$plot"
}

machine_line() {
  local cpu
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  printf '%s, %s cores, %s memory, Linux %s' "$cpu" "$(nproc)" \
    "$(free -g | awk '/^Mem:/ { print $2 " GiB" }')" "$(uname -r)"
}

results_section() {
  local work tool
  echo "## Results of the last run"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $measured_source; $(machine_line)."
  echo "Load average (1, 5, 15 minutes) at the start: $load_start; at the end: $load_end (other"
  echo "work shares this machine)."
  echo "$(hyperfine --version), $(sed --version | head -1), $(grep --version | head -1),"
  echo "$(shuf --version | head -1); LC_ALL=C. Full-size inputs$($quick && echo " divided by $scale (quick run)");"
  echo "each median is taken over the runs of the last column (tool / peer), in $rounds alternating rounds"
  echo "(in one round when a command of the work takes seconds). Peers save as the tools do:"
  echo "\`+ replace\` is \`sync t.new && mv t.new t && sync .\`; a Luckdip peer's \"split\" is"
  echo "\`awk -f bench/peer-exclusions.awk excluderoms.lst\` (its extension and name entries to"
  echo "exts.lst and names.lst) and \"+ save\" is \`sed 's/^/set ROMPICKED=/; s/\$/\\r/' > SetROM.new\` + replace."
  echo
  echo "### Time"
  echo
  echo "Time x2 input is the time at full size over the time at half size; bold above $growth_limit."
  echo
  echo "| work | input | peer | tool | peer | tool / peer | target | | \`cp\` of the input | time x2 input: tool | peer | runs |"
  echo "|---|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|"
  for work in "${works[@]}"; do time_row "$work"; done
  echo
  echo "### What the flushes cost"
  echo
  echo "At full size, in the same rounds: the tool as it is and with libeatmydata preloaded, which"
  echo "makes its fsync calls do nothing; the peer as it is and with \`sync\` a shell function that"
  echo "does nothing (no flush and no \`sync\` process). The cost is the difference, and its share of"
  echo "the whole time."
  echo
  echo "| work | tool | tool, no flush | flush cost | peer | peer, no sync | sync cost | tool / peer | without flushes |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for work in "${works[@]}"; do flush_row "$work"; done
  echo
  echo "### Peak memory"
  echo
  echo "Budget: 1.5 x the largest input file plus 16 bytes per line of all inputs; for a folder"
  echo "the input is the listing of its names, one a line. The idle figure is the tool printing its"
  echo "usage text: the run-time libraries' share, which every run pays."
  echo
  echo "| work | largest input | lines | budget | tool peak | | tool idle | peak above idle | peer peak |"
  echo "|---|---:|---:|---:|---:|---|---:|---:|---:|"
  for work in "${works[@]}"; do memory_row "$work"; done
  echo
  echo "### Results checked"
  echo
  echo "Before timing, one run of the tool on every size is checked against the expected result"
  echo "(the peer's result; for luckdip-list and luckdip-folder, whose peers draw among many names,"
  echo "a name that the peer's exclusion admits)."
  echo
  echo "| work | result |"
  echo "|---|---|"
  for work in "${works[@]}"; do
    if [ -z "${exe[${work_tool[$work]}]:-}" ]; then
      echo "| $work | not built |"
    else
      awk -F'\t' -v work="$work" '$1 == work { printf "| %s | %s |\n", $1, $2 }' "$data/checks.tsv"
    fi
  done
  echo
  echo "### Charts"
  echo
  for tool in "${tools[@]}"; do
    if [ -z "${exe[$tool]:-}" ]; then
      echo "${tool^}: not built, no chart."
    elif [ -f "$report/bench-$tool.png" ]; then
      echo "![${tool^} against its peer](bench-$tool.png)"
    else
      echo "${tool^}: no timings, no chart."
    fi
    echo
  done
  echo "The whole run took $1 s on this machine ($2 s to build the tools, $(printf %.0f "$3") s to make the"
  echo "data sets)."
}

write_report() {  # total seconds, build seconds, data seconds
  local doc=$report/benchmarks.md begin='<!-- results: written by bench/run.sh -->'
  local end='<!-- end of results -->' results=$data/results.md
  { echo "$begin"; echo; results_section "$@"; echo; echo "$end"; } >"$results"
  if [ -f "$doc" ] && grep -qF "$begin" "$doc" && grep -qF "$end" "$doc"; then
    # The results go in place of the first block; any later block goes.
    awk -v begin="$begin" -v end="$end" -v results="$results" '
      $0 == begin { if (!done) while ((getline line < results) > 0) print line; done = 1; skip = 1; next }
      $0 == end { skip = 0; next }
      !skip' "$doc" >"$doc.new"
    mv "$doc.new" "$doc"
  else
    { echo "# Benchmarks"; echo; echo "Written by \`bash bench/run.sh\`."; echo; cat "$results"; } >"$doc"
  fi
}

main() {
  local start=$SECONDS build_seconds size tool
  install_missing_packages
  eatmydata=$(dpkg -L libeatmydata1 2>/dev/null | grep -m1 '/libeatmydata\.so$' || true)
  [ -n "$eatmydata" ] || say "libeatmydata not found: the tools are timed with their flushes only"
  mkdir -p "$data" "$report"
  for size in "${sizes[@]}"; do rm -rf "${data:?}/$size"; done
  rm -rf "$data/scratch"
  : >"$data/checks.tsv"
  if [ -n "$bin_dir" ]; then take_tools; else build_tools; fi
  for tool in "${tools[@]}"; do say "$tool: ${exe[$tool]:-not built}"; done
  build_seconds=$((SECONDS - start))
  load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  say "measuring ${works[*]} (load average $load_start)"
  measure_all
  load_end=$(cut -d' ' -f1-3 /proc/loadavg)
  for tool in "${tools[@]}"; do
    rm -f "$report/bench-$tool.png"
    [ -z "${exe[$tool]:-}" ] || draw_chart "$tool"
  done
  write_report $((SECONDS - start)) "$build_seconds" "$make_seconds"
  say "report: $report/benchmarks.md"
}

main
