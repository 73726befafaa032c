"""The works that bench/run.py measures, each defined once, as data (their data sets are in
bench/data_sets.py).

A work runs in a scratch folder of its own. Its commands see two environment variables: SET, the
folder of the data sets at the size being measured, and BENCH, this folder. The tool's command is
an argv list (the executable first, then `tool_args`, in which `$SET` is replaced); the peer is a
shell script, run as `sh -c`, which reads both variables itself.

A peer saves as the tools do: it writes t.new, flushes it with `sync t.new`, moves it over t and
flushes the folder with `sync .` (`sed -i`, which renames by itself, is followed by `sync t .`).
"""

import os
import shlex
from dataclasses import dataclass


TOOLS = ("luckdip", "pathstamp", "linekeep")


# --- Inputs ----------------------------------------------------------------------------------
# An input tells how the scratch folder is prepared before every run (`prepare`, a shell command
# that also writes the dirty pages out, so no run pays for the one before), the `cp` that is the
# floor (none where there is no input file), the file that holds the result, and the facts of the
# report: the largest input file's bytes, the lines of all inputs, and a description. The floor
# copies the input over a copy of it that `prepare` puts in place: like a tool's save, which
# writes a new file and lets the old one go, it writes every byte and frees the old file's blocks.
# A rewritten file has a second reference, the copy saved as the tools save: written to a new file
# that is then renamed over the old one.


@dataclass(frozen=True)
class Facts:
    bytes: int
    lines: int
    text: str


def _breaks_and_end(path):
    breaks, last = 0, b""
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            breaks += chunk.count(b"\n")
            last = chunk[-1:]
    return breaks, last


def line_count(path):
    """Lines of a file, a last line without a break included."""
    breaks, last = _breaks_and_end(path)
    return breaks + (last not in (b"", b"\n"))


def breaks(path):
    """Line breaks of a file, as `wc -l` counts them."""
    return _breaks_and_end(path)[0]


def mb(n):
    return f"{n / 1e6:.1f} MB"


def count(n):
    return f"{n:,}"


def plural(n, one, many):
    return f"{count(n)} {one if n == 1 else many}"


class Input:
    """What every input shares: nothing to rewrite, so `prepare` only writes the dirty pages
    out, nothing placed in the scratch folder beforehand, and no floor."""

    def prepare(self, data_set):
        return "sync"

    def place(self, data_set, scratch):
        pass

    def floor(self, data_set):
        return None

    def renamed_copy(self, data_set):
        return None


@dataclass(frozen=True)
class FileInput(Input):
    """A file that the commands rewrite: a fresh copy named `name` before every run."""

    source: str  # in the data set folder
    name: str

    @property
    def result(self):
        return self.name

    def prepare(self, data_set):
        source = os.path.join(data_set, self.source)
        return (shlex.join(["cp", source, self.name]) + " && "
                + shlex.join(["cp", source, f"{self.name}.copy"]) + " && sync")

    def floor(self, data_set):
        return ["cp", self.name, f"{self.name}.copy"]

    def renamed_copy(self, data_set):
        name, new = shlex.quote(self.name), shlex.quote(f"{self.name}.new")
        return ["sh", "-c", f"cp {name} {new} && mv {new} {name}"]

    def facts(self, data_set):
        path = os.path.join(data_set, self.source)
        size, lines = os.path.getsize(path), line_count(path)
        return Facts(size, lines, f"{mb(size)}, {plural(lines, 'line', 'lines')}")


@dataclass(frozen=True)
class TargetAndListInput(FileInput):
    """Linekeep's FILE mode: a target rewritten as a FileInput, and a list of occurrences copied
    once into the scratch folder."""

    occurrences: str = "occurrences.lst"

    def place(self, data_set, scratch):
        with open(os.path.join(data_set, self.occurrences), "rb") as f:
            with open(os.path.join(scratch, self.occurrences), "wb") as out:
                out.write(f.read())

    def facts(self, data_set):
        target = os.path.join(data_set, self.source)
        lines, entries = breaks(target), breaks(os.path.join(data_set, self.occurrences))
        size = os.path.getsize(target)
        return Facts(size, lines + entries,
                     f"{mb(size)}, {count(lines)} lines; {count(entries)} occurrences")


