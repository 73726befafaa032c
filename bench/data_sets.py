"""The data sets of the benchmarks: what each is (one awk generator, bench/gen-*.awk, and its
variables) and how it is made at a quarter, half or full size.
"""

import os
import subprocess
import time
from dataclasses import dataclass, field

BENCH = os.path.dirname(os.path.abspath(__file__))

SIZES = ("quarter", "half", "full")
DIVISOR = {"quarter": 4, "half": 2, "full": 1}


# --- Definitions -------------------------------------------------------------------------------


@dataclass(frozen=True)
class DataSet:
    """A data set made by one awk generator (bench/<generator>) in the folder of a size."""

    generator: str
    scaled: dict  # awk variables as at full size; divided (integer) at the smaller sizes
    fixed: dict = field(default_factory=dict)  # awk variables given as they are
    paths: dict = field(default_factory=dict)  # awk variables naming a file of the data set
    output: str = ""  # the file that receives what the generator prints
    touch_in: str = ""  # or the folder in which every name it prints becomes an empty file
    files: dict = field(default_factory=dict)  # further files and their bytes


def _anchor(percent):
    return DataSet("gen-anchor.awk", {"lines": 1_000_000}, {"percent": percent},
                   output=f"anchor-{percent}.cfg")


def _barred_list(name, lines, by):
    return DataSet("gen-barred-list.awk", {"lines": lines}, {"by": by},
                   {"exclusions": f"{name}/excluderoms.lst"}, output=f"{name}/games.txt")


DATA_SETS = {
    "config": DataSet("gen-config.awk", {"lines": 1_000_000}, output="emulator.cfg"),
    "occurrences": DataSet("gen-occurrences.awk", {"lines": 200_000, "occurrences": 10_000},
                           paths={"list": "occurrences.lst", "added": "added.txt"},
                           output="target.ini"),
    "games": DataSet("gen-games.awk", {"lines": 1_000_000},
                     paths={"exclusions": "roms/excluderoms.lst"}, output="roms/games.txt"),
    "folder": DataSet("gen-folder.awk", {"files": 100_000}, touch_in="folder",
                      files={"folder/excluderoms.lst": b".SAV\r\nexcluderoms.lst\r\n"}),
    "anchor-2": _anchor("2"),
    "anchor-50": _anchor("50"),
    "anchor-100": _anchor("100"),
    "long-first": DataSet("gen-long-line.awk", {"bytes": 4_000_000, "lines": 80_000},
                          output="long-first.cfg"),
    "line-plain": DataSet("gen-long-line.awk", {"bytes": 100_000_000}, {"marks": "0"},
                          output="line-plain.txt"),
    "line-marked": DataSet("gen-long-line.awk", {"bytes": 100_000_000}, {"marks": "1"},
                           output="line-marked.txt"),
    "runs-80": DataSet("gen-runs.awk", {"bytes": 20_000_000}, {"lengths": "80"},
                       output="runs-80.txt"),
    "runs-mixed": DataSet("gen-runs.awk", {"bytes": 40_000_000},
                          {"lengths": "640,999,1000,1001,1999,2000,2500,4001,200"},
                          output="runs-mixed.txt"),
    "list-bin": _barred_list("list-bin", 1_000_000, "extension"),
    "list-names": _barred_list("list-names", 200_000, "name"),
    # The small files, the same at every size: what a batch script edits, a file at a time.
    "small-config": DataSet("gen-config.awk", {}, {"lines": 16, "every": 4},
                            output="small/emulator.cfg"),
    "small-lines": DataSet("gen-short-lines.awk", {}, {"lines": 40}, output="small/settings.ini"),
    "small-folder": DataSet("gen-folder.awk", {}, {"files": 500}, touch_in="small/folder",
                            files={"small/folder/excluderoms.lst": b".SAV\r\nexcluderoms.lst\r\n"}),
    "folder-exts": DataSet("gen-ext-folder.awk", {"files": 300_000, "entries": 10_000},
                           paths={"exclusions": "folder-exts/excluderoms.lst"},
                           touch_in="folder-exts"),
}


# --- Making ----------------------------------------------------------------------------------


class DataSets:
    """Makes each data set in <folder>/<size> when a work first needs it in this run."""

    def __init__(self, folder, scale):
        self.folder = folder
        self.scale = scale
        self.made = set()
        self.seconds = 0.0

    def need(self, name, size):
        if (name, size) in self.made:
            return
        start = time.monotonic()
        make_data_set(name, os.path.join(self.folder, size), self.scale * DIVISOR[size])
        self.made.add((name, size))
        self.seconds += time.monotonic() - start


def make_data_set(name, folder, part):
    data_set = DATA_SETS[name]
    values = {var: value // part for var, value in data_set.scaled.items()}
    values |= data_set.fixed
    values |= {var: os.path.join(folder, path) for var, path in data_set.paths.items()}
    argv = ["awk"] + [arg for var, value in values.items() for arg in ("-v", f"{var}={value}")]
    argv += ["-f", os.path.join(BENCH, data_set.generator)]
    for path in [data_set.output, *data_set.paths.values(), *data_set.files]:
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
    if data_set.output:
        with open(os.path.join(folder, data_set.output), "wb") as out:
            subprocess.run(argv, stdout=out, check=True)
    else:
        touch_all(os.path.join(folder, data_set.touch_in),
                  subprocess.run(argv, capture_output=True, check=True).stdout.split())
    for path, content in data_set.files.items():
        with open(os.path.join(folder, path), "wb") as f:
            f.write(content)


def touch_all(folder, names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        os.close(os.open(os.path.join(os.fsencode(folder), name), os.O_CREAT | os.O_WRONLY,
                         0o644))
