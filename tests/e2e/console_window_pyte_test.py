"""The screens in windows of other sizes than 80 by 25, and under NO_COLOR, recorded under
`script` and replayed in pyte: centred in a larger window with blanks in the page's background
around it, from the top-left corner in a smaller one with one line on standard error after the
run when something drawn was cut off, and without colours (the same glyphs and places, the bell
on a failure) when NO_COLOR holds a value."""

import os
import tempfile

from pyte_lib import (check, expect_text, finish, program, record, replay, sends_colour,
                      write_small_board)

WELCOME_END = b"Share and enjoy"
STEP = "▓".encode()
LEAVE = b"\x1b[?1049l"
CUT_NOTE = b"qxvorn: the window (%d columns by %d rows) was too small for the 80 by 25 screen"


def run(board, rows, columns, env=None):
    return record(program(), board, rows=rows, columns=columns, env=env)


def after_the_run(raw):
    return raw[raw.rindex(LEAVE):] if LEAVE in raw else raw


def check_centred(board):
    raw = run(board, 43, 132)
    welcome = replay(raw[: raw.index(WELCOME_END) + len(WELCOME_END)], rows=43, columns=132)
    expect_text(welcome, "132x43: the title", 5 + 9, 26 + 26, "Welcome to QX VORN Analyzer", (9, 0))
    expect_text(welcome, "132x43: the notice's rule", 20 + 9, 18 + 26, "─" * 45, (7, 0))
    panel = replay(raw[: raw.rindex(STEP) + len(STEP)], rows=43, columns=132)
    expect_text(panel, "132x43: top of the panel", 4 + 9, 9 + 26, "┌" + "─" * 60 + "┐", (7, 1))
    expect_text(panel, "132x43: the bar", 10 + 9, 15 + 26, "▓" * 50, (9, 0))
    expect_text(panel, "132x43: the relit label 100", 12 + 9, 62 + 26, "100", (7, 1))
    outside = [(1, c) for c in range(1, 133)] + [(43, c) for c in range(1, 133)]
    outside += [(r, c) for r in range(10, 35) for c in list(range(1, 27)) + list(range(107, 133))]
    wrong = [(r, c) for r, c in outside
             if panel.raw_cell(r, c).data != " " or panel.raw_cell(r, c).bg != "black"]
    check("132x43: blanks in the page's black all around it", not wrong, "cells %s" % wrong[:3])
    check("132x43: nothing said about the size", b"qxvorn: the window" not in raw)


def check_smaller(board):
    raw = run(board, 20, 60)
    panel = replay(raw[: raw.rindex(STEP) + len(STEP)], rows=20, columns=60)
    expect_text(panel, "60x20: the panel from the top-left corner", 4, 9, "┌" + "─" * 51, (7, 1))
    expect_text(panel, "60x20: the label 50 in its place", 12, 38, "50", (7, 1))
    check("60x20: the note after the run", CUT_NOTE % (60, 20) in after_the_run(raw),
          repr(after_the_run(raw)[-200:]))


def check_notes(board):
    # (rows, columns, whether the run must say that something was cut off)
    cases = [(24, 80, False), (21, 80, False), (20, 80, True), (25, 79, True), (30, 100, False)]
    for rows, columns, cut in cases:
        raw = run(board, rows, columns)
        said = CUT_NOTE % (columns, rows) in after_the_run(raw)
        check("%dx%d: %s" % (columns, rows, "a note" if cut else "no note"), said == cut)
        check("%dx%d: one line on standard error at most" % (columns, rows),
              after_the_run(raw).count(b"qxvorn: ") == int(cut))


def check_without_colour(board):
    raw = run(board, 25, 80, env={"NO_COLOR": "1"})
    check("NO_COLOR: no colour is sent", not sends_colour(raw))
    welcome = replay(raw[: raw.index(WELCOME_END) + len(WELCOME_END)])
    title = "".join(welcome.raw_cell(5, 26 + k).data for k in range(27))
    check("NO_COLOR: the title in its place", title == "Welcome to QX VORN Analyzer", title)
    check("NO_COLOR: the rule's glyphs", welcome.text(20)[17:62] == "─" * 45)
    panel = replay(raw[: raw.rindex(STEP) + len(STEP)])
    check("NO_COLOR: the bar's glyphs", panel.text(10)[14:64] == "▓" * 50)
    check("NO_COLOR: the panel's cells in the terminal's colours",
          all(panel.raw_cell(4, c).fg == "default" and panel.raw_cell(4, c).bg == "default"
              for c in range(9, 71)))
    check("NO_COLOR: no bell in a complete run", b"\a" not in raw)

    with open(os.path.join(board, "qxvorn.cfg"), "wb") as f:
        f.write(b"gone.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\n")
    raw = run(board, 25, 80, env={"NO_COLOR": "1"})
    check("NO_COLOR: a failure still rings the bell", b"\a" in raw)
    check("NO_COLOR: the trap's line without colour",
          b"A file(s) specified" in after_the_run(raw) and not sends_colour(after_the_run(raw)))


def main():
    with tempfile.TemporaryDirectory() as board:
        write_small_board(board)
        check_centred(board)
        check_smaller(board)
        check_notes(board)
        check_without_colour(board)
    finish()


main()
