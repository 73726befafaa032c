"""The report of bench/run.py: the results section of benchmarks.md, the same section in a dated
file of its own (benchmarks/<date>.md beside the page), and one chart per tool."""

import os
import subprocess
from dataclasses import dataclass, field

import small_files
from works import TOOLS, FolderInput, count

BEGIN = "<!-- results: written by bench/run.py -->"
END = "<!-- end of results -->"


@dataclass
class Timing:
    """Medians in seconds of one work at one size; None where there is no such command."""

    size: str
    bytes: int
    lines: int
    text: str
    tool: float
    peer: float
    floor: float | None
    tool_eatmydata: float | None
    peer_eatmydata: float | None
    tool_runs: int
    peer_runs: int
    verdict: str
    renamed_copy: float | None = None  # the input copied to a new file renamed over it


@dataclass
class Memory:
    """Peaks in KiB at full size: the tool, the peer and the tool printing its usage text."""

    bytes: int
    lines: int
    tool: int
    peer: int
    idle: int


@dataclass
class WorkResult:
    work: object
    built: bool
    timings: dict = field(default_factory=dict)  # size -> Timing
    checks: str = ""
    memory: Memory | None = None


@dataclass
class Run:
    results: list
    built: dict  # tool -> built
    measured_source: str
    machine: str
    versions: str
    load_start: str
    load_end: str
    quick: bool
    scale: int
    rounds: int
    growth_limit: float
    date: str
    small_files: object = None  # the small-file work's figures, "failed", or None: not run
    seconds: int = 0
    build_seconds: int = 0
    data_seconds: float = 0.0


# --- Cells -----------------------------------------------------------------------------------


def ms(seconds):
    return "-" if seconds is None else f"{seconds * 1000:.1f} ms"


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def ratio(tool, peer):
    return None if tool is None or peer is None else tool / peer


def times_floor(tool, floor):
    value = ratio(tool, floor)
    return "-" if value is None else f"x{value:.2f}"


def verdict(timing, value, target):
    if timing.verdict != "right":
        return "**wrong result**"
    if value is None:
        return "-"
    return "met" if value <= target else "**missed**"


def growth(full, half, limit):
    if half is None:
        return "-"
    g = full / half
    return f"**x{g:.2f}**" if g > limit else f"x{g:.2f}"


def row(cells):
    return "| " + " | ".join(cells) + " |"


# --- Tables ----------------------------------------------------------------------------------

TIME_HEADER = [
    "| work | input | peer | tool | peer | tool / peer | target | | x floor | `cp` of the input"
    " | time x2 input: tool | peer | runs |",
    "|---|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|",
]


def time_row(result, limit):
    work = result.work
    target = f"<= {work.target}"
    full, half = result.timings.get("full"), result.timings.get("half")
    if not result.built or full is None:
        state = "not built" if not result.built else "failed"
        return row([work.title, "", work.peer_title, state, "", "", target] + [""] * 6)
    value = full.tool / full.peer
    return row([
        work.title, full.text, work.peer_title, ms(full.tool), ms(full.peer), f"{value:.2f}",
        target, verdict(full, value, work.target), times_floor(full.tool, full.floor),
        ms(full.floor),
        growth(full.tool, half and half.tool, limit), growth(full.peer, half and half.peer, limit),
        f"{full.tool_runs} / {full.peer_runs}"
    ])


EATMYDATA_HEADER = [
    "| work | target | tool, flushed | peer, flushed | tool / peer | | tool, eatmydata"
    " | peer, eatmydata | tool / peer | | x floor | `cp` of the input"
    " | x renamed copy | renamed copy |",
    "|---|---:|---:|---:|---:|---|---:|---:|---:|---|---:|---:|---:|---:|",
]


def ratio_cells(timing, tool, peer, target):
    value = ratio(tool, peer)
    shown = "-" if value is None else f"{value:.2f}"
    return [ms(tool), ms(peer), shown, verdict(timing, value, target)]


