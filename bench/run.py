#!/usr/bin/env python3
"""Measures each tool against the standard programs that do the same work (sed, grep, awk, shuf,
ls), on generated inputs at a quarter, half and full size, and writes docs/benchmarks.md with
one chart per tool (docs/bench-<tool>.png), and each run's results in a dated file of their own
(docs/benchmarks/). The works are defined in bench/works.py, their data sets in
bench/data_sets.py, the small-file work in bench/small_files.py.

usage: python3 bench/run.py [--quick] [--only PATTERN]

  --quick         inputs at 1/16 of the size and fewer runs, to try the driver out; the report
                  goes to build/bench-data/quick/ and docs/ stays as it is
  --only PATTERN  only the works whose name matches the regular expression (for instance
                  'linekeep-del|luckdip-list-'; 'small-files' is the small-file work); the report
                  goes to build/bench-data/only/ (build/bench-data/quick/ with --quick)

  ZV_BENCH_BIN=DIR  measure the luckdip, pathstamp and linekeep executables in DIR instead of
                    building them

Without ZV_BENCH_BIN the tools are built in build/bench from the work tree (from the last commit
when the work tree does not configure); a tool that does not build is reported as "not built".
The data sets live in build/bench-data, are made anew at every run, and only those that the
measured works need. Every command runs with LC_ALL=C, so the standard programs fold case by
ASCII, as the tools do, and run at their fastest.

Each work is timed with its flushes (the tool's fsync, the peer's `sync`) at every size, and at
full size also with tool and peer under eatmydata, which turns every flush into nothing, so the
report compares the computation alone beside the whole save. The small-file work is timed
under eatmydata alone, beside `true` and `sed -i`.
"""

import argparse
import datetime
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import asdict, dataclass

sys.dont_write_bytecode = True  # no __pycache__ beside the modules below

import report  # noqa: E402
import small_files  # noqa: E402
from data_sets import SIZES, DataSets  # noqa: E402
from works import TOOLS, WORKS, mb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")  # the folder of the generators and peer scripts
DATA = os.path.join(ROOT, "build", "bench-data")
PATIENCE = 120  # seconds a tool or peer may take on one input before it counts as failed
GROWTH_LIMIT = 2.2  # most a tool's time may grow when its input doubles
PACKAGES = ["hyperfine", "time", "gnuplot-nox", "eatmydata", "valgrind"]
SMALL_FILES = "small-files"  # the name that --only matches to run the small-file work
BUILD_PACKAGES = ["cmake", "ninja-build", "g++"]
SOURCES = ["common", "picker", "rewriter", "lineedit", "CMakeLists.txt", "cmake"]


def say(text):
    print(text, flush=True)


@dataclass(frozen=True)
class Settings:
    """The size of the full data sets is divided by `scale`; each data set is measured at a
    quarter, half and full size. Each size is timed in `rounds` rounds of `runs` to `most_runs`
    runs of each command (after one warm-up run), the commands in turn first and last, and the
    median of all those runs is reported (see time_work)."""

    quick: bool
    scale: int
    rounds: int
    runs: int
    most_runs: int
    report_dir: str


def settings_for(quick, only):
    if quick:
        return Settings(True, 16, 2, 2, 4, os.path.join(DATA, "quick"))
    report_dir = os.path.join(DATA, "only") if only else os.path.join(ROOT, "docs")
    return Settings(False, 1, 3, 5, 20, report_dir)


def parse_arguments():
    usage = __doc__[__doc__.index("usage:"):__doc__.index("Without ZV_BENCH_BIN")].rstrip()

    class Parser(argparse.ArgumentParser):
        def error(self, message):
            print(f"{usage}\n\n{message}", file=sys.stderr)
            sys.exit(2)

    parser = Parser(add_help=False, usage=argparse.SUPPRESS)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", metavar="PATTERN")
    args = parser.parse_args()
    try:
        works = [w for w in WORKS if args.only is None or re.search(args.only, w.name)]
        args.small = args.only is None or re.search(args.only, SMALL_FILES) is not None
    except re.error as e:
        parser.error(f"--only {args.only}: {e}")
    if not works and not args.small:
        print(f"--only {args.only}: no such work", file=sys.stderr)
        sys.exit(2)
    return args, works


