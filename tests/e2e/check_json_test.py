"""`qxvorn --check --format=json`: one JSON object whose total, areas, downloads and shares are
those of the bulletins a run writes from the same board: the example board, a board of 1,200
areas, and random boards whose names hold any byte a name can hold (each name comes back byte
for byte through the code page 437 table); the findings and the error as objects, and the exit
status of --check."""

import json
import os
import random
import re
import shutil
import subprocess
import tempfile

from pyte_lib import BINARY, check, environment, finish

SOURCE = os.environ["QX_SOURCE"]
TABLE_LINE = b"@01@\xb3"
CELL = re.compile(rb"  @07@(.{25})\s*(-?\d+)\s+\((-?\d+)%\)\s*$", re.S)
TOTAL = re.compile(rb"Total downloads logged:\s+(-?\d+)")


def run(board, *arguments):
    return subprocess.run([BINARY, *arguments], cwd=board, env=environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def bulletin_areas(path):
    """The total and the (name, downloads, share) of each area of a bulletin, in its order: the
    left column from top to bottom, then the right one."""
    with open(path, "rb") as f:
        data = f.read()
    total = int(TOTAL.search(data).group(1))
    left, right = [], []
    for line in data.split(b"\r\n"):
        if not line.startswith(TABLE_LINE) or b"@07@" not in line:
            continue
        cells = line.split(TABLE_LINE)[1:3]
        for column, cell in zip((left, right), cells):
            found = CELL.match(cell)
            if found:
                column.append((found.group(1), int(found.group(2)), int(found.group(3))))
    return total, left + right


def name_bytes(name):
    """The bytes a JSON name stands for: below 128 as themselves, the rest by code page 437."""
    return bytes(ord(c) if ord(c) < 128 else c.encode("cp437")[0] for c in name)


def compare(board, label):
    result = run(board)
    check(label + ": the run exits 0", result.returncode == 0, result.stderr[:200])
    checked = run(board, "--check", "--format=json")
    check(label + ": --check exits 0 or 1 (warnings)", checked.returncode in (0, 1),
          "status %d, %r" % (checked.returncode, checked.stderr[:200]))
    report = json.loads(checked.stdout.decode("utf-8"))
    total, rows = bulletin_areas(os.path.join(board, "areas.bbs"))
    check(label + ": totalDownloads is the bulletin's total", report["totalDownloads"] == total,
          "%s and %s" % (report["totalDownloads"], total))
    got = [(name_bytes(a["name"]).ljust(25), a["downloads"], a["share"]) for a in report["areas"]]
    check(label + ": %d areas as the bulletin in configuration order" % len(rows), got == rows,
          "first difference %r" % (next(((g, r) for g, r in zip(got, rows) if g != r),
                                        (len(got), len(rows))),))
    check(label + ": the areas numbered 1 on",
          [a["number"] for a in report["areas"]] == list(range(1, len(rows) + 1)))
    ranked_total, ranked = bulletin_areas(os.path.join(board, "ranked.bbs"))
    check(label + ": the ranked bulletin holds the same areas",
          ranked_total == total and sorted(ranked) == sorted(rows))
    return report


def write_board(board, names, markers, extra_lines=0):
    with open(os.path.join(board, "qxvorn.cfg"), "wb") as f:
        f.write(b"downloads.log\r\nareas.bbs\r\nranked.bbs\r\n")
        f.write(b"".join(name + b"\r\n" for name in names))
    with open(os.path.join(board, "downloads.log"), "wb") as f:
        f.write(b"first\r\nsecond\r\n")
        for number in markers:
            f.write(b"file.zip (AREA %d) x\r\n" % number)
        f.write(b"no marker\r\n" * extra_lines)


def random_name(rng):
    # Any byte a name can hold: not CR (it ends the line), NUL (dropped) or 26 (ends the file);
    # not "@", so that no name reads as a colour code of the bulletin being parsed.
    allowed = [b for b in range(1, 256) if b not in (13, 26, ord("@"))]
    return bytes(rng.choice(allowed) for _ in range(rng.randint(1, 24)))


def main():
    with tempfile.TemporaryDirectory() as board:
        for name in ("qxvorn.cfg", "downloads.log"):
            shutil.copy(os.path.join(SOURCE, "examples", "board", name), board)
        report = compare(board, "the example board")
        check("the example board: the files read, as named",
              report["files"] == {"configuration": "qxvorn.cfg", "log": "downloads.log"})
        check("the example board: the log's lines", report["lines"] == 322, report["lines"])
        check("the example board: its empty line a finding", report["findings"] == [
            {"file": "qxvorn.cfg", "line": 10,
             "text": "an empty line takes no area number: the next name, on line 11, is area 7"}],
              report["findings"])
        check("the example board: no error", report["error"] is None)

    rng = random.Random(29)
    with tempfile.TemporaryDirectory() as board:
        names = [b"Area %d \x82\xe9" % k for k in range(1, 1201)]
        write_board(board, names, [rng.randint(0, 1300) for _ in range(30000)])
        report = compare(board, "1,200 areas")
        check("1,200 areas: the markers for areas not configured",
              report["unconfigured"]["markers"] == report["totalDownloads"] -
              sum(a["downloads"] for a in report["areas"]) and
              report["unconfigured"]["numbers"][0] == 0, report["unconfigured"])

    for round_ in range(6):
        with tempfile.TemporaryDirectory() as board:
            names = [random_name(rng) for _ in range(rng.randint(1, 60))]
            markers = [rng.randint(-2, len(names) + 3) for _ in range(rng.randint(0, 3000))]
            write_board(board, names, markers, extra_lines=rng.randint(0, 200))
            report = compare(board, "random board %d" % round_)
            check("random board %d: each name byte for byte" % round_,
                  [name_bytes(a["name"]) for a in report["areas"]] == names)

    with tempfile.TemporaryDirectory() as board:
        write_board(board, [b"Games", b"Tab\there", b"Ctrl\x01"], [])
        os.remove(os.path.join(board, "downloads.log"))
        checked = run(board, "--check", "--format=json")
        check("a missing log: the exit status of --check", checked.returncode == 53)
        report = json.loads(checked.stdout.decode("utf-8"))
        check("a missing log: the error as an object", report["error"] == {
            "number": 53, "file": "downloads.log", "text": "No such file or directory"},
              report["error"])
        check("a missing log: its message line still on standard error",
              checked.stderr == b"qxvorn: downloads.log: No such file or directory\n")
        check("a missing log: lines unknown", report["lines"] is None)
        check("a control byte in a name is a \\u escape",
              b'"Ctrl\\u0001"' in checked.stdout and b'"Tab\\u0009here"' in checked.stdout)
    finish()


main()