def eatmydata_row(result):
    work = result.work
    target = f"<= {work.target}"
    full = result.timings.get("full")
    if not result.built or full is None:
        state = "not built" if not result.built else "failed"
        return row([work.name, target, state] + [""] * 11)
    return row([work.name, target]
               + ratio_cells(full, full.tool, full.peer, work.target)
               + ratio_cells(full, full.tool_eatmydata, full.peer_eatmydata, work.target)
               + [times_floor(full.tool_eatmydata, full.floor), ms(full.floor)]
               + [times_floor(full.tool_eatmydata, full.renamed_copy), ms(full.renamed_copy)])


MEMORY_HEADER = [
    "| work | largest input | lines | budget | tool peak | | tool idle | peak above idle"
    " | peer peak |",
    "|---|---:|---:|---:|---:|---|---:|---:|---:|",
]


def memory_row(result):
    name, memory = result.work.name, result.memory
    if not result.built or memory is None:
        return row([name, "", "", "", "not built" if not result.built else "failed"]
                   + [""] * 4)
    budget = (1.5 * memory.bytes + 16 * memory.lines) / 1024
    return row([
        name, f"{memory.bytes / 1e6:.1f} MB", count(memory.lines), mib(budget), mib(memory.tool),
        "met" if memory.tool <= budget else "**over**", mib(memory.idle),
        mib(memory.tool - memory.idle), mib(memory.peer)
    ])


def check_row(result):
    return row([result.work.name, result.checks if result.built else "not built"])


# --- The results section ---------------------------------------------------------------------


def header_lines(run):
    quick = f" divided by {run.scale} (quick run)" if run.quick else ""
    return [
        "## Results of the last run",
        "",
        f"{run.date}, {run.measured_source}; {run.machine}.",
        f"Load average (1, 5, 15 minutes) at the start: {run.load_start}; at the end:"
        f" {run.load_end}.",
        f"{run.versions}; LC_ALL=C. Full-size inputs{quick};",
        "each median is taken over the runs of the last column (tool / peer), in"
        f" {run.rounds} alternating rounds",
        "(in one round when a command of the work takes seconds). Peers save as the tools do:",
        "`+ replace` is `sync t.new && mv t.new t && sync .`; a Luckdip peer's \"split\" is",
        "`awk -f bench/peer-exclusions.awk excluderoms.lst` (its extension and name entries to",
        "exts.lst and names.lst) and \"+ save\" is"
        " `sed 's/^/set ROMPICKED=/; s/$/\\r/' > SetROM.new` + replace.",
    ]


def time_lines(run):
    return [
        "### Time",
        "",
        "x floor is the tool's time over the time of the `cp` of its input in the same rounds"
        " (the floor);",
        "time x2 input is the time at full size over the time at half size; bold above"
        f" {run.growth_limit}.",
        "",
        *TIME_HEADER,
        *(time_row(r, run.growth_limit) for r in run.results),
    ]


def eatmydata_lines(run):
    return [
        "### Flushed and under eatmydata",
        "",
        "At full size, in the same rounds, the tool and the peer also run under eatmydata,",
        "which makes every `fsync`, `fdatasync` and `sync` call return at once, writing nothing",
        "out: libeatmydata is preloaded (`export LD_PRELOAD=...;` ahead of the command), the",
        "peer's `sync` commands kept (each still a process to start). The flushed columns time",
        "the commands as they are, each saving its result to the disk; the eatmydata columns",
        "compare the computation alone. Each ratio is judged against the work's target. The",
        "`cp` of the input is the floor that reading and writing the file costs; x floor is the",
        "tool's time under eatmydata over it. The renamed copy, `cp t t.new && mv t.new t`,",
        "saves the copy as the tools save theirs (a new file put in place of the old one by a",
        "rename); x renamed copy is the tool's time under eatmydata over it. Both copies run",
        "under eatmydata too, so that both sides carry the preloaded library alike.",
        "",
        *EATMYDATA_HEADER,
        *(eatmydata_row(r) for r in run.results),
    ]