def bench_bin():
    """The folder that ZV_BENCH_BIN names, made absolute; None when it is not set."""
    folder = os.environ.get("ZV_BENCH_BIN")
    if not folder:
        return None
    if not os.path.isdir(folder):
        print(f"ZV_BENCH_BIN: no folder {folder}", file=sys.stderr)
        sys.exit(2)
    return os.path.abspath(folder)


def install_packages(building):
    packages = PACKAGES + (BUILD_PACKAGES if building else [])
    subprocess.run(["bash", os.path.join(ROOT, ".ci", "install-packages")] + packages,
                   check=True)


# --- Building --------------------------------------------------------------------------------


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True,
                          check=True).stdout.strip()


def logged(argv, log):
    return subprocess.run(argv, cwd=ROOT, stdout=log, stderr=subprocess.STDOUT).returncode == 0


def configure(source, build, log):
    return logged(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                   "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                   "-DZV_WINDOWS_LANE=OFF"], log)


def configure_head(log):
    """Builds the last commit when the work tree does not configure: its files are taken out to
    build/bench/head-src."""
    source = os.path.join(ROOT, "build", "bench", "head-src")
    shutil.rmtree(source, ignore_errors=True)
    os.makedirs(source)
    archive = subprocess.run(["git", "archive", "HEAD"], cwd=ROOT, capture_output=True,
                             check=True).stdout
    subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    build = os.path.join("build", "bench", "head")
    configure(source, build, log)
    return build


def build_tools():
    """Builds the tools in build/bench; returns their executables and what was measured."""
    exe = {}
    source = f"commit {git('rev-parse', '--short', 'HEAD')}"
    build = os.path.join("build", "bench")
    with open(os.path.join(DATA, "build.log"), "w") as log:
        if configure(".", build, log):
            if git("status", "--porcelain", "--", *SOURCES):
                source += " with the uncommitted changes of the work tree"
        else:
            say(f"the work tree does not configure (see {DATA}/build.log);"
                " building the last commit instead")
            build = configure_head(log)
        for tool in TOOLS:
            if logged(["cmake", "--build", build, "--target", tool], log):
                exe[tool] = os.path.join(ROOT, build, "bin", tool)
            else:
                say(f"{tool}: not built")
    return exe, source


def take_tools(folder):
    """The executables in the ZV_BENCH_BIN folder, and what was measured."""
    exe, newest = {}, 0
    for tool in TOOLS:
        path = os.path.join(folder, tool)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            exe[tool] = path
            newest = max(newest, int(os.stat(path).st_mtime))
        else:
            say(f"{tool}: not in {folder}")
    source = f"the executables in {folder}"
    if newest:
        built = datetime.datetime.fromtimestamp(newest, datetime.timezone.utc)
        source += f" (built {built:%Y-%m-%d %H:%M} UTC)"
    return exe, source


# --- One work at one size --------------------------------------------------------------------


def shell_line(argv):
    """The command line that `sh -c` (hyperfine's shell) runs as argv: a `sh -c SCRIPT` argv is
    its script."""
    return argv[2] if argv[:2] == ["sh", "-c"] else shlex.join(argv)


def under_eatmydata(argv):
    """The command with libeatmydata preloaded by the shell that runs it (hyperfine's own, whose
    start it takes off), not through the `eatmydata` script, which starts two shells and a
    `readlink` first: a few milliseconds that would weigh on short commands."""
    return ["sh", "-c", f"export LD_PRELOAD={small_files.EATMYDATA}; {shell_line(argv)}"]


@dataclass
class Setup:
    """The commands of one work at one size, run in its scratch folder."""

    work: object
    scratch: str
    env: dict
    tool: list
    peer: list
    floor: list | None
    renamed_copy: list | None
    prepare: str
    facts: object

    def run(self, argv, **kwargs):
        return subprocess.run(argv, cwd=self.scratch, env=self.env, **kwargs)

    def fresh(self):
        self.run(["sh", "-c", self.prepare], check=True)

    def read(self, name):
        try:
            with open(os.path.join(self.scratch, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None


def setup_work(work, size, exe, data_sets):
    data_set = os.path.join(DATA, size)
    for name in work.data_sets:
        data_sets.need(name, size)
    scratch = os.path.join(DATA, "scratch", f"{work.name}-{size}")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    work.input.place(data_set, scratch)
    return Setup(work, scratch, dict(os.environ, SET=data_set, BENCH=BENCH),
                 work.tool_argv(exe, data_set), ["sh", "-c", work.peer],
                 work.input.floor(data_set), work.input.renamed_copy(data_set),
                 work.input.prepare(data_set),
                 work.input.facts(data_set))


def run_once(setup, argv, output):
    """One run on fresh input, at most PATIENCE seconds: its status and wall time."""
    setup.fresh()
    start = time.monotonic()
    with open(os.path.join(setup.scratch, output), "wb") as out, \
            open(os.path.join(setup.scratch, output + ".err"), "wb") as err:
        status = setup.run(["timeout", str(PATIENCE)] + argv, stdout=out, stderr=err).returncode
    return status, time.monotonic() - start


def failure(status, who):
    if status == 124:
        return f"FAILED ({who} still running after {PATIENCE} s)"
    return f"FAILED ({who}: status {status})"


EXPECTED = {  # the expected result from the peer's (see CHECKS in works.py)
    "same": lambda peer: peer,
    "crlf-ended": lambda peer: peer + b"\r\n",
    "unchanged": lambda peer: peer[:-1],
}
PICKED = re.compile(rb"set ROMPICKED=([^\n]+)\r\n")


def expectation(setup):
    """What the tool's result is checked against, taken after the peer's run."""
    work = setup.work
    if work.check == "admitted":
        setup.run(["sh", "-c", work.admitted], check=True)
        return set(setup.read("admitted").split(b"\n"))
    peer = setup.read(work.input.result)
    return None if peer is None else EXPECTED[work.check](peer)


def accepts(setup, expected):
    result = setup.read(setup.work.input.result)
    if result is None or expected is None:
        return False
    if setup.work.check == "admitted":
        picked = PICKED.fullmatch(result)
        return picked is not None and picked.group(1) in expected
    return result == expected


@dataclass
class Check:
    verdict: str  # "right", "WRONG" or "FAILED (...)"
    timed_out: bool = False
    tool_seconds: float = 0.0
    peer_seconds: float = 0.0


def verify_work(setup):
    """One run of the peer, whose result gives the expected one, then one of the tool, checked."""
    status, peer_seconds = run_once(setup, setup.peer, "peer.out")
    if status:
        return Check(failure(status, "the peer"), status == 124)
    expected = expectation(setup)
    status, tool_seconds = run_once(setup, setup.tool, "tool.out")
    if status:
        return Check(failure(status, "the tool"), status == 124)
    verdict = "right" if accepts(setup, expected) else "WRONG"
    return Check(verdict, False, tool_seconds, peer_seconds)


def runs_per_round(seconds, one_round, settings):
    """About a second of a command's time a round, between `runs` and `most_runs`; in a work
    timed in one round, about 20 seconds, at least one run."""
    n = int((20 if one_round else 1) / max(seconds, 1e-6))
    return max(1 if one_round else settings.runs, min(n, settings.most_runs))


def timed_commands(setup, size, check, eatmydata):
    """The commands of the work at the size: name, argv and the seconds of one run."""
    commands = [("tool", setup.tool, check.tool_seconds), ("peer", setup.peer, check.peer_seconds)]
    # The copies flush nothing, and are compared with the tool under eatmydata: they run under it
    # too, so that both sides carry the preloaded library alike.
    copy = under_eatmydata if eatmydata else (lambda argv: argv)
    if setup.floor:
        commands.append(("floor", copy(setup.floor), min(check.tool_seconds, check.peer_seconds)))
    if size == "full" and setup.renamed_copy:
        commands.append(("renamed-copy", copy(setup.renamed_copy), check.tool_seconds))
    if size == "full" and eatmydata:
        commands += [("tool-eatmydata", under_eatmydata(setup.tool), check.tool_seconds),
                     ("peer-eatmydata", under_eatmydata(setup.peer), check.peer_seconds)]
    return commands


def hyperfine(setup, name, argv, runs, warmup, json_path, log):
    return setup.run([
        "hyperfine", "--style", "none", "--output", "pipe", "--warmup", str(warmup), "--runs",
        str(runs), "--prepare", setup.prepare, "--export-json", json_path, "-n", name,
        shell_line(argv)
    ], stdout=log, stderr=subprocess.STDOUT).returncode == 0


def time_work(setup, size, check, settings, eatmydata):
    """Times the commands of the work in rounds, each round's order the reverse of the one
    before; returns every command's times (seconds), or None when a run failed. Each command
    gets its own number of runs from its checking run, so a quick tool beside a slow peer (or
    the other way round) is still timed often. A work whose slower command takes so long that
    the rounds would take more than about half a minute is timed in one round without warm-up,
    so the whole run still ends in reasonable time."""
    commands = timed_commands(setup, size, check, eatmydata)
    slowest = max(seconds for _, _, seconds in commands)
    one_round = slowest * settings.rounds * (settings.runs + 1) > 30
    rounds, warmup = (1, 0) if one_round else (settings.rounds, 1)
    times = {name: [] for name, _, _ in commands}
    with open(os.path.join(DATA, "hyperfine.log"), "a") as log:
        for round_number in range(1, rounds + 1):
            order = commands if round_number % 2 else commands[::-1]
            for name, argv, seconds in order:
                path = os.path.join(setup.scratch, f"round{round_number}-{name}.json")
                runs = runs_per_round(seconds, one_round, settings)
                if not hyperfine(setup, name, argv, runs, warmup, path, log):
                    return None
                with open(path) as f:
                    times[name] += json.load(f)["results"][0]["times"]
    return times


def medians(size, facts, times, verdict):
    median = {name: statistics.median(values) for name, values in times.items()}
    return report.Timing(size, facts.bytes, facts.lines, facts.text, median["tool"],
                         median["peer"], median.get("floor"), median.get("tool-eatmydata"),
                         median.get("peer-eatmydata"), len(times["tool"]), len(times["peer"]),
                         verdict, median.get("renamed-copy"))


def peak_kib(setup, argv):
    """Peak resident memory in KiB of one run of the command on fresh input."""
    setup.fresh()
    log = os.path.join(setup.scratch, "time.log")
    setup.run(["/usr/bin/time", "-v", "-o", log] + argv, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL)
    with open(log) as f:
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
    return int(found.group(1))


def memory(setup, exe):
    facts = setup.facts
    return report.Memory(facts.bytes, facts.lines, peak_kib(setup, setup.tool),
                         peak_kib(setup, setup.peer), peak_kib(setup, [exe]))


def progress(work, size, facts, result):
    figures = [result.tool, result.peer, result.floor, result.tool_eatmydata,
               result.peer_eatmydata]
    shown = " ".join("-" if s is None else f"{s:.6g}" for s in figures)
    say(f"{work.name} ({size}, {mb(facts.bytes)}): tool, peer, cp, tool and peer under"
        f" eatmydata, runs: {shown} {result.tool_runs} {result.peer_runs}; {result.verdict}")


def measure_size(work, size, run):
    """Checks and times the work at one size: its Timing, or a verdict text when it failed,
    and whether it ran out of patience."""
    setup = setup_work(work, size, run.exe[work.tool], run.data_sets)
    check = verify_work(setup)
    if check.verdict.startswith("FAILED"):
        output = (setup.read("tool.out") or b"")[:300].decode(errors="replace")
        say(f"{work.name} ({size}): {check.verdict}, not timed; the tool's output: {output}")
        return setup, check.verdict, check.timed_out
    times = time_work(setup, size, check, run.settings, run.eatmydata)
    if times is None:
        say(f"{work.name} ({size}): a timed run failed (see {DATA}/hyperfine.log)")
        return setup, f"{check.verdict}, then FAILED in a timed run", False
    result = medians(size, setup.facts, times, check.verdict)
    progress(work, size, setup.facts, result)
    return setup, result, False


def measure_work(work, run):
    """Times the work at every size, then measures the memory at full size."""
    result = report.WorkResult(work, True)
    verdicts, skip, setup = [], "", None
    for size in SIZES:
        if skip:
            verdicts.append(f"{size}: not run ({skip})")
            continue
        setup, outcome, timed_out = measure_size(work, size, run)
        if isinstance(outcome, str):
            verdicts.append(f"{size}: {outcome}")
            skip = f"too slow at {size} size" if timed_out else ""
        else:
            verdicts.append(f"{size}: {outcome.verdict}")
            result.timings[size] = outcome
    result.checks = "; ".join(verdicts)
    if "FAILED" not in result.checks and "not run" not in result.checks:
        result.memory = memory(setup, run.exe[work.tool])
    for size in SIZES:  # the copies and outputs of the runs
        shutil.rmtree(os.path.join(DATA, "scratch", f"{work.name}-{size}"), ignore_errors=True)
    return result


@dataclass
class Measuring:
    exe: dict
    settings: Settings
    data_sets: DataSets
    eatmydata: bool


def measure_all(works, run):
    open(os.path.join(DATA, "hyperfine.log"), "w").close()
    results = []
    for work in works:
        if work.tool in run.exe:
            results.append(measure_work(work, run))
        else:
            say(f"{work.name}: {work.tool} not built")
            results.append(report.WorkResult(work, False))
    return results


def measure_small_files(exe, data_sets):
    """The small-file work: its figures, or "failed"."""
    for name in small_files.DATA_SETS:
        data_sets.need(name, "full")
    figures = small_files.measure(exe, DATA, os.path.join(DATA, "full"),
                                  os.path.join(DATA, "hyperfine.log"))
    if figures is None:
        say(f"{SMALL_FILES}: a timed run failed (see {DATA}/hyperfine.log)")
        return "failed"
    for f in figures:
        counted = "-" if f.instructions is None else f"{f.instructions:,}"
        say(f"{SMALL_FILES}: {f.name}: {f.wall * 1000:.2f} ms, CPU {f.cpu * 1000:.2f} ms,"
            f" {counted} instructions")
    return figures


# --- The machine -----------------------------------------------------------------------------


def first_line(*argv):
    return subprocess.run(argv, capture_output=True, text=True).stdout.split("\n")[0]


def versions():
    eatmydata = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "eatmydata"],
                               capture_output=True, text=True).stdout
    return (f"{first_line('hyperfine', '--version')}, {first_line('sed', '--version')},"
            f" {first_line('grep', '--version')},\n{first_line('shuf', '--version')},"
            f" eatmydata {eatmydata or 'not installed'}")


def machine_line():
    with open("/proc/cpuinfo") as f:
        cpu = re.search(r"^model name\s*: (.*)$", f.read(), re.M).group(1)
    with open("/proc/meminfo") as f:
        kib = int(re.search(r"^MemTotal:\s+(\d+) kB", f.read(), re.M).group(1))
    return (f"{cpu}, {len(os.sched_getaffinity(0))} cores, {kib // (1 << 20)} GiB memory,"
            f" Linux {os.uname().release}")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


# --- Main ------------------------------------------------------------------------------------


def prepare_folders(settings):
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(settings.report_dir, exist_ok=True)
    for folder in [*SIZES, "scratch"]:
        shutil.rmtree(os.path.join(DATA, folder), ignore_errors=True)


def main():
    start = time.monotonic()
    args, works = parse_arguments()
    folder = bench_bin()
    os.environ["LC_ALL"] = "C"
    run_settings = settings_for(args.quick, args.only)
    install_packages(building=folder is None)
    eatmydata = os.path.exists(small_files.EATMYDATA)
    if not eatmydata:
        say(f"{small_files.EATMYDATA} not found: tool and peer are timed with their flushes only")
    prepare_folders(run_settings)
    exe, source = take_tools(folder) if folder else build_tools()
    for tool in TOOLS:
        say(f"{tool}: {exe.get(tool, 'not built')}")
    build_seconds = int(time.monotonic() - start)
    load_start = load_average()
    say(f"measuring {' '.join(w.name for w in works)} (load average {load_start})")
    data_sets = DataSets(DATA, run_settings.scale)
    results = measure_all(works, Measuring(exe, run_settings, data_sets, eatmydata))
    small = measure_small_files(exe, data_sets) if args.small else None
    run = report.Run(results, {tool: tool in exe for tool in TOOLS}, source, machine_line(),
                     versions(), load_start, load_average(), run_settings.quick,
                     run_settings.scale, run_settings.rounds, GROWTH_LIMIT, utc_now())
    run.small_files = small
    run.build_seconds, run.data_seconds = build_seconds, data_sets.seconds
    run.seconds = int(time.monotonic() - start)
    save_results(results)
    say(f"report: {report.write(run, run_settings.report_dir, DATA)}")


def save_results(results):
    """The figures of the run as JSON, beside the data sets."""
    with open(os.path.join(DATA, "results.json"), "w") as f:
        json.dump([dict(asdict(r), work=r.work.name) for r in results], f, indent=1)


if __name__ == "__main__":
    main()