@dataclass(frozen=True)
class GameListInput(Input):
    """Luckdip's list mode: games.txt and excluderoms.lst in a folder of the data set."""

    folder: str
    result = "SetROM.bat"

    def prepare(self, data_set):
        return shlex.join(["cp", os.path.join(data_set, self.folder, "games.txt"),
                           "list.copy"]) + " && sync"

    def floor(self, data_set):
        return ["cp", os.path.join(data_set, self.folder, "games.txt"), "list.copy"]

    def facts(self, data_set):
        games = os.path.join(data_set, self.folder, "games.txt")
        exclusions = os.path.join(data_set, self.folder, "excluderoms.lst")
        lines, entries = line_count(games), line_count(exclusions)
        size = os.path.getsize(games)
        return Facts(max(size, os.path.getsize(exclusions)), lines + entries,
                     f"{mb(size)}, {plural(lines, 'line', 'lines')};"
                     f" {plural(entries, 'exclusion entry', 'exclusion entries')}")


@dataclass(frozen=True)
class FolderInput(Input):
    """Luckdip's folder mode. The input is the folder's listing: every name and a line break;
    `entries` adds the exclusion file's lines to the lines and the description."""

    folder: str
    entries: bool
    result = "SetROM.bat"

    def facts(self, data_set):
        names = [n for _, dirs, files in os.walk(os.path.join(data_set, self.folder))
                 for n in dirs + files]
        size, lines = sum(len(os.fsencode(n)) + 1 for n in names), len(names)
        text = f"{count(lines)} files"
        if self.entries:
            entries = line_count(os.path.join(data_set, self.folder, "excluderoms.lst"))
            lines += entries
            text += f"; {plural(entries, 'exclusion entry', 'exclusion entries')}"
        return Facts(size, lines, text)


# --- Works -----------------------------------------------------------------------------------
# How a tool's result is checked against the peer's (the expected result):
#   same        byte for byte
#   crlf-ended  the peer's result and CR LF: Pathstamp ends every line it saves with CR LF, where
#               sed leaves the last line without a break
#   unchanged   the peer's result less its last byte: with nothing to delete Linekeep leaves the
#               file as it was, where grep ends its last line
#   admitted    SetROM.bat is one line `set ROMPICKED=<name>` CR LF, the name one of those that
#               the `admitted` script prints (the peer's exclusion applied, before its draw)
CHECKS = ("same", "crlf-ended", "unchanged", "admitted")


@dataclass(frozen=True)
class Work:
    name: str
    tool: str
    target: float  # most tool / peer
    title: str  # as the report shows the work
    peer_title: str  # the peer as the report shows it
    peer_label: str  # the peer's name in the charts
    data_sets: tuple
    input: object
    tool_args: tuple
    peer: str
    check: str = "same"
    admitted: str = ""

    def tool_argv(self, exe, data_set):
        return [exe] + [arg.replace("$SET", data_set) for arg in self.tool_args]


E1000 = "e" * 1000  # the text of the works on runs of e


def replace(new, target):
    """The save of a peer's result over the target, flushed as the tools flush theirs."""
    return f"sync {new} && mv {new} {target} && sync ."


def sed_peer(pattern, name):
    return f"sed -i 's/{pattern}/D:\\\\Games/gI' {name} && sync {name} ."


def grep_del_peer(text, name):
    # grep ends with status 1 when it keeps no line, which is a result too.
    return f"grep -viF {text} {name} > {name}.new; [ $? -le 1 ] && {replace(name + '.new', name)}"


def add_peer(text, name):
    return (f"grep -qiF -- '{text}' {name} || {{ cat {name} > {name}.new &&"
            f" printf '%s\\r\\n' '{text}' >> {name}.new && {replace(name + '.new', name)}; }}")


FILE_ADD_PEER = (  # the target is saved only when something is added, as the tool does
    'grep -iFf occurrences.lst target.ini | awk -f "$BENCH/peer-file-add.awk" occurrences.lst -'
    " > added.new && { [ ! -s added.new ] || { cat target.ini added.new > target.ini.new && "
    + replace("target.ini.new", "target.ini") + "; }; }")
FILE_DEL_PEER = ("grep -viFf occurrences.lst target.ini > target.ini.new; [ $? -le 1 ] && "
                 + replace("target.ini.new", "target.ini"))

# A Luckdip peer splits the exclusion file into exts.lst and names.lst, prints the admitted
# names, draws one with shuf and saves it as SetROM.bat.
SAVE_PICK = r"sed 's/^/set ROMPICKED=/; s/$/\r/' > SetROM.new && " + replace("SetROM.new",
                                                                              "SetROM.bat")
