"""The screens as the terminal receives them: a run recorded under `script` and replayed in pyte,
checking the glyphs and PC colours of the welcome screen and of the finished progress panel."""

import tempfile

from pyte_lib import check, expect_text, finish, program, record, replay, write_small_board

NOTICE_END = b"Share and enjoy"


def record_run(board, term, lang):
    return record(program(), board, term, lang)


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
        write_small_board(board)

        raw = record_run(board, "tmux-256color", "C.UTF-8")
        check_welcome(raw, "16 colours, UTF-8")
        check_panel(raw)
        final = replay(raw)
        check("the alternate screen is left at the end", not final.alternate and final.frames)
        check("the cursor is shown at the end", not final.cursor.hidden)
        check("no bell in a complete run", b"\a" not in raw)

        # Eight colours and no UTF-8: bright as bold, the rule as the terminal's line drawing.
        raw = record_run(board, "screen", "C")
        check_welcome(raw, "8 colours, LANG=C")
        check("LANG=C: no UTF-8 byte is sent", all(b < 128 for b in raw), "")
    finish()


main()
