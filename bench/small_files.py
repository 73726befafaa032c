"""The small-file work: what a batch script pays to edit a file of a few hundred bytes, or to
draw from a folder of 500 files, a process at a time. The three tools run side by side with
`true`, the cost of starting a process at all, and `sed -i`, the standard program for such an
edit, in the same rounds. Each is timed with hyperfine (wall time, and the CPU time that the
kernel counts for it) with libeatmydata preloaded, so that no flush is timed; its instructions
are counted once with callgrind.
"""

import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
from dataclasses import dataclass

DATA_SETS = ("small-config", "small-lines", "small-folder")
ROUNDS = 3
RUNS = 100  # per command and round
EATMYDATA = "/usr/lib/x86_64-linux-gnu/libeatmydata.so"


@dataclass(frozen=True)
class Command:
    name: str
    input: str  # as the report shows it
    argv: list


@dataclass
class Figures:
    name: str
    input: str
    wall: float  # median seconds
    cpu: float  # mean seconds, user and system
    instructions: int | None


def commands(exe):
    """The commands of the work, `true` first; a tool that is not built is left out."""
    tools = [
        Command("pathstamp", "config, 16 lines, 760 bytes",
                [exe.get("pathstamp"), "emulator.cfg", r"D:\Games"]),
        Command("linekeep", "settings, 40 lines, 466 bytes",
                [exe.get("linekeep"), "settings.ini", "zarvex123", "NORMAL", "DEL"]),
        Command("luckdip", "folder of 500 files and its exclusion file",
                [exe.get("luckdip"), "folder"]),
    ]
    return ([Command("true", "-", [shutil.which("true")])]
            + [c for c in tools if c.argv[0]]
            + [Command("sed -i", "the config of pathstamp",
                       [shutil.which("sed"), "-i", r"s/c:\\zarvex123/D:\\Games/gI",
                        "emulator.cfg"])])


def restore_script(small):
    """Puts fresh copies of the edited files in the scratch folder (the folder that Luckdip
    draws from is placed once: nothing changes it)."""
    return "\n".join([
        f"cp {shlex.quote(os.path.join(small, 'emulator.cfg'))} emulator.cfg",
        f"cp {shlex.quote(os.path.join(small, 'settings.ini'))} settings.ini",
        "rm -f SetROM.bat",
    ]) + "\n"


def hyperfine_round(scratch, env, order, json_path, log):
    argv = ["hyperfine", "-N", "--style", "none", "--output", "pipe", "--warmup", "3", "--runs",
            str(RUNS), "--prepare", "sh restore.sh", "--export-json", json_path]
    for command in order:
        argv += ["-n", command.name, shlex.join(command.argv)]
    return subprocess.run(argv, cwd=scratch, env=env, stdout=log,
                          stderr=subprocess.STDOUT).returncode == 0


def instructions(scratch, command):
    """The instructions of one run, as callgrind counts them; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    subprocess.run(["sh", "restore.sh"], cwd=scratch, check=True)
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           *command.argv], cwd=scratch, capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    return int(found.group(1)) if found else None


def measure(exe, data_dir, size_folder, log_path):
    """Times and counts every command; returns their Figures, `true` first, or None when a run
    failed."""
    scratch = os.path.join(data_dir, "scratch", "small-files")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    small = os.path.join(size_folder, "small")
    shutil.copytree(os.path.join(small, "folder"), os.path.join(scratch, "folder"))
    with open(os.path.join(scratch, "restore.sh"), "w") as f:
        f.write(restore_script(small))
    env = dict(os.environ)
    if os.path.exists(EATMYDATA):
        env["LD_PRELOAD"] = EATMYDATA
    chosen = commands(exe)
    walls = {c.name: [] for c in chosen}
    cpus = {c.name: [] for c in chosen}
    with open(log_path, "a") as log:
        for round_number in range(ROUNDS):
            order = chosen if round_number % 2 == 0 else chosen[::-1]
            path = os.path.join(scratch, f"round{round_number}.json")
            if not hyperfine_round(scratch, env, order, path, log):
                return None
            with open(path) as f:
                for result in json.load(f)["results"]:
                    walls[result["command"]] += result["times"]
                    cpus[result["command"]].append(result["user"] + result["system"])
    figures = [Figures(c.name, c.input, statistics.median(walls[c.name]),
                       statistics.mean(cpus[c.name]), instructions(scratch, c)) for c in chosen]
    shutil.rmtree(scratch, ignore_errors=True)
    return figures
