#!/usr/bin/env bash
# Measures each tool against the standard program that does the same work (sed, grep, shuf, ls),
# on generated inputs at a quarter, half and full size, and writes docs/benchmarks.md with one
# chart per tool (docs/bench-<tool>.png).
#
# usage: bash bench/run.sh [--quick]
#
#   --quick   inputs at 1/16 of the size and fewer runs, to try the script out; the report goes to
#             build/bench-data/quick/ and docs/ stays as it is
#
# The tools are built in build/bench from the work tree (from the last commit when the work tree
# does not configure); a tool that does not build is reported as "not built". The data sets live
# in build/bench-data and are made anew at every run. Every command runs with LC_ALL=C, so the
# standard programs fold case by ASCII, as the tools do, and run at their fastest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bench=$root/bench
data=$root/build/bench-data
export LC_ALL=C

quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) sed -n '6,9s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac

# Size of the full data sets is divided by `scale`; each data set is measured at a quarter, half
# and full size. Each size is timed in `rounds` hyperfine calls of at least `runs` runs (after one
# warm-up run), the commands in turn first and last, and the median of all those runs is reported
# (see time_work).
if $quick; then
  scale=16 rounds=2 runs=2 report=$data/quick
else
  scale=1 rounds=3 runs=5 report=$root/docs
fi
patience=120  # seconds a tool may take on one input before it counts as failed
sizes=(quarter half full)
declare -A divisor=([quarter]=4 [half]=2 [full]=1)

tools=(luckdip pathstamp linekeep)
works=(pathstamp linekeep-del linekeep-add linekeep-file-add linekeep-file-del luckdip-list
  luckdip-folder)
declare -A work_tool work_title peer_title peer_label target
work_tool=([pathstamp]=pathstamp [linekeep-del]=linekeep [linekeep-add]=linekeep
  [linekeep-file-add]=linekeep [linekeep-file-del]=linekeep [luckdip-list]=luckdip
  [luckdip-folder]=luckdip)
work_title=(
  [pathstamp]="Pathstamp: config with the placeholder on every 50th line"
  [linekeep-del]="Linekeep DEL of a text on 2% of the lines of that config"
  [linekeep-add]="Linekeep add of an absent text to that config"
  [linekeep-file-add]="Linekeep FILE add: one occurrence per 20 target lines, half of them absent"
  [linekeep-file-del]="Linekeep FILE DEL: the same list, half of it present"
  [luckdip-list]="Luckdip list mode: game list, 100 exclusion entries"
  [luckdip-folder]="Luckdip folder mode: 99% of the files excluded by extension")
peer_title=(
  [pathstamp]="\`sed -i 's/c:\\\\zarvex123/D:\\\\Games/gI'\`"
  [linekeep-del]="\`grep -viF text file > out\`"
  [linekeep-add]="\`grep -ciF text file\` plus \`cp\`"
  [linekeep-file-add]="\`grep -viFf list target > out\`"
  [linekeep-file-del]="\`grep -viFf list target > out\`"
  [luckdip-list]="\`shuf -n1 list\`"
  [luckdip-folder]="\`ls -f folder \\| shuf -n1\`")
peer_label=([pathstamp]="sed -i" [linekeep-del]="grep -viF" [linekeep-add]="grep -ciF, cp"
  [linekeep-file-add]="grep -viFf" [linekeep-file-del]="grep -viFf" [luckdip-list]="shuf -n1"
  [luckdip-folder]="ls -f | shuf -n1")
target=([pathstamp]=0.5 [linekeep-del]=1.0 [linekeep-add]=1.0 [linekeep-file-add]=2.0
  [linekeep-file-del]=2.0 [luckdip-list]=1.0 [luckdip-folder]=1.0)

say() { printf '%s\n' "$*"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
count() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }  # 1000000 -> 1,000,000