SMALL_HEADER = [
    "| command | input | wall time | CPU time | CPU above `true` | instructions | x `true` |",
    "|---|---|---:|---:|---:|---:|---:|",
]


def small_row(figures, floor):
    counted = "-" if figures.instructions is None else f"{figures.instructions / 1e6:.2f} M"
    above = "-" if figures is floor else f"{(figures.cpu - floor.cpu) * 1000:+.2f} ms"
    return row([f"`{figures.name}`", figures.input, f"{figures.wall * 1000:.2f} ms",
                f"{figures.cpu * 1000:.2f} ms", above, counted,
                times_floor(figures.instructions, floor.instructions)])


def small_lines(run):
    lines = ["### Small files", ""]
    if run.small_files is None:
        return lines + ["Not run (`--only` left the small-file work out)."]
    if run.small_files == "failed":
        return lines + ["A timed run failed; no figures."]
    floor = run.small_files[0]  # true
    return lines + [
        "The three tools on small files, beside `true` (the floor: the cost of starting a"
        " process)",
        "and `sed -i` on the config of `pathstamp`, in the same rounds with libeatmydata"
        " preloaded:",
        "nothing is flushed. Wall time is the median of"
        f" {small_files.ROUNDS} x {small_files.RUNS} runs, CPU time the mean of the",
        "user and system time the kernel counts; instructions are callgrind's count of one run",
        "(without eatmydata), and x `true` is that count over the count of `true`.",
        "",
        *SMALL_HEADER,
        *(small_row(f, floor) for f in run.small_files),
    ]


def memory_lines(run):
    return [
        "### Peak memory",
        "",
        "Budget: 1.5 x the largest input file plus 16 bytes per line of all inputs; for a folder",
        "the input is the listing of its names, one a line. The idle figure is the tool printing"
        " its",
        "usage text: the run-time libraries' share, which every run pays.",
        "",
        *MEMORY_HEADER,
        *(memory_row(r) for r in run.results),
    ]


def check_lines(run):
    return [
        "### Results checked",
        "",
        "Before timing, one run of the tool on every size is checked against the expected result",
        "(the peer's result; for luckdip-list and luckdip-folder, whose peers draw among many"
        " names,",
        "a name that the peer's exclusion admits).",
        "",
        "| work | result |",
        "|---|---|",
        *(check_row(r) for r in run.results),
    ]


def chart_lines(run, report_dir):
    lines = ["### Charts", ""]
    for tool in TOOLS:
        name = tool.capitalize()
        if not run.built.get(tool):
            lines.append(f"{name}: not built, no chart.")
        elif os.path.exists(os.path.join(report_dir, f"bench-{tool}.png")):
            lines.append(f"![{name} against its peer](bench-{tool}.png)")
        else:
            lines.append(f"{name}: no timings, no chart.")
        lines.append("")
    return lines + [
        f"The whole run took {run.seconds} s on this machine ({run.build_seconds} s to build the"
        " tools,"
        f" {run.data_seconds:.0f} s to make the",
        "data sets).",
    ]


def results_section(run, report_dir):
    parts = [header_lines(run), time_lines(run), eatmydata_lines(run), small_lines(run),
             memory_lines(run), check_lines(run), chart_lines(run, report_dir)]
    return "\n\n".join("\n".join(part) for part in parts)


def merge(page, results):
    """The page with `results` in place of its first results block (any later block goes), or
    None when the page has no complete block."""
    lines = page.split("\n")
    if BEGIN not in lines or END not in lines:
        return None
    out, skipping, done = [], False, False
    for line in lines:
        if line == BEGIN:
            if not done:
                out.append(results)
            done = skipping = True
        elif line == END:
            skipping = False
        elif not skipping:
            out.append(line)
    return "\n".join(out)


def dated_name(run):
    """The run's own file: benchmarks/2026-12-13-0107.md for a run of 2026-12-13 01:07 UTC."""
    return run.date.replace(" UTC", "").replace(" ", "-").replace(":", "") + ".md"


