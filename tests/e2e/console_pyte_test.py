"""The screens as the terminal receives them: a run recorded under `script` and replayed in pyte,
checking the glyphs and PC colours of the welcome screen and of the finished progress panel."""

import copy
import os
import subprocess
import sys
import tempfile

import pyte

BINARY = os.environ["QX_BINARY"]
PC = dict(black=0, blue=1, green=2, cyan=3, red=4, magenta=5, brown=6, white=7)
NOTICE_END = b"Share and enjoy"
failures = 0


class Screen(pyte.Screen):
    """pyte with the pages kept at each exit from the alternate screen, blink shown as
    strikethrough and bright foregrounds (90-97) as italics, so that cells read as PC colours."""

    def __init__(self):
        super().__init__(80, 25)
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
        """(character, PC foreground 0-31, PC background) at a row and column counted from 1."""
        c = self.buffer[row - 1][column - 1]
        foreground = PC.get(c.fg, 7) + 8 * (c.bold or c.italics) + 16 * c.strikethrough
        return c.data, foreground, PC.get(c.bg, 0)


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else "  " + detail))
    failures += 0 if ok else 1


def record(board, term, lang):
    env = dict(PATH=os.environ["PATH"], LANG=lang, TERM=term, TZ="UTC")
    # faketime preloads its library: a sanitizer build must let it come first.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    command = "stty rows 25 cols 80; faketime -f '+0 x10' '%s'" % BINARY
    result = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=board, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
    return result.stdout


def replay(raw, charset_other=False):
    screen = Screen()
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


def check_welcome(raw, label):
    screen = replay(raw[: raw.index(NOTICE_END) + len(NOTICE_END)], label.endswith("C"))
    check(label + ": alternate screen during the welcome screen", screen.alternate)
    check(label + ": cursor hidden during the welcome screen", screen.cursor.hidden)
    expect_text(screen, label + ": title", 5, 26, "Welcome to QX VORN Analyzer", (9, 0))
    expect_text(screen, label + ": version", 6, 38, "v1.0", (14, 0))
    expect_text(screen, label + ": rule", 20, 18, "─" * 45, (7, 0))
    notice = "".join(screen.cell(21, c)[0] for c in range(18, 63))
    check(label + ": notice fills columns 18 to 62", notice[0] != " " and notice[-1] != " ")
    expect_text(screen, label + ": notice", 21, 18, notice, (9, 0))


def check_panel(raw):
    last_step = raw.rindex("▓".encode()) + len("▓".encode())
    screen = replay(raw[:last_step])
    expect_text(screen, "top edge", 4, 9, "┌" + "─" * 60 + "┐", (7, 1))
    expect_text(screen, "bottom edge", 14, 9, "└" + "─" * 60 + "┘", (7, 1))
    for row in range(5, 14):
        expect_text(screen, "left side of row %d" % row, row, 9, "│", (7, 1))
        expect_text(screen, "right side of row %d" % row, row, 70, "│", (7, 1))
    expect_text(screen, "interior of row 5", 5, 10, " " * 60, (7, 1))
    expect_text(screen, "title", 6, 28, "QX VORN Analyzer  v1.0", (15, 1))
    expect_text(screen, "status label", 8, 33, "   Progress      ", (14, 1))
    expect_text(screen, "bar of 50 steps", 10, 15, "▓" * 50, (9, 0))
    expect_text(screen, "interior right of the bar", 10, 65, " " * 5, (7, 1))
    expect_text(screen, "relit label 0", 12, 15, "0", (7, 1))
    expect_text(screen, "relit label 50", 12, 38, "50", (7, 1))
    expect_text(screen, "relit label 100", 12, 62, "100", (7, 1))
    expect_text(screen, "outside the panel", 3, 1, " " * 80, (9, 0))
    check("cursor hidden on the panel", screen.cursor.hidden)

    before_steps = replay(raw[: raw.index("▓".encode())])
    expect_text(before_steps, "empty track before the first step", 10, 15, "░" * 49, (9, 0))
    expect_text(before_steps, "unlit label 100", 12, 62, "100", (0, 1))


def main():
    with tempfile.TemporaryDirectory() as board:
        with open(os.path.join(board, "qxvorn.cfg"), "wb") as f:
            f.write(b"downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n")
        with open(os.path.join(board, "downloads.log"), "wb") as f:
            for i in range(1, 121):
                f.write(b"file%d.zip (AREA %d)\r\n" % (i, i % 2 + 1))

        raw = record(board, "tmux-256color", "C.UTF-8")
        check_welcome(raw, "16 colours, UTF-8")
        check_panel(raw)
        final = replay(raw)
        check("the alternate screen is left at the end", not final.alternate and final.frames)
        check("the cursor is shown at the end", not final.cursor.hidden)
        check("no bell in a complete run", b"\a" not in raw)

        # Eight colours and no UTF-8: bright as bold, the rule as the terminal's line drawing.
        raw = record(board, "screen", "C")
        check_welcome(raw, "8 colours, LANG=C")
        check("LANG=C: no UTF-8 byte is sent", all(b < 128 for b in raw), "")
    if failures:
        print("%d check(s) failed" % failures)
        sys.exit(1)
    print("all checks passed")


main()