BAR_EXTS_AND_NAMES = "grep -viFf exts.lst | grep -vixFf names.lst"
# A hash of the names, as grep compiles many patterns in time that grows with their square.
BAR_EXTS_AND_HASHED_NAMES = ("grep -viFf exts.lst | awk 'FILENAME == ARGV[1] { bar[$0]; next }"
                             " !(tolower($0) in bar)' names.lst -")


def split_exclusions(folder):
    return f'awk -f "$BENCH/peer-exclusions.awk" "$SET/{folder}/excluderoms.lst"'


def list_names(folder):
    return f"tr -d '\\r' <\"$SET/{folder}/games.txt\""


def folder_names(folder):
    return f'ls -UA "$SET/{folder}"'


def luckdip_peer(folder, names, bar):
    return f"{split_exclusions(folder)} && {names} | {bar} | shuf -n1 | {SAVE_PICK}"


def luckdip_admitted(folder, names, bar):
    return f"{split_exclusions(folder)} && {names} | {bar} >admitted"


PEER_SED = r"`sed -i 's/c:\\zarvex123/D:\\Games/gI' t && sync t .`"
PEER_DEL = r"`grep -viF zarvex123 t > t.new` + replace"
PEER_ADD = (r"`grep -qiF -- text t \|\| { cat t > t.new && printf '%s\r\n' text >> t.new`"
            r" + replace `}`")
PEER_PICK = (r"split, `tr -d '\r' < list \| grep -viFf exts.lst \| grep -vixFf names.lst \|"
             r" shuf -n1` + save")
PEER_FOLDER = (r"split, `ls -UA folder \| grep -viFf exts.lst \| grep -vixFf names.lst \|"
               r" shuf -n1` + save")
LABEL_SED = "sed -i, sync"
LABEL_DEL = "grep -viF, replace"
LABEL_ADD = "grep -qiF || cat, replace"
LABEL_PICK = "grep -viFf | grep -vixFf | shuf -n1"
LABEL_FOLDER = "ls -UA | grep -viFf | grep -vixFf | shuf -n1"

PATHSTAMP_ARGS = ("emulator.cfg", r"D:\Games")
DEL_ARGS = ("emulator.cfg", "zarvex123", "NORMAL", "DEL")


def _del_work(name, title, data_set, source, check="same"):
    return Work(name, "linekeep", 0.7, f"Linekeep DEL zarvex123: {title}", PEER_DEL, LABEL_DEL,
                (data_set,), FileInput(source, "emulator.cfg"), DEL_ARGS,
                grep_del_peer("zarvex123", "emulator.cfg"), check)


def _list_work(name, title, data_set, folder, bar, check, peer_title=PEER_PICK,
               label=LABEL_PICK):
    names = list_names(folder)
    return Work(name, "luckdip", 1.0, f"Luckdip list mode: {title}", peer_title, label,
                (data_set,), GameListInput(folder), (f"$SET/{folder}", "games.txt"),
                luckdip_peer(folder, names, bar), check,
                luckdip_admitted(folder, names, bar) if check == "admitted" else "")


def _folder_work(name, title, folder, entries, check, peer_title):
    names = folder_names(folder)
    return Work(name, "luckdip", 1.0, f"Luckdip folder mode: {title}", peer_title,
                LABEL_FOLDER, (folder,), FolderInput(folder, entries), (f"$SET/{folder}",),
                luckdip_peer(folder, names, BAR_EXTS_AND_NAMES), check,
                luckdip_admitted(folder, names, BAR_EXTS_AND_NAMES) if check == "admitted"
                else "")


