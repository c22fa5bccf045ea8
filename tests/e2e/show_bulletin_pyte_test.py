"""`qxvorn --show FILE` on a terminal, recorded under `script` and replayed in pyte: the example
board's ranked bulletin in its PC colours, each line end and the end in the terminal's own
colours, @CLS@ as a clear; eight colours without UTF-8 (bright as bold, frames in the terminal's
line drawing); NO_COLOR (the same characters, no colour)."""

import os
import shutil
import subprocess
import tempfile

from pyte_lib import (BINARY, LIBFAKETIME, check, environment, expect_text, finish, record, replay,
                      sends_colour)

SOURCE = os.environ["QX_SOURCE"]
GOLDEN = os.path.join(SOURCE, "tests", "golden", "example_board", "ranked.show.expected")


def write_bulletins(board):
    for name in ("qxvorn.cfg", "downloads.log"):
        shutil.copy(os.path.join(SOURCE, "examples", "board", name), board)
    # The clock stands at the moment the golden text was written for.
    env = environment(FAKETIME="2026-12-09 14:05:07", LD_PRELOAD=LIBFAKETIME)
    subprocess.run([BINARY], cwd=board, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=60)


def golden_lines():
    with open(GOLDEN, encoding="utf-8") as f:
        return f.read().splitlines()


def colours_named(screen, row, column):
    cell = screen.raw_cell(row, column)
    return cell.fg, cell.bg


def check_ranked_in_colour(screen, label):
    lines = golden_lines()
    shown = [screen.text(row).rstrip() for row in range(1, len(lines) + 1)]
    check(label + ": every line as the golden text", shown == [line.rstrip() for line in lines],
          "got %r" % [(r + 1, s) for r, s in enumerate(shown) if s != lines[r].rstrip()][:3])
    expect_text(screen, label + ": top of the header frame", 1, 1, "╔" + "═" * 77 + "╗", (15, 1))
    expect_text(screen, label + ": the title", 3, 27, "Q X      V O R N      v 1.0", (14, 1))
    expect_text(screen, label + ": the frame beside the title", 3, 79, "║", (15, 1))
    expect_text(screen, label + ": the rule", 5, 6, "─" * 70, (0, 1))
    expect_text(screen, label + ": the summary", 6, 7, "Total downloads logged:  282", (7, 1))
    expect_text(screen, label + ": top of the table", 9, 1, "┌" + "─" * 77 + "┐", (1, 0))
    expect_text(screen, label + ": the first area", 10, 4, "Games                     53", (7, 0))
    expect_text(screen, label + ": the column rule", 10, 40, "│", (1, 0))


def main():
    with tempfile.TemporaryDirectory() as board:
        write_bulletins(board)
        command = "'%s' --show ranked.bbs; printf END" % BINARY

        raw = record(command, board)
        screen = replay(raw)
        check_ranked_in_colour(screen, "16 colours, UTF-8")
        check("a line end in the terminal's colours: column 80 of the header untouched",
              colours_named(screen, 1, 80) == ("default", "default"))
        end = screen.text(17).index("END") + 1
        check("the colours reset at the end", colours_named(screen, 17, end) == ("default", "default"),
              "END in %s on %s" % colours_named(screen, 17, end))
        check("nothing on the alternate screen", b"\x1b[?1049h" not in raw)

        with open(os.path.join(board, "cls.bbs"), "wb") as f:
            f.write(b"junk\r\n@CLS@@1F@after\r\n")
        screen = replay(record("printf 'before\\r\\n'; '%s' --show cls.bbs" % BINARY, board))
        expect_text(screen, "@CLS@: what follows it at the top", 1, 1, "after", (15, 1))
        check("@CLS@: what came before is gone",
              not any("before" in screen.text(r) or "junk" in screen.text(r) for r in range(1, 26)))

        # Eight colours, no UTF-8: bright as bold, frames (double ones too) in line drawing.
        raw = record(command, board, term="screen", lang="C")
        check("LANG=C: no UTF-8 byte is sent", all(b < 128 for b in raw))
        screen = replay(raw, charset_other=True)
        expect_text(screen, "LANG=C: the header frame in single lines", 1, 1, "┌" + "─" * 77 + "┐",
                    (15, 1))
        expect_text(screen, "LANG=C: the title", 3, 27, "Q X      V O R N      v 1.0", (14, 1))
        expect_text(screen, "LANG=C: the first area", 10, 4, "Games", (7, 0))

        raw = record(command, board, env={"NO_COLOR": "1"})
        check("NO_COLOR: no colour is sent", not sends_colour(raw))
        screen = replay(raw)
        shown = [screen.text(row).rstrip() for row in range(1, 17)]
        check("NO_COLOR: the same characters", shown == [l.rstrip() for l in golden_lines()])
        raw = record(command, board, env={"NO_COLOR": ""})
        check("NO_COLOR empty: colours as without it", sends_colour(raw))
    finish()


main()
