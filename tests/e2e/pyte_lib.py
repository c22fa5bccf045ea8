"""What the pyte tests share: a pyte screen whose cells read as PC colours, a command recorded
under `script` on a pseudo terminal of a chosen size and replayed, a small board, whether a
recording sends colours, and the tally of checks."""

import copy
import glob
import os
import re
import subprocess
import sys

import pyte

BINARY = os.environ["QX_BINARY"]
LIBFAKETIME = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")[0]
PC = dict(black=0, blue=1, green=2, cyan=3, red=4, magenta=5, brown=6, white=7)
COLOUR_SGR = re.compile(rb"\x1b\[([0-9;]*)m")


class Screen(pyte.Screen):
    """pyte with the pages kept at each exit from the alternate screen, blink shown as
    strikethrough and bright foregrounds (90-97) as italics, so that cells read as PC colours."""

    def __init__(self, columns=80, rows=25):
        super().__init__(columns, rows)
        self.frames = []
        self.alternate = False

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            self.alternate = True
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            self.frames.append(copy.deepcopy(self.buffer))
            self.alternate = False
        super().reset_mode(*modes, **kwargs)

    def select_graphic_rendition(self, *attrs, **kwargs):
        out = []
        for a in attrs:
            if a in (5, 25):
                out.append(a + 4)
            elif 90 <= a <= 97:
                out += [a - 60, 3]
            elif 30 <= a <= 39:
                out += [a, 23]
            else:
                out.append(a)
        super().select_graphic_rendition(*out, **kwargs)

    def cell(self, row, column):
        """(character, PC foreground 0-31, PC background) at a row and column counted from 1; the
        terminal's own colours read as 7 on 0."""
        c = self.buffer[row - 1][column - 1]
        foreground = PC.get(c.fg, 7) + 8 * (c.bold or c.italics) + 16 * c.strikethrough
        return c.data, foreground, PC.get(c.bg, 0)

    def raw_cell(self, row, column):
        """pyte's own cell: colours by name, "default" for the terminal's own."""
        return self.buffer[row - 1][column - 1]

    def text(self, row):
        return "".join(self.buffer[row - 1][c].data for c in range(self.columns))


failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else "  " + detail))
    failures += 0 if ok else 1


def finish():
    if failures:
        print("%d check(s) failed" % failures)
        sys.exit(1)
    print("all checks passed")


def program(arguments="", clock="+0 x10"):
    """The shell command that runs the program with `arguments`, libfaketime preloaded into it
    alone with the setting `clock` (ten times as fast by default). faketime's wrapper is not used:
    runs of it side by side collide on its semaphore."""
    return "env FAKETIME='%s' LD_PRELOAD='%s' '%s' %s" % (clock, LIBFAKETIME, BINARY, arguments)


def environment(**settings):
    """A clean environment for the program: PATH, TZ=UTC, the sanitizer's options, `settings`."""
    result = dict(PATH=os.environ["PATH"], TZ="UTC")
    # libfaketime is preloaded: a sanitizer build must let it come first.
    result["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                    "verify_asan_link_order=0"]))
    result.update(settings)
    return result


def record(command, cwd, term="tmux-256color", lang="C.UTF-8", rows=25, columns=80, env=None):
    """What `command` (a shell command) sends to a pseudo terminal of `rows` by `columns`, with
    standard error on the same terminal."""
    settings = dict(LANG=lang, TERM=term)
    settings.update(env or {})
    script = "stty rows %d cols %d; %s" % (rows, columns, command)
    result = subprocess.run(["script", "-qec", script, "/dev/null"], cwd=cwd,
                            env=environment(**settings),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
    return result.stdout


def replay(raw, charset_other=False, rows=25, columns=80):
    screen = Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    if charset_other:  # bytes as they come, so that SO and SI pick the line-drawing set
        stream.select_other_charset("@")
    stream.feed(raw)
    return screen


def expect_text(screen, name, row, column, text, colours):
    cells = [screen.cell(row, column + i) for i in range(len(text))]
    got = "".join(c[0] for c in cells)
    check(name + " reads " + repr(text), got == text, "got " + repr(got))
    wrong = [(column + i, c[1:]) for i, c in enumerate(cells) if c[1:] != colours]
    check(name + " in %d on %d" % colours, not wrong, "cells %s" % wrong[:3])


def sends_colour(raw):
    """Whether any SGR sequence in `raw` sets a foreground or background colour."""
    for match in COLOUR_SGR.finditer(raw):
        for part in match.group(1).split(b";"):
            if part and (30 <= int(part) <= 49 or 90 <= int(part) <= 107):
                return True
    return False


def write_small_board(board):
    """A board of two areas and 120 downloads: a run short enough to record whole."""
    with open(os.path.join(board, "qxvorn.cfg"), "wb") as f:
        f.write(b"downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n")
    with open(os.path.join(board, "downloads.log"), "wb") as f:
        for i in range(1, 121):
            f.write(b"file%d.zip (AREA %d)\r\n" % (i, i % 2 + 1))