install_missing_packages() {
  local packages=(cmake ninja-build g++ hyperfine time gnuplot-nox jq) missing=() package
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

# --- Data sets -------------------------------------------------------------------------------

generate_data() {  # size
  local set=$data/$1 part=$((scale * divisor[$1]))
  rm -rf "$set"
  mkdir -p "$set/roms" "$set/folder"
  awk -v lines=$((1000000 / part)) -f "$bench/gen-config.awk" >"$set/emulator.cfg"
  awk -v lines=$((200000 / part)) -v occurrences=$((10000 / part)) \
    -v list="$set/occurrences.lst" -v added="$set/added.txt" \
    -f "$bench/gen-occurrences.awk" >"$set/target.ini"
  awk -v lines=$((1000000 / part)) -v exclusions="$set/roms/excluderoms.lst" \
    -f "$bench/gen-games.awk" >"$set/roms/games.txt"
  (cd "$set/folder" && awk -v files=$((100000 / part)) -f "$bench/gen-folder.awk" | xargs touch)
  printf '.SAV\r\nexcluderoms.lst\r\n' >"$set/folder/excluderoms.lst"
}

# --- One work at one size ----------------------------------------------------------------------
# setup_work <work> <size> sets the commands of the work (run in the scratch folder $scratch):
# tool_cmd, peer_cmd, floor_cmd (cp of the input, the I/O floor; empty where there is no input
# file), prepare_cmd (restores the files that the commands rewrite, then writes the dirty pages
# out, so no run pays for the one before), the input (the largest input file's bytes, all inputs'
# lines, and a description) and the expected result that check_result compares with.

setup_work() {
  local work=$1 set=$data/$2
  local bin=${exe[${work_tool[$work]}]:-}
  scratch=$data/scratch/$work-$2
  rm -rf "$scratch"
  mkdir -p "$scratch"
  floor_cmd="" prepare_cmd="sync"
  case $work in
    pathstamp | linekeep-del | linekeep-add)
      prepare_cmd="cp $set/emulator.cfg emulator.cfg && sync"
      floor_cmd="cp emulator.cfg out.cfg"
      input_bytes=$(stat -c %s "$set/emulator.cfg")
      input_lines=$(wc -l <"$set/emulator.cfg")
      input_text="$(mb "$input_bytes"), $(count "$input_lines") lines"
      ;;&
    pathstamp)
      tool_cmd="$bin emulator.cfg 'D:\\Games'"
      peer_cmd="sed -i 's/c:\\\\zarvex123/D:\\\\Games/gI' emulator.cfg"
      sed 's/c:\\zarvex123/D:\\Games/gI' "$set/emulator.cfg" >"$scratch/expected"
      ;;
    linekeep-del)
      tool_cmd="$bin emulator.cfg 'c:\\zarvex123' NORMAL DEL"
      peer_cmd="grep -viF 'c:\\zarvex123' emulator.cfg > out.cfg"
      grep -viF 'c:\zarvex123' "$set/emulator.cfg" >"$scratch/expected"
      ;;
    linekeep-add)
      tool_cmd="$bin emulator.cfg 'zarvex_absent_setting=1'"
      peer_cmd="grep -ciF 'zarvex_absent_setting=1' emulator.cfg > count.txt; cp emulator.cfg out.cfg"
      { cat "$set/emulator.cfg"; printf 'zarvex_absent_setting=1\r\n'; } >"$scratch/expected"
      ;;
    linekeep-file-add | linekeep-file-del)
      cp "$set/occurrences.lst" "$scratch/"
      prepare_cmd="cp $set/target.ini target.ini && sync"
      peer_cmd="grep -viFf occurrences.lst target.ini > out.ini"
      floor_cmd="cp target.ini out.ini"
      input_bytes=$(stat -c %s "$set/target.ini")
      input_lines=$(($(wc -l <"$set/target.ini") + $(wc -l <"$set/occurrences.lst")))
      input_text="$(mb "$input_bytes"), $(count "$(wc -l <"$set/target.ini")") lines;"
      input_text+=" $(count "$(wc -l <"$set/occurrences.lst")") occurrences"
      ;;&
    linekeep-file-add)
      tool_cmd="$bin target.ini occurrences.lst FILE"
      { cat "$set/target.ini"; sed 's/$/\r/' "$set/added.txt"; } >"$scratch/expected"
      ;;
    linekeep-file-del)
      tool_cmd="$bin target.ini occurrences.lst FILE DEL"
      grep -viFf "$set/occurrences.lst" "$set/target.ini" >"$scratch/expected"
      ;;
    luckdip-list)
      tool_cmd="$bin $set/roms games.txt"
      peer_cmd="shuf -n1 $set/roms/games.txt"
      floor_cmd="cp $set/roms/games.txt out.txt"
      input_bytes=$(stat -c %s "$set/roms/games.txt")
      input_lines=$(($(wc -l <"$set/roms/games.txt") + $(wc -l <"$set/roms/excluderoms.lst")))
      input_text="$(mb "$input_bytes"), $(count "$(wc -l <"$set/roms/games.txt")") lines"
      ;;
    luckdip-folder)
      tool_cmd="$bin $set/folder"
      peer_cmd="ls -f $set/folder | shuf -n1"
      # The folder's input is its listing: every name and a line break.
      input_bytes=$(find "$set/folder" -mindepth 1 -printf '%f\n' | wc -c)
      input_lines=$(find "$set/folder" -mindepth 1 | wc -l)
      input_text="$(count "$input_lines") files"
      ;;
  esac
}

