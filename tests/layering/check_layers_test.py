#!/usr/bin/env python3
"""The layering check on small trees of its own: what it must find, and what it must let pass."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")
TABLE = "# lowest first\ntext:\nanalysis: text\nreport: analysis text\n"


def make_tree(root, files):
    for name, text in {"src/layers.txt": TABLE, **files}.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def include(*headers):
    return "".join(f'#include "{header}"\n' for header in headers) + "#include <string>\n"


# A tree that keeps to the table: every case below adds one fault to it.
CLEAN = {
    "src/text/bytes.h": include(),
    "src/text/bytes.cpp": include("text/bytes.h"),
    "src/text/bytes_test.cpp": include("text/bytes.h", "support/helpers.h"),
    "src/analysis/tally.h": include("text/bytes.h"),
    "src/analysis/tally.cpp": include("analysis/tally.h", "analysis/count.h"),
    "src/analysis/count.h": include(),
    "src/report/page.cpp": include("analysis/tally.h", "text/bytes.h"),
    "tests/support/helpers.h": include("text/bytes.h"),
    "GUIDE.md": "The layers:\n\n    text:                   bytes\n    analysis: text          tallies\n"
                "    report: analysis text   pages\n\n    make test   # every test\n",
    # The map names each file by its name, a test and a platform side by what they are of.
    "MAP.md": "The files (`src/layers.txt`): `bytes`, `tally` and `count`, `page`; the clock "
              "(`clock`) has sides.\n",
    "src/text/clock.h": include(),
    "src/text/clock_posix.cpp": include("text/clock.h"),
    "src/text/clock_windows_test.cpp": include("text/clock.h"),
}


class CheckLayersTest(unittest.TestCase):
    def check(self, files, *options):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(Path(folder), {**CLEAN, **files})
            done = subprocess.run([sys.executable, str(CHECK), "--document", "GUIDE.md",
                                   *options, folder],
                                  capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()

    def test_a_tree_that_keeps_to_the_table_passes(self):
        status, lines = self.check({})
        self.assertEqual(status, 0, lines)
        self.assertEqual(lines, ["layering: 3 folders, every include follows src/layers.txt"])

    def test_each_fault_is_one_sentence(self):
        cases = [
            ("an upward include",
             {"src/text/clock.cpp": include("text/bytes.h", "analysis/tally.h")},
             "src/text/clock.cpp includes analysis/tally.h: text may use only text"),
            ("an include past the folders named",
             {"src/analysis/rank.cpp": include("report/page.h")},
             "src/analysis/rank.cpp includes report/page.h: analysis may use only analysis, text"),
            ("a header of the tests in the system's code",
             {"src/report/page.h": include("support/helpers.h")},
             "src/report/page.h includes support/helpers.h: "
             "report may use only report, analysis, text"),
            ("a test that reaches up through a support header",
             {"tests/support/fakes.h": include("report/page.h", "support/helpers.h"),
              "src/analysis/tally_test.cpp": include("analysis/tally.h", "support/fakes.h")},
             "src/analysis/tally_test.cpp includes support/fakes.h, which includes report/page.h: "
             "analysis may use only analysis, text"),
            ("a header named without its folder",
             {"src/text/clock.cpp": include("bytes.h")},
             "src/text/clock.cpp includes bytes.h: text may use only text"),
            ("two files of one folder that include each other",
             {"src/analysis/count.h": include("analysis/tally.h")},
             "src/analysis/count.h includes analysis/tally.h, "
             "src/analysis/tally.cpp includes analysis/count.h: a loop inside analysis"),
            ("a loop of three files",
             {"src/text/a.h": include("text/b.h"), "src/text/b.cpp": include("text/c.h"),
              "src/text/c.h": include("text/a.h")},
             "src/text/a.h includes text/b.h, src/text/b.cpp includes text/c.h, "
             "src/text/c.h includes text/a.h: a loop inside text"),
            ("a folder the table does not name",
             {"src/extra/x.cpp": include("text/bytes.h")},
             "src/extra is not in src/layers.txt: say which folders it uses"),
            ("a copy of the table that differs from it",
             {"GUIDE.md": "    text:\n    analysis: text report  tallies\n    report: analysis text\n"},
             "GUIDE.md shows the layers as text:; analysis: text report; report: analysis text; "
             "src/layers.txt says text:; analysis: text; report: analysis text"),
            ("a table that uses a folder above",
             {"src/layers.txt": "text: analysis\nanalysis: text\nreport: analysis text\n",
              "GUIDE.md": "    text: analysis\n    analysis: text\n    report: analysis text\n"},
             "src/layers.txt, line 1: text uses analysis, which is not on a line above it"),
        ]
        for what, files, sentence in cases:
            with self.subTest(what):
                status, lines = self.check(files)
                self.assertEqual(status, 1, lines)
                self.assertIn(sentence, lines)
                self.assertEqual(lines[-1], "layering: 1 fault(s); the layers are in src/layers.txt")

    def test_the_map_names_every_file_under_src(self):
        status, lines = self.check({}, "--map", "MAP.md")
        self.assertEqual(status, 0, lines)
        cases = [
            ("a file the map does not name",
             {"src/analysis/rank.cpp": include("analysis/tally.h")},
             "src/analysis/rank.cpp is not named in MAP.md"),
            ("a side whose name alone the map has not, of no header",
             {"src/text/wake_posix.cpp": include("text/bytes.h"),
              "MAP.md": "`layers`, `bytes`, `tally`, `count`, `page`, `clock`, `wake`\n"},
             "src/text/wake_posix.cpp is not named in MAP.md"),
        ]
        for what, files, sentence in cases:
            with self.subTest(what):
                status, lines = self.check(files, "--map", "MAP.md")
                self.assertEqual(status, 1, lines)
                self.assertEqual(lines, [sentence,
                                         "layering: 1 fault(s); the layers are in src/layers.txt"])

    def test_an_allowed_loop_is_a_note_and_another_loop_still_fails(self):
        loop = {"src/analysis/count.h": include("analysis/tally.h")}
        status, lines = self.check(loop, "--allow-loop", "analysis/tally,count")
        self.assertEqual(status, 0, lines)
        self.assertTrue(lines[0].startswith("note (allowed for now): src/analysis/count.h"), lines)
        status, lines = self.check(loop, "--allow-loop", "text/tally,count")
        self.assertEqual(status, 1, lines)


if __name__ == "__main__":
    unittest.main()