WORKS = (
    Work("pathstamp", "pathstamp", 0.7,
         "Pathstamp: config with the placeholder on every 50th line", PEER_SED, LABEL_SED,
         ("config",), FileInput("emulator.cfg", "emulator.cfg"), PATHSTAMP_ARGS,
         sed_peer(r"c:\\zarvex123", "emulator.cfg")),
    Work("pathstamp-runs", "pathstamp", 0.7,
         "Pathstamp: a placeholder of 1000 e on lines of e, some shorter and some longer than 1000",
         r"`sed -i 's/eee…e/D:\\Games/gI' t && sync t .`", LABEL_SED,
         ("runs-mixed",), FileInput("runs-mixed.txt", "runs.txt"),
         ("runs.txt", r"D:\Games", E1000), sed_peer(E1000, "runs.txt")),
    Work("pathstamp-line", "pathstamp", 0.7,
         "Pathstamp: one line without a break, the placeholder at its start, middle and end",
         PEER_SED, LABEL_SED, ("line-marked",), FileInput("line-marked.txt", "line.txt"),
         ("line.txt", r"D:\Games"), sed_peer(r"c:\\zarvex123", "line.txt"), "crlf-ended"),
    Work("linekeep-del", "linekeep", 0.7,
         r"Linekeep DEL c:\zarvex123: the Pathstamp config, on 2% of the lines in three spellings",
         r"`grep -viF 'c:\zarvex123' t > t.new` + replace", LABEL_DEL,
         ("config",), FileInput("emulator.cfg", "emulator.cfg"),
         ("emulator.cfg", r"c:\zarvex123", "NORMAL", "DEL"),
         grep_del_peer(r"'c:\zarvex123'", "emulator.cfg")),
    _del_work("linekeep-del-2", r"C:\Zarvex123 on 2% of the lines", "anchor-2", "anchor-2.cfg"),
    _del_work("linekeep-del-50", r"C:\Zarvex123 on 50% of the lines", "anchor-50",
              "anchor-50.cfg"),
    _del_work("linekeep-del-100", r"C:\Zarvex123 on every line", "anchor-100", "anchor-100.cfg"),
    _del_work("linekeep-del-long", "a long first line without it, then lines that all hold it",
              "long-first", "long-first.cfg"),
    _del_work("linekeep-del-line-absent", "one line without a break, the text not in it",
              "line-plain", "line-plain.txt", "unchanged"),
    _del_work("linekeep-del-line-present", "one line without a break, the text in it",
              "line-marked", "line-marked.txt"),
    Work("linekeep-add", "linekeep", 1.0, "Linekeep add of an absent text to the config",
         PEER_ADD, LABEL_ADD, ("config",), FileInput("emulator.cfg", "emulator.cfg"),
         ("emulator.cfg", "zarvex_absent_setting=1"),
         add_peer("zarvex_absent_setting=1", "emulator.cfg")),
    Work("linekeep-add-runs", "linekeep", 1.0,
         "Linekeep add of an absent text of 1000 e to lines of 80 e", PEER_ADD, LABEL_ADD,
         ("runs-80",), FileInput("runs-80.txt", "runs.txt"), ("runs.txt", E1000),
         add_peer(E1000, "runs.txt")),
    Work("linekeep-file-add", "linekeep", 0.7,
         "Linekeep FILE add: one occurrence per 20 target lines, half of them absent",
         r"`grep -iFf list t \| awk -f bench/peer-file-add.awk list - > added`,"
         r" then `cat t added > t.new` + replace", "grep -iFf | awk, replace",
         ("occurrences",), TargetAndListInput("target.ini", "target.ini"),
         ("target.ini", "occurrences.lst", "FILE"), FILE_ADD_PEER),
    Work("linekeep-file-del", "linekeep", 0.7,
         "Linekeep FILE DEL: the same list, half of it present",
         r"`grep -viFf list t > t.new` + replace", "grep -viFf, replace",
         ("occurrences",), TargetAndListInput("target.ini", "target.ini"),
         ("target.ini", "occurrences.lst", "FILE", "DEL"), FILE_DEL_PEER),
    _list_work("luckdip-list", "game list, 100 exclusion entries", "games", "roms",
               BAR_EXTS_AND_NAMES, "admitted"),
    _list_work("luckdip-list-bin", "every game but one barred by the extension entry .bin",
               "list-bin", "list-bin", BAR_EXTS_AND_NAMES, "same"),
    _list_work("luckdip-list-names", "short names, every one but one barred by a name entry",
               "list-names", "list-names", BAR_EXTS_AND_HASHED_NAMES, "same",
               r"split, `tr -d '\r' < list \| grep -viFf exts.lst \| awk 'FILENAME == ARGV[1]"
               r" { bar[$0]; next } !(tolower($0) in bar)' names.lst - \| shuf -n1` + save",
               "grep -viFf | awk | shuf -n1"),
    _folder_work("luckdip-folder", "99% of the files excluded by extension", "folder", False,
                 "admitted", PEER_FOLDER),
    _folder_work("luckdip-folder-exts",
                 "every file but one barred by one of many extension entries", "folder-exts",
                 True, "same", "the same as `luckdip-folder`"),
)
