#!/usr/bin/env bash
# A window resized during a run on a real terminal (tmux): the page is drawn again for each new
# size (centred in a larger window), and the shell's screen comes back exactly as after a run
# without a resize, whether the window changed during the welcome pause, the count or the scan,
# once or several times; a change during the count is drawn at the next block of the log.
#
# The pause is held open by a clock that stands still (libfaketime reading its setting from a
# file, the waits left on the real clock) and let go by writing a later moment into that file;
# the scan is held by stopping the program at a read of the log (stop_at.c). Nothing waits for
# time to pass.
source "$(dirname "$0")/lib.sh"

CLOCK=$SAVED/clock
STANDING="2026-12-09 14:05:07"
RUNNING="@2026-12-09 14:05:30 x10"

# A log of 1 MB, so that the scan reads it in several blocks.
printf 'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n' >"$BOARD/qxvorn.cfg"
python3 - "$BOARD/downloads.log" <<'EOF'
import sys
with open(sys.argv[1], "wb") as f:
    k = 0
    while f.tell() < 1 << 20:
        f.write(b"%d caller got file%d.zip (AREA %d) at 12:00\r\n" % (k, k, k % 2 + 1))
        k += 1
EOF

# start_in_terminal CLOCK STOP-AT: a fresh 80x24 terminal running the program in the board, its
# clock read from the file CLOCK holds.
start_in_terminal() {
  printf '%s\n' "$1" >"$CLOCK"
  program_in_terminal 24 "$2" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1
}
resize() { $T resize-window -t t -x "$1" -y "$2"; }
# What the shell's screen holds: its lines without the empty ones, and the cursor.
shell_screen() { pane | sed '/^$/d'; $T display -p -t t 'cursor at #{cursor_x},#{cursor_y}'; }
# title_at ROW COLUMN: waits for the welcome title to stand there.
title_at() { wait_for "^$(printf '%*s' $(($2 - 1)) '')Welcome to QX VORN Analyzer$" && pane | sed -n "$1p" | grep -q Welcome; }
same_screen() { diff <(printf '%s\n' "$BASELINE") <(shell_screen) >/dev/null || { echo "  the shell's screen:"; shell_screen; return 1; }; }

# The run without a resize that the others must match.
start_in_terminal "$RUNNING" ""
wait_for '^rc='
BASELINE=$(shell_screen)
check "the run without a resize exits 0" test "$(pane | sed -n 3p)" = "rc=0"
check "the run without a resize gives the shell's lines back" \
  test "$(pane | sed '/^$/d' | head -2 | tr '\n' ' ')" = "shell line 1 shell line 2 "

# The welcome pause, through three sizes.
start_in_terminal "$STANDING" ""
check "80x24: the title at row 5, column 26" title_at 5 26
resize 100 30
check "100x30: the page drawn again, centred: the title at row 7, column 36" title_at 7 36
check "100x30: the version at row 8, column 48" test "$(pane | sed -n 8p)" = "$(printf '%47s' '')v1.0"
resize 132 43
check "132x43: the title at row 14, column 52" title_at 14 52
check "132x43: the alternate screen on, the cursor hidden" flags_are "1 0"
resize 90 26
check "90x26: the title at row 5, column 31 (one row to spare is no offset)" title_at 5 31
printf '%s\n' "$RUNNING" >"$CLOCK"
wait_for '^rc='
check "resized in the pause: the shell's screen as without a resize" same_screen
check "resized in the pause: alternate screen off, cursor shown" flags_are "0 1"

# The scan, held at the log's second block of its second pass, resized twice while it stands.
start_in_terminal "$RUNNING" "reread 2 downloads.log"
if check "the program stops in the scan" wait_stopped "$SAVED/mark"; then
  resize 100 30
  resize 132 43
  kill -CONT "$STOPPED_PID"
fi
wait_for '^rc='
check "resized in the scan: the shell's screen as without a resize" same_screen
check "resized in the scan: alternate screen off, cursor shown" flags_are "0 1"
check "resized in the scan: the bulletins written" test -s "$BOARD/ranked.bbs"

# The count, before the panel's first step: held before the log's second read, resized, let go
# for one block and held again before the third read. The panel is drawn for the new size by
# then, centred ("Gathering data" at row 8, column 33 of the page), long before the count ends.
gathering_at() { pane | sed -n "$1p" | grep -q "^.\{$(($2 - 1))\}Gathering data" || { echo "  row $1: $(pane | sed -n "$1p")"; return 1; }; }
printf '%s\n' "$RUNNING" >"$CLOCK"
program_in_terminal 24 "read 2 downloads.log" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 QX_STOP_AGAIN=1
if check "the program stops in the count" wait_stopped "$SAVED/mark"; then
  check "80x24: the panel at the top left" gathering_at 8 33
  resize 100 30
  rm "$SAVED/mark"
  kill -CONT "$STOPPED_PID"
  if check "the program stops again after one block of the count" wait_stopped "$SAVED/mark"; then
    check "resized in the count: the panel drawn again within the count, centred" gathering_at 10 43
  fi
  kill -CONT "$STOPPED_PID"
fi
wait_for '^rc='
check "resized in the count: the shell's screen as without a resize" same_screen
finish