check_result() {  # work: tells whether the result of the tool's run in $scratch is right
  case $1 in
    pathstamp | linekeep-del | linekeep-add) cmp -s "$scratch/expected" "$scratch/emulator.cfg" ;;
    linekeep-file-*) cmp -s "$scratch/expected" "$scratch/target.ini" ;;
    luckdip-list)
      grep -sqE $'^set ROMPICKED=Game Title No [0-9]{7} \\([EJU]\\)\\.[a-z0-9]+\r$' \
        "$scratch/SetROM.bat" && ! grep -q '\.bin' "$scratch/SetROM.bat"
      ;;
    luckdip-folder) grep -sqE $'^set ROMPICKED=game[0-9]{7}\\.nes\r$' "$scratch/SetROM.bat" ;;
  esac
}

in_scratch() { (cd "$scratch" && sh -c "$1"); }

now() { date +%s.%N; }

# One run of the tool on fresh input (at most `patience` seconds), then the check: "right",
# "WRONG" or "FAILED (...)". Sets `verdict` and `tool_seconds`, the run's wall time.
verify_work() {  # work
  local status=0 start
  in_scratch "$prepare_cmd"
  start=$(now)
  in_scratch "timeout $patience $tool_cmd" >"$scratch/tool.out" 2>&1 || status=$?
  tool_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
  if [ $status -eq 124 ]; then
    verdict="FAILED (still running after $patience s)"
  elif [ $status -ne 0 ]; then
    verdict="FAILED (status $status)"
  elif check_result "$1"; then
    verdict=right
  else
    verdict=WRONG
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times the commands of the work in rounds, each round's order the reverse of the one before, and
# prints the medians of tool, peer and floor (seconds; "-" where there is no such command) and
# the number of timed runs of each. A quick tool gets up to four times `runs` runs a round (about
# a second of its time), which steadies the short medians at little cost. A tool that takes so
# long that the rounds would take more than about half a minute is timed in one round of fewer
# runs, so the whole script still ends within minutes.
time_work() {
  local names=(tool peer) commands=("$tool_cmd" "$peer_cmd") round order json=() name
  local work_rounds=$rounds work_runs warmup=1
  if [ -n "$floor_cmd" ]; then names+=(floor) commands+=("$floor_cmd"); fi
  work_runs=$(awk -v t="$tool_seconds" -v least="$runs" \
    'BEGIN { n = int(1 / t); print (n < least) ? least : (n > 4 * least) ? 4 * least : n }')
  if awk -v t="$tool_seconds" -v n=$((rounds * (runs + 1))) 'BEGIN { exit !(t * n > 30) }'; then
    work_rounds=1 warmup=0
    work_runs=$(awk -v t="$tool_seconds" -v most="$runs" \
      'BEGIN { n = int(20 / t); print (n < 1) ? 1 : (n > most) ? most : n }')
  fi
  for ((round = 1; round <= work_rounds; round++)); do
    local args=()
    mapfile -t order < <(printf '%s\n' "${!names[@]}" | if ((round % 2)); then cat; else tac; fi)
    for name in "${order[@]}"; do args+=(-n "${names[$name]}" "${commands[$name]}"); done
    json+=("$scratch/round$round.json")
    (cd "$scratch" && hyperfine --style none --output pipe --warmup "$warmup" --runs "$work_runs" \
      --prepare "$prepare_cmd" --export-json "${json[-1]}" "${args[@]}" \
      >>"$data/hyperfine.log" 2>&1) || return 1
  done
  for name in tool peer floor; do
    if [[ " ${names[*]} " == *" $name "* ]]; then
      jq -r --arg name "$name" '.results[] | select(.command == $name) | .times[]' "${json[@]}" |
        median
    else
      echo -
    fi
  done | paste -sd ' '
  echo " $((work_rounds * work_runs))"
}

# Peak resident memory in KiB of one run of the command on fresh input.
peak_kib() {
  in_scratch "$prepare_cmd"
  (cd "$scratch" && /usr/bin/time -v sh -c "$1" >/dev/null 2>"$scratch/time.log") || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time.log"
}

measure_all() {
  local work size tool bin medians verdicts
  : >"$data/times.tsv"
  : >"$data/memory.tsv"
  : >"$data/hyperfine.log"
  for work in "${works[@]}"; do
    tool=${work_tool[$work]}
    bin=${exe[$tool]:-}
    if [ -z "$bin" ]; then
      say "$work: $tool not built"
      continue
    fi
    verdicts=""
    for size in "${sizes[@]}"; do
      setup_work "$work" "$size"
      verify_work "$work"
      verdicts+="$size: $verdict; "
      if [[ $verdict == FAILED* ]]; then
        say "$work ($size): $verdict, not timed; its output: $(head -c 300 "$scratch/tool.out")"
        continue
      fi
      if ! medians=$(time_work | paste -sd ''); then
        verdicts="${verdicts%; }, then FAILED in a timed run; "
        say "$work ($size): a timed run failed (see $data/hyperfine.log)"
        continue
      fi
      say "$work ($size, $((input_bytes / 1000000)) MB): tool, peer, cp, runs: $medians; $verdict"
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$work" "$size" "$input_bytes" "$input_lines" \
        "${medians// /$'\t'}" "$input_text" "$verdict" >>"$data/times.tsv"
    done
    printf '%s\t%s\n' "$work" "${verdicts%; }" >>"$data/checks.tsv"
    if [[ $verdicts != *FAILED* ]]; then
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$work" "$input_bytes" "$input_lines" \
        "$(peak_kib "$tool_cmd")" "$(peak_kib "$peer_cmd")" "$(peak_kib "$bin")" \
        >>"$data/memory.tsv"
    fi
  done
}

# --- Report ------------------------------------------------------------------------------------


# Row of the time table for one work, from the full and half size lines of times.tsv.
time_row() {  # work
  local work=$1
  title=${work_title[$work]} peerTitle=${peer_title[$work]} target=${target[$work]} \
    built=${exe[${work_tool[$work]}]:+yes} awk -F'\t' -v work="$work" '
    function ms(s) { return (s == "-") ? "-" : sprintf("%.1f ms", s * 1000) }
    function row(input, result) {
      printf "| %s | %s | %s | %s | <= %s | | | | | |\n", ENVIRON["title"], input, ENVIRON["peerTitle"],
        result, ENVIRON["target"]
    }
    $1 == work { tool[$2] = $5; peer[$2] = $6; floor[$2] = $7; runs[$2] = $8; input[$2] = $9; result[$2] = $10 }
    END {
      if (ENVIRON["built"] != "yes") { row("", "not built | | "); exit }
      if (!("full" in tool)) { row("", "failed | | "); exit }
      ratio = tool["full"] / peer["full"]
      printf "| %s | %s | %s | %s | %s | %.2f | <= %s | %s | %s | x%.2f | x%.2f | %d |\n",
        ENVIRON["title"], input["full"], ENVIRON["peerTitle"], ms(tool["full"]), ms(peer["full"]),
        ratio, ENVIRON["target"],
        (result["full"] != "right") ? "**wrong result**" : (ratio <= ENVIRON["target"] + 0) ? "met" : "**missed**",
        ms(floor["full"]), tool["full"] / tool["half"], peer["full"] / peer["half"], runs["full"]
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

draw_chart() {  # tool
  local tool=$1 work panels=()
  local plot=$data/chart-$tool.gp
  for work in "${works[@]}"; do
    [ "${work_tool[$work]}" = "$tool" ] && grep -q "^$work	" "$data/times.tsv" && panels+=("$work")
  done
  [ ${#panels[@]} -gt 0 ] || return 0
  {
    echo "set terminal pngcairo size 760,$((300 * ${#panels[@]} + 40)) font 'Sans,10'"
    echo "set output '$report/bench-$tool.png'"
    echo "set multiplot layout ${#panels[@]},1"
    echo "set key left top; set grid; set ylabel 'median time (ms)'; set yrange [0:*]; set xrange [0:*]"
    for work in "${panels[@]}"; do
      awk -F'\t' -v work="$work" '$1 == work {
        x = (work == "luckdip-folder") ? $4 / 1000 : $3 / 1e6
        print x, $5 * 1000, $6 * 1000, ($7 == "-") ? "NaN" : $7 * 1000 }' "$data/times.tsv" \
        >"$data/chart-$work.dat"
      if [ "$work" = luckdip-folder ]; then
        echo "set xlabel 'files in the folder (thousands)'"
      else
        echo "set xlabel 'input size (MB)'"
      fi
      echo "set title \"${work_title[$work]//\"/\\\"}: median time against input size\" noenhanced"
      echo "plot '$data/chart-$work.dat' using 1:2 with linespoints lw 2 pt 7 title '$tool', \\"
      echo "  '' using 1:3 with linespoints lw 2 pt 5 title '${peer_label[$work]}'$(
        [ "$work" = luckdip-folder ] || printf ', \\\n%s' \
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
  echo "$(hyperfine --version), $(sed --version | head -1), $(grep --version | head -1),"
  echo "$(shuf --version | head -1); LC_ALL=C. Full-size inputs$($quick && echo " divided by $scale (quick run)");"
  echo "each median is taken over the runs of the last column, in $rounds alternating rounds (in one"
  echo "round for a tool that takes seconds)."
  echo
  echo "### Time"
  echo
  echo "| work | input | peer | tool | peer | tool / peer | target | | \`cp\` of the input | time x2 input: tool | peer | runs |"
  echo "|---|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|"
  for work in "${works[@]}"; do time_row "$work"; done
  echo
  echo "### Peak memory"
  echo
  echo "Budget: 1.5 x the largest input file plus 16 bytes per line of all inputs; for the folder"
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
  echo "(the peer's output, or the input with the appended lines, or a name that is not excluded)."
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
      echo "${tool^}: no timings (the tool failed), no chart."
    fi
    echo
  done
  echo "The whole run took $1 s on this machine ($2 s to build the tools and make the data sets)."
}

write_report() {  # total seconds, set-up seconds
  local doc=$report/benchmarks.md begin='<!-- results: written by bench/run.sh -->'
  local end='<!-- end of results -->' results=$data/results.md
  { echo "$begin"; echo; results_section "$@"; echo; echo "$end"; } >"$results"
  if [ -f "$doc" ] && grep -qF "$begin" "$doc" && grep -qF "$end" "$doc"; then
    awk -v begin="$begin" -v end="$end" -v results="$results" '
      $0 == begin { while ((getline line < results) > 0) print line; skip = 1; next }
      $0 == end { skip = 0; next }
      !skip' "$doc" >"$doc.new"
    mv "$doc.new" "$doc"
  else
    { echo "# Benchmarks"; echo; echo "Written by \`bash bench/run.sh\`."; echo; cat "$results"; } >"$doc"
  fi
}

main() {
  local start=$SECONDS setup work tool
  install_missing_packages
  mkdir -p "$data" "$report"
  : >"$data/checks.tsv"
  build_tools
  for tool in "${tools[@]}"; do say "$tool: ${exe[$tool]:-not built}"; done
  for size in "${sizes[@]}"; do generate_data "$size"; done
  setup=$((SECONDS - start))
  say "built and generated in $setup s"
  measure_all
  for tool in "${tools[@]}"; do
    rm -f "$report/bench-$tool.png"
    [ -z "${exe[$tool]:-}" ] || draw_chart "$tool"
  done
  write_report $((SECONDS - start)) "$setup"
  rm -rf "$data/scratch"  # the copies and outputs of the runs; the data sets stay for a look
  say "report: $report/benchmarks.md"
}

main
