#!/usr/bin/env bash
# Every way a run can end in the error trap: exit status, the trap's lines and the message line
# after them, what is left on disk.
source "$(dirname "$0")/lib.sh"
fresh_board bare
rm "$BOARD/qxvorn.cfg"
run_board
check "missing qxvorn.cfg exits 53" status_is 53
check "missing qxvorn.cfg prints the missing-file line, then names qxvorn.cfg" \
  stderr_is "$(trap_lines 53 "qxvorn.cfg: No such file or directory")"$'\n'
check "missing qxvorn.cfg writes nothing to stdout" stdout_empty
check "missing qxvorn.cfg creates no report" test ! -e "$BOARD/areas.bbs"

fresh_board bare
config_with gone.log areas.bbs ranked.bbs
run_board
check "missing log exits 53" status_is 53
check "missing log prints the missing-file line, then names the log" \
  stderr_is "$(trap_lines 53 "gone.log: No such file or directory")"$'\n'
check "missing log creates no report" test ! -e "$BOARD/areas.bbs"

fresh_board bare
printf 'downloads.log\r\nareas.bbs\r\nranked.bbs\r\n' >"$BOARD/qxvorn.cfg"
run_board
check "three-line configuration exits 62" status_is 62
check "three-line configuration prints error 62 and says why" \
  stderr_is "$(trap_lines 62 "qxvorn.cfg: fewer than 4 lines")"$'\n'

fresh_board bare
printf 'x\r\n' >"$BOARD/short.log"
config_with short.log areas.bbs ranked.bbs
run_board
check "one-line log exits 62" status_is 62
SHORT_LOG="short.log: fewer than 3 lines: the log's two heading lines and at least one more"
check "one-line log says why" stderr_is "$(trap_lines 62 "$SHORT_LOG")"$'\n'
check "one-line log creates no report" test ! -e "$BOARD/areas.bbs"
# The two heading lines of a new log, saved with line feeds alone: the reason says how lines end.
printf 'Download log\n------------\n' >"$BOARD/short.log"
run_board
check "two-line log with line feeds exits 62" status_is 62
check "two-line log with line feeds names the line feed" stderr_is \
  "$(trap_lines 62 "$SHORT_LOG; lines end in CR LF, a line feed alone does not end a line")"$'\n'

fresh_board bare
config_with downloads.log areas.bbs ""
run_board
check "empty ranked path exits 52" status_is 52
check "empty ranked path names its line of qxvorn.cfg" \
  stderr_is "$(trap_lines 52 "qxvorn.cfg:3: empty path")"$'\n'
check "empty ranked path leaves no first report either" folder_holds "$BOARD" downloads.log qxvorn.cfg

fresh_board bare
config_with downloads.log areas.bbs missing/ranked.bbs
run_board
check "ranked report in a missing folder exits 76" status_is 76
check "ranked report failure prints error 76 and names the path" \
  stderr_is "$(trap_lines 76 "missing/ranked.bbs: No such file or directory")"$'\n'
check "ranked report failure leaves no first report either" folder_holds "$BOARD" downloads.log qxvorn.cfg

fresh_board bare
mkdir "$BOARD/areas.bbs"
printf 'old ranked\r\n' >"$BOARD/ranked.bbs"
run_board
check "first report path a directory exits 75" status_is 75
check "first report path a directory says so" stderr_is "$(trap_lines 75 "areas.bbs: Is a directory")"$'\n'
check "first report failure leaves the ranked report as it was" \
  diff <(printf 'old ranked\r\n') "$BOARD/ranked.bbs"

fresh_board bare
config_with downloads.log downloads.log ranked.bbs
run_board
check "a report over the log is refused with 75" status_is 75
check "a report over the log says why" \
  stderr_is "$(trap_lines 75 "downloads.log: is the log, which a bulletin never replaces")"$'\n'
check "the log survives" same_file "$BOARD/downloads.log" "$GOLDEN/downloads.log"

fresh_board bare
config_with downloads.log areas.bbs qxvorn.cfg
cp "$BOARD/qxvorn.cfg" "$BOARD/cfg.before"
run_board
check "a report over qxvorn.cfg is refused with 75" status_is 75
check "a report over qxvorn.cfg says why" \
  stderr_is "$(trap_lines 75 "qxvorn.cfg: is qxvorn.cfg, which a bulletin never replaces")"$'\n'
check "qxvorn.cfg survives" same_file "$BOARD/qxvorn.cfg" "$BOARD/cfg.before"

fresh_board bare
# A marker followed by a type mark that does not fit: error 13 during the scan.
printf 'a\r\nb\r\nc (AREA %%)\r\nd\r\n' >"$BOARD/bad.log"
config_with bad.log areas.bbs ranked.bbs
run_board
check "type mismatch in the log exits 13" status_is 13
check "type mismatch prints error 13 and names the log" \
  stderr_is "$(trap_lines 13 'bad.log:3: area number "%)" has a type mark that does not fit it')"$'\n'
fresh_board bare
# An area number out of range, deep in a log of records: error 6 with its line.
{ for k in $(seq 1 1206); do printf 'file%d (AREA %d)\r\n' "$k" $((k % 5 + 1)); done
  printf 'big (AREA 1E9)\r\n'; printf 'after (AREA %%)\r\nlast\r\n'; } >"$BOARD/bad.log"
config_with bad.log areas.bbs ranked.bbs
run_board
check "an area number out of range exits 6" status_is 6
check "an area number out of range names its line and its text" \
  stderr_is "$(trap_lines 6 'bad.log:1207: area number "1E9" out of range')"$'\n'
fresh_board bare
rm "$BOARD/qxvorn.cfg"
# Standard error a pipe whose reader has already gone: the status still tells the error.
run_board python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
sys.exit(subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=write_end).returncode)'
check "trap lines into a closed pipe still exit 53" status_is 53
finish
