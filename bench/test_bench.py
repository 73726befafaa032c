#!/usr/bin/env python3
"""Checks of the benchmark driver's own rules: how a tool's result is judged, how the report
replaces its block in the page, how lines are counted and data sets made.

usage: python3 bench/test_bench.py
"""

import dataclasses
import os
import sys
import tempfile
import types
import unittest

sys.dont_write_bytecode = True

import report  # noqa: E402
import data_sets  # noqa: E402
import run  # noqa: E402
from works import WORKS, breaks, line_count  # noqa: E402

WORK = {work.name: work for work in WORKS}


def write(folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


class ResultCheck(unittest.TestCase):
    def judge(self, work, peer_result, tool_result):
        """Whether the tool's result passes, the peer's being `peer_result`."""
        with tempfile.TemporaryDirectory() as scratch:
            setup = run.Setup(work, scratch, dict(os.environ), [], [], None, None, "true", None)
            write(scratch, work.input.result, peer_result)
            expected = run.expectation(setup)
            write(scratch, work.input.result, tool_result)
            return run.accepts(setup, expected)

    def test_files_equal_but_for_the_allowed_differences(self):
        cases = [
            ("linekeep-del", b"a\r\nb\r\n", b"a\r\nb\r\n", True),
            ("linekeep-del", b"a\r\nb\r\n", b"a\r\n", False),
            ("pathstamp-line", b"x=D:\\Games", b"x=D:\\Games\r\n", True),
            ("pathstamp-line", b"x=D:\\Games", b"x=D:\\Games", False),
            ("linekeep-del-line-absent", b"plain line\n", b"plain line", True),
            ("linekeep-del-line-absent", b"plain line\n", b"plain line\n", False),
            ("luckdip-list-bin", b"set ROMPICKED=a.nes\r\n", b"set ROMPICKED=a.nes\r\n", True),
            ("luckdip-list-bin", b"set ROMPICKED=a.nes\r\n", b"set ROMPICKED=b.nes\r\n", False),
        ]
        for name, peer, tool, right in cases:
            with self.subTest(work=name, tool=tool):
                self.assertEqual(self.judge(WORK[name], peer, tool), right)

    def test_a_draw_among_many_names_is_one_admitted_name(self):
        work = dataclasses.replace(WORK["luckdip-list"],
                                   admitted="printf 'Game (U).nes\\nb.nes\\n' >admitted")
        cases = [
            (b"set ROMPICKED=Game (U).nes\r\n", True),
            (b"set ROMPICKED=b.nes\r\n", True),
            (b"set ROMPICKED=c.nes\r\n", False),  # barred
            (b"set ROMPICKED=b.nes\n", False),  # no CR
            (b"set ROMPICKED=b.nes\r\nset ROMPICKED=b.nes\r\n", False),  # two lines
            (b"set ROMPICKED=\r\n", False),
        ]
        for tool, right in cases:
            with self.subTest(tool=tool):
                self.assertEqual(self.judge(work, b"", tool), right)

    def test_a_missing_result_is_wrong(self):
        with tempfile.TemporaryDirectory() as scratch:
            setup = run.Setup(WORK["linekeep-del"], scratch, {}, [], [], None, None, "true", None)
            self.assertFalse(run.accepts(setup, b"expected"))


class PageMerge(unittest.TestCase):
    def test_results_replace_the_first_block_and_later_blocks_go(self):
        page = "\n".join(["# B", report.BEGIN, "old", report.END, "text", report.BEGIN, "older",
                          report.END, "end"])
        self.assertEqual(report.merge(page, "NEW"), "# B\nNEW\ntext\nend")

    def test_a_page_without_both_markers_is_not_merged(self):
        self.assertIsNone(report.merge("# B\n" + report.BEGIN + "\nold\n", "NEW"))


class DatedFile(unittest.TestCase):
    def test_each_run_has_a_file_named_by_its_date(self):
        run_of = types.SimpleNamespace(date="2026-12-13 01:07 UTC")
        self.assertEqual(report.dated_name(run_of), "2026-12-13-0107.md")


class Counting(unittest.TestCase):
    def test_lines_and_breaks(self):
        cases = [(b"", 0, 0), (b"a", 1, 0), (b"a\n", 1, 1), (b"a\r\nb", 2, 1), (b"\n\n", 2, 2)]
        with tempfile.TemporaryDirectory() as folder:
            for content, lines, line_breaks in cases:
                with self.subTest(content=content):
                    write(folder, "f", content)
                    path = os.path.join(folder, "f")
                    self.assertEqual((line_count(path), breaks(path)), (lines, line_breaks))

    def test_runs_per_round_stay_within_their_bounds(self):
        settings = run.settings_for(False, None)
        cases = [(0.001, False, 20), (0.1, False, 10), (5.0, False, 5), (0.5, True, 20),
                 (3.0, True, 6), (50.0, True, 1)]
        for seconds, one_round, runs in cases:
            with self.subTest(seconds=seconds, one_round=one_round):
                self.assertEqual(run.runs_per_round(seconds, one_round, settings), runs)


class DataSets(unittest.TestCase):
    def test_a_folder_data_set_is_scaled_and_complete(self):
        with tempfile.TemporaryDirectory() as folder:
            data_sets.make_data_set("folder", folder, 1000)
            names = os.listdir(os.path.join(folder, "folder"))
            self.assertEqual(len(names), 101)  # 100 files and the exclusion file
            with open(os.path.join(folder, "folder", "excluderoms.lst"), "rb") as f:
                self.assertEqual(f.read(), b".SAV\r\nexcluderoms.lst\r\n")

    def test_a_file_data_set_writes_its_generated_files(self):
        with tempfile.TemporaryDirectory() as folder:
            data_sets.make_data_set("list-names", folder, 20000)
            games = os.path.join(folder, "list-names", "games.txt")
            exclusions = os.path.join(folder, "list-names", "excluderoms.lst")
            self.assertEqual((line_count(games), line_count(exclusions)), (10, 9))


if __name__ == "__main__":
    unittest.main()