def write_dated(run, report_dir, section):
    """The results of the run in a file of their own, which no later run rewrites."""
    folder = os.path.join(report_dir, "benchmarks")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, dated_name(run))
    text = section.replace("](bench-", "](../bench-")  # the charts, one folder up
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"# Benchmark run of {run.date}\n\nWritten by `python3 bench/run.py`; the"
                " method is in [benchmarks.md](../benchmarks.md). The charts are those of the"
                " latest run.\n\n" + text.replace("## Results of the last run", "## Results")
                + "\n")
    return path


def write_page(run, report_dir):
    path = os.path.join(report_dir, "benchmarks.md")
    section = results_section(run, report_dir)
    write_dated(run, report_dir, section)
    results = f"{BEGIN}\n\n{section}\n\n{END}"
    page = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            page = merge(f.read(), results)
    if page is None:
        page = f"# Benchmarks\n\nWritten by `python3 bench/run.py`.\n\n{results}\n"
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(path + ".new", path)
    return path


# --- Charts ----------------------------------------------------------------------------------


def gnuplot_text(text):
    """A gnuplot double-quoted string."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def chart_data(result):
    folder = isinstance(result.work.input, FolderInput)
    lines = []
    for timing in result.timings.values():
        x = timing.lines / 1000 if folder else timing.bytes / 1e6
        floor = "NaN" if timing.floor is None else timing.floor * 1000
        lines.append(f"{x} {timing.tool * 1000} {timing.peer * 1000} {floor}")
    return "\n".join(lines) + "\n"


def x_label(work):
    if not isinstance(work.input, FolderInput):
        return "input size (MB)"
    if work.input.entries:
        return "files in the folder and exclusion entries (thousands)"
    return "files in the folder (thousands)"


def panel(result, data_file):
    work = result.work
    plots = [
        f"plot {gnuplot_text(data_file)} using 1:2 with linespoints lw 2 pt 7"
        f" title {gnuplot_text(work.tool)}",
        f"  '' using 1:3 with linespoints lw 2 pt 5 title {gnuplot_text(work.peer_label)}"
        " noenhanced",
    ]
    if not isinstance(work.input, FolderInput):
        plots.append("  '' using 1:4 with linespoints dt 2 pt 1 title 'cp (I/O floor)'")
    return [
        f"set xlabel {gnuplot_text(x_label(work))}",
        f"set title {gnuplot_text(work.title)} noenhanced",
        ", \\\n".join(plots),
    ]


def draw_chart(tool, results, report_dir, data_dir):
    """Draws bench-<tool>.png, one panel per timed work of the tool; False when there is none."""
    panels = [r for r in results if r.work.tool == tool and r.timings]
    if not panels:
        return False
    columns = 1 if len(panels) <= 3 else 2
    rows = (len(panels) + columns - 1) // columns
    script = [
        f"set terminal pngcairo size {760 * columns},{300 * rows + 40} font 'Sans,9'",
        f"set output {gnuplot_text(os.path.join(report_dir, f'bench-{tool}.png'))}",
        f"set multiplot layout {rows},{columns}",
        "set key left top Left reverse; set grid; set ylabel 'median time (ms)';"
        " set yrange [0:*]; set xrange [0:*]",
    ]
    for result in panels:
        data_file = os.path.join(data_dir, f"chart-{result.work.name}.dat")
        with open(data_file, "w") as f:
            f.write(chart_data(result))
        script += panel(result, data_file)
    script.append("unset multiplot")
    plot = os.path.join(data_dir, f"chart-{tool}.gp")
    with open(plot, "w") as f:
        f.write("\n".join(script) + "\n")
    subprocess.run(["gnuplot", plot], check=True)
    return True


def write(run, report_dir, data_dir):
    """Draws the charts of the built tools and writes the page; returns the page's path."""
    for tool in TOOLS:
        png = os.path.join(report_dir, f"bench-{tool}.png")
        if os.path.exists(png):
            os.remove(png)
        if run.built.get(tool):
            draw_chart(tool, run.results, report_dir, data_dir)
    return write_page(run, report_dir)
