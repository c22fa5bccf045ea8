#!/usr/bin/env bash
# `qxvorn --check` against a table of boards: each finding on standard output and the summary
# line, the exit status (0 clean, 1 warnings, else the run's error number with the run's message
# line alone on standard error), nothing written in the board, no lock taken; and the message
# line of a run, with -C, naming a relative path from where the command was typed.
source "$(dirname "$0")/lib.sh"

CFG_HEAD=$'downloads.log\r\nareas.bbs\r\nranked.bbs\r\n'
CLEAN_LOG=$'first\r\nsecond\r\nfile1.zip (AREA 1)\r\nfile2.zip (AREA 2)\r\n'
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 4 lines, 2 downloads"
LF_HINT="lines end in CR LF, a line feed alone does not end a line"
BOM_FINDING="qxvorn.cfg:1: warning: starts with a UTF-8 byte order mark, which becomes part of the log's path; save the file without one (sed -i '1s/^\\xEF\\xBB\\xBF//' qxvorn.cfg takes it off; unix2dos keeps it)"
UNCONFIGURED="they count in the total, so the shares add up to less than 100"

# board CFG LOG: a board of these two files (with printf's %b escapes) and nothing else.
board() {
  empty_board
  printf '%b' "$1" >"$BOARD/qxvorn.cfg"
  printf '%b' "$2" >"$BOARD/downloads.log"
  chmod 644 "$BOARD/qxvorn.cfg" "$BOARD/downloads.log"
  keep_inputs
}
# Every file of the board with its bytes, size, mode and times: nothing written, nothing touched.
board_state() {
  (cd "$BOARD" && find . -printf '%p %s %m %T@ %C@\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}
checked() {
  local before
  before=$(board_state)
  RUN_ARGS=(--check "$@")
  RUN_ENV=(LC_ALL=C.UTF-8)
  "${RUN:-run_board}"
  RUN_ARGS=()
  RUN_ENV=()
  [ "$(board_state)" = "$before" ] || CHANGED=1
}
# check_board WHAT STATUS FINDINGS... : --check on the board exits STATUS, prints the findings
# and the summary line (or, for an error, the findings alone and the message line MESSAGE, which
# must be the run's own), and writes nothing.
check_board() {
  local what=$1 status=$2 expected="" line
  shift 2
  for line in "$@"; do expected+="$line"$'\n'; done
  CHANGED=0
  checked
  check "$what: exits $status" status_is "$status"
  check "$what: nothing written in the board" test "$CHANGED" = 0
  if [ "$status" -le 1 ]; then
    check "$what: the findings and the summary" stdout_is "$expected$SUMMARY"$'\n'
    check "$what: nothing on stderr" stderr_empty
  else
    check "$what: the findings before the error" stdout_is "$expected"
    local message
    message=$(cat "$SAVED/stderr")
    check "$what: the message line alone" test "$(wc -l <"$SAVED/stderr")" -eq 1
    # The same error as a run: its status and its message line after the trap's lines.
    RUN_ENV=(LC_ALL=C.UTF-8)
    "${RUN:-run_board}"
    RUN_ENV=()
    check "$what: a run ends with $status too" status_is "$status"
    check "$what: a run's message line is the same" test "$(tail -n 1 "$SAVED/stderr")" = "$message"
    check "$what: the run's trap lines before it" stderr_is "$(trap_lines "$status" "${message#qxvorn: }")"$'\n'
  fi
}

board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a clean board" 0

# ---- qxvorn.cfg ----
board "${CFG_HEAD}Games\r\nUtilities\nEmulators\n" "$CLEAN_LOG"
check_board "a line feed alone" 1 \
  "qxvorn.cfg:5: warning: a line feed alone inside the name of area 2 \"Utilities\\x0aEmulators\\x0a\"; $LF_HINT"
board "downloads.log\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a line feed alone in a path" 64 \
  "qxvorn.cfg:1: warning: a line feed alone inside the log's path \"downloads.log\\x0aareas.bbs\"; $LF_HINT"
board "\xef\xbb\xbf${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a byte order mark" 53 \
  "$BOM_FINDING"
check "a byte order mark: escaped in the message line" \
  grep -qF 'qxvorn: \xef\xbb\xbfdownloads.log: No such file or directory' "$SAVED/stderr"
# Typed in an editor: line feeds alone, so a run reads one line and ends with 62. First the
# finding that names the fix, then every other finding, the lines numbered as the editor does.
board "downloads.log\nareas.bbs\nranked.bbs\nGames\n\nA name of thirty bytes, or so\n" "$CLEAN_LOG"
LF_FILE="qxvorn.cfg: warning: its lines end in line feeds alone, as an editor saves them, so a run reads it as one line; unix2dos qxvorn.cfg gives them CR LF (unix2dos comes in the dos2unix package); the lines below are numbered as an editor numbers them"
check_board "line feeds alone throughout, a long name and an empty line" 62 "$LF_FILE" \
  "qxvorn.cfg:5: warning: an empty line takes no area number: the next name, on line 6, is area 2" \
  "qxvorn.cfg:6: warning: the name of area 2 is 29 bytes; the bulletins show its first 24: \"A name of thirty bytes, \""
board "\xef\xbb\xbfdownloads.log\nareas.bbs\nranked.bbs\t\nB\xc3\xbcro\nUtilities" "$CLEAN_LOG"
check_board "line feeds alone, a byte order mark, a tab, UTF-8, the last line unended" 62 "$LF_FILE" \
  "$BOM_FINDING" \
  "qxvorn.cfg:3: warning: the path of the ranked bulletin \"ranked.bbs\\x09\" ends in a tab, which an editor does not show; a run refuses a path with a control character (64)" \
  "qxvorn.cfg:4: warning: area 1 \"Büro\" is written in UTF-8; area names are code page 437 (iconv -f UTF-8 -t CP437 converts the file)"
# A control byte in a path: told with its line before the run's 64.
board "downloads.log\r\nareas\x01.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a control byte in a path" 64 \
  "qxvorn.cfg:2: warning: the path of the bulletin in configuration order \"areas\\x01.bbs\" holds the control byte 1; a run refuses a path with a control character (64)"
board "downloads.log\t\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a path that ends in a tab" 64 \
  "qxvorn.cfg:1: warning: the log's path \"downloads.log\\x09\" ends in a tab, which an editor does not show; a run refuses a path with a control character (64)"
board "${CFG_HEAD}B\xc3\xbcro\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a UTF-8 name" 1 \
  "qxvorn.cfg:4: warning: area 1 \"Büro\" is written in UTF-8; area names are code page 437 (iconv -f UTF-8 -t CP437 converts the file)"
board "${CFG_HEAD}B\x81ro\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "a code page 437 name is no finding" 0
board "${CFG_HEAD}B\xe0\x80\x80ro\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "code page 437 bytes shaped like an overlong UTF-8 sequence are no finding" 0
board "${CFG_HEAD}Games\r\n\r\n\r\nUtilities\r\n\r\n" "$CLEAN_LOG"
check_board "empty lines among the areas" 1 \
  "qxvorn.cfg:5: warning: an empty line takes no area number: the next name, on line 7, is area 2" \
  "qxvorn.cfg:8: warning: an empty line after the last area takes no area number"
board "${CFG_HEAD}Games\r\nA name of thirty bytes, or so\r\n" "$CLEAN_LOG"
check_board "a name cut to 24 bytes" 1 \
  "qxvorn.cfg:5: warning: the name of area 2 is 29 bytes; the bulletins show its first 24: \"A name of thirty bytes, \""
board "downloads.log\r\nboth.bbs\r\n./both.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
printf 'old\r\n' >"$BOARD/both.bbs"
check_board "lines 2 and 3 naming the same file" 1 \
  "qxvorn.cfg:3: warning: names the same file as line 2, \"both.bbs\": it ends up holding the ranked bulletin alone"
board "downloads.log\r\nsame.bbs\r\nsame.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "lines 2 and 3 naming the same new file" 1 \
  "qxvorn.cfg:3: warning: names the same file as line 2, \"same.bbs\": it ends up holding the ranked bulletin alone"
board "downloads.log\r\nsame.bbs\r\n./same.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "lines 2 and 3 naming the same new file in two ways" 1 \
  "qxvorn.cfg:3: warning: names the same file as line 2, \"same.bbs\": it ends up holding the ranked bulletin alone"

# ---- The bulletins: what their opens would meet, found without writing ----
board "downloads.log\r\nno/such/areas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "the first bulletin's folder missing" 76
board "downloads.log\r\nareas.bbs\r\ndownloads.log\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "the ranked bulletin is the log" 75
board "downloads.log\r\nareas.bbs\r\n\r\nGames\r\nUtilities\r\n" "$CLEAN_LOG"
check_board "an empty bulletin path" 52
board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
mkfifo "$BOARD/ranked.bbs"
check_board "a FIFO for a bulletin" 68
board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
printf 'old\r\n' >"$BOARD/areas.bbs"
chmod 444 "$BOARD/areas.bbs"
RUN=run_as_nobody check_board "a read-only bulletin, as nobody" 75
chmod 644 "$BOARD/areas.bbs"
mkdir "$BOARD/closed"
chmod 555 "$BOARD/closed"
printf "downloads.log\r\nclosed/areas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n" >"$BOARD/qxvorn.cfg"
keep_inputs
RUN=run_as_nobody check_board "a folder that refuses the new bulletin, as nobody" 75
printf "downloads.log\r\nclosed/areas.bbs\r\nclosed/ranked.bbs\r\nGames\r\nUtilities\r\n" >"$BOARD/qxvorn.cfg"
keep_inputs
for name in areas ranked; do
  printf 'old\r\n' >"$BOARD/closed/$name.bbs"
  chmod 666 "$BOARD/closed/$name.bbs"
done
RUN=run_as_nobody check_board "a bulletin written in place where its folder refuses new files" 0
rm -rf "$BOARD/closed"

# ---- The log ----
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\r\nfile1.zip (AREA 1)\r\n\032file2.zip (AREA 2)\r\n'
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 3 lines, 1 download" check_board "a byte 26 half-way" 1 \
  "downloads.log:4: warning: a byte 26 ends the data here: 20 bytes after it are not read"
board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG\032"
check_board "a byte 26 at the very end is no finding" 0
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\nthird\r\nfile1.zip (AREA 1)\nfile2.zip (AREA 2)\r\n'
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 3 lines, 2 downloads" check_board "line feeds alone" 1 \
  "downloads.log:2: warning: 2 line feeds alone, the first in this line; $LF_HINT"
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\r\nfile1.zip (AR\0EA 1)\r\nfile2.zip (AREA 2)\0\r\n'
check_board "NUL bytes" 1 \
  "downloads.log:3: warning: 2 NUL bytes, the first in this line; a NUL is dropped from its line"
board "${CFG_HEAD}Games\r\nUtilities\r\n" "${CLEAN_LOG}(AREA 0) (AREA 7) (AREA 7) (AREA 600) (AREA -1)\r\n"
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 5 lines, 7 downloads, 5 of them for areas not configured" \
  check_board "markers for areas not configured" 1 \
  "downloads.log: warning: 5 markers for areas not configured (0, 7; 2 for numbers below 0 or above 500); $UNCONFIGURED"
# Runs of unconfigured numbers are told as ranges: 3-500 and not 498 numbers.
board "${CFG_HEAD}Games\r\nUtilities\r\n" "${CLEAN_LOG}$(for n in 0 $(seq 3 500); do printf '(AREA %d) ' "$n"; done)\r\n"
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 5 lines, 501 downloads, 499 of them for areas not configured" \
  check_board "runs of unconfigured numbers as ranges" 1 \
  "downloads.log: warning: 499 markers for areas not configured (0, 3-500); $UNCONFIGURED"
board "${CFG_HEAD}Games\r\nUtilities\r\n" "${CLEAN_LOG}(AREA 4) (AREA 5) (AREA 7) (AREA 9) (AREA 10) (AREA 11)\r\n"
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 5 lines, 8 downloads, 6 of them for areas not configured" \
  check_board "two numbers in a row are a range too" 1 \
  "downloads.log: warning: 6 markers for areas not configured (4-5, 7, 9-11); $UNCONFIGURED"
# Counts wider than the bulletins' column: told, the format kept. 999 fits; 1,000 touches the
# share; 100,000 runs past the frame.
wide_log() {  # wide_log COUNT...: the log of the areas 1, 2, ... with these counts
  printf 'first\r\nsecond\r\n'
  local area=0 count
  for count; do
    area=$((area + 1))
    awk -v count="$count" -v area="$area" 'BEGIN { for (k = 0; k < count; k++) printf "file (AREA %d)\r\n", area }'
  done
}
board "${CFG_HEAD}Games\r\nUtilities\r\nDoors\r\nText files\r\n" ""
wide_log 999 1000 100000 1000 >"$BOARD/downloads.log"
keep_inputs
SUMMARY="qxvorn.cfg: 4 areas; downloads.log: 103,001 lines, 102,999 downloads" \
  check_board "counts wider than the bulletins' column" 1 \
  "downloads.log: warning: 2 areas with 1,000 to 99,999 downloads (2, 4): wider than the bulletins' count column, the count touches its share, as in \"1000(5%)\"" \
  "downloads.log: warning: 1 area with 100,000 downloads or more (3): wider than the bulletins' column, the row runs past the frame"
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\r\nno download\r\n'
SUMMARY="qxvorn.cfg: 2 areas; downloads.log: 3 lines, 0 downloads" check_board "no markers" 1 \
  "downloads.log: warning: no \"(AREA \" markers: every area gets a share of 0"
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\r\nfile (AREA 1E9)\r\n'
check_board "a number out of range" 6
board "${CFG_HEAD}Games\r\nUtilities\r\n" 'first\r\nsecond\r\n'
check_board "a log of two lines" 62
rm "$BOARD/downloads.log"
check_board "no log" 53
python3 -c 'import sys; sys.stdout.buffer.write(b"first\nsecond\n" + b"x" * 40000 + b"\n")' >"$BOARD/downloads.log"
keep_inputs
check_board "a log with line feeds alone, too long a line" 5
check "a log with line feeds alone: the hint in the message line" stderr_is \
  "$(trap_lines 5 "downloads.log:1: longer than 32766 bytes; $LF_HINT")"$'\n'

# ---- No lock: --check beside a run that holds the board's lock (on the board's folder) ----
board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
exec {lock}<"$BOARD"
flock -n "$lock"
check_board "a board whose lock another run holds" 0
exec {lock}<&-

# ---- The bulletins are checked without being opened for writing: a watcher sees nothing ----
board "${CFG_HEAD}Games\r\nUtilities\r\n" "$CLEAN_LOG"
old_bulletins
RUN_ARGS=(--check)
run_board python3 "$E2E/written_files.py" "$SAVED/written" "$BOARD/areas.bbs" "$BOARD/ranked.bbs" --
RUN_ARGS=()
check "existing bulletins: exits 0" status_is 0
check "existing bulletins: the summary" stdout_is "$SUMMARY"$'\n'
check "existing bulletins: neither opened for writing nor changed" \
  diff /dev/null "$SAVED/written"
# The watcher is not blind: an open for writing and its close are seen (sh leaves unused the
# program and its arguments that run_board puts after the command).
run_board python3 "$E2E/written_files.py" "$SAVED/written" "$BOARD/areas.bbs" "$BOARD/ranked.bbs" \
  -- sh -c ': >>"$0"' "$BOARD/areas.bbs"
check "the watcher sees an open for writing" grep -q "areas.bbs closed after writing" "$SAVED/written"

# ---- -C: the findings and the messages name the board's files from where it was typed ----
board "${CFG_HEAD}Games\r\nUtilities\r\n" "${CLEAN_LOG}(AREA 9)\r\n"
RUN_FROM=$(dirname "$BOARD")
name=$(basename "$BOARD")
checked -C "$name"
check "-C: the findings and the summary name the board's files" stdout_is \
  "$name/downloads.log: warning: 1 marker for areas not configured (9); $UNCONFIGURED
$name/qxvorn.cfg: 2 areas; $name/downloads.log: 5 lines, 3 downloads, 1 of them for areas not configured
"
rm "$BOARD/qxvorn.cfg"
RUN_ARGS=(-C "$name")
run_board
check "-C, no qxvorn.cfg: a run names it from where it was typed" \
  stderr_is "$(trap_lines 53 "$name/qxvorn.cfg: No such file or directory")"$'\n'
RUN_ARGS=(-C "$BOARD")
run_board
check "-C DIR, no qxvorn.cfg: named under DIR" \
  stderr_is "$(trap_lines 53 "$BOARD/qxvorn.cfg: No such file or directory")"$'\n'
checked -C "$BOARD"
check "--check -C DIR, no qxvorn.cfg: 53" status_is 53
check "--check -C DIR, no qxvorn.cfg: the message line alone" \
  stderr_is "qxvorn: $BOARD/qxvorn.cfg: No such file or directory"$'\n'
RUN_FROM=""

# --check and --show together are refused.
RUN_ARGS=(--check --show ranked.bbs)
run_board
RUN_ARGS=()
check "--check --show: exits 2" status_is 2
finish
