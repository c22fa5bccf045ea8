#!/usr/bin/env bash
# The program on a real terminal (tmux, 80 by 25): the welcome screen on the alternate screen
# with the cursor hidden, and the shell's screen given back after a complete run, a stop by
# Ctrl-C and a failure, whose message line follows the trap's line in the terminal's own colours.
source "$(dirname "$0")/lib.sh"

# The pane's shell names the program and the faked clock's library by the variables QX and
# LIBFAKETIME, so that each command typed fits on one line of the pane wherever the build is.
T="tmux -L qxconsole$$ -f /dev/null"
$T new-session -d -s t -x 80 -y 25 \
  "env -i PATH=$PATH LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' ASAN_OPTIONS='$ASAN_OPTIONS' \
     QX='$QX_BINARY' LIBFAKETIME='$LIBFAKETIME' bash --norc -i"
# Typed before the program: its clock, preloaded into it alone, runs ten times as fast.
FAST_CLOCK="FAKETIME='+0 x10' LD_PRELOAD=\$LIBFAKETIME"

line() { pane | sed -n "$1p"; }
line_is() { [ "$(line "$1")" = "$2" ] || { echo "  line $1: '$(line "$1")'"; return 1; }; }
line_matches() { line "$1" | grep -q -- "$2" || { echo "  line $1: '$(line "$1")'"; return 1; }; }
coloured_line() { $T capture-pane -p -e -t t | sed -n "$1p" | grep -qF -- "$2"; }
# plain_line N TEXT: line N holds TEXT in the terminal's default colours (captured alone, a line in
# any other colours or attributes starts with the sequence that sets them).
plain_line() {
  local captured
  captured=$($T capture-pane -p -e -S $(($1 - 1)) -E $(($1 - 1)) -t t)
  [ "$captured" = "$2" ] || { echo "  line $1: '$(printf '%s' "$captured" | cat -v)'"; return 1; }
}
start() {  # start COMMAND: a fresh shell screen with one line, then the command
  $T send-keys -t t "cd '$BOARD'; clear; echo shell line" Enter
  wait_for '^shell line'
  $T send-keys -t t "$1; echo rc=\$?" Enter
}

printf 'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n' >"$BOARD/qxvorn.cfg"
for i in $(seq 1 120); do printf 'file%d.zip (AREA %d)\r\n' "$i" $((i % 2 + 1)); done \
  >"$BOARD/downloads.log"

RULE=$(printf '%.0s─' $(seq 45))
NOTICE_ROW='^                 [^ ].\{43\}[^ ]$'

start '"$QX"'
wait_for 'Welcome to QX VORN Analyzer'
check "welcome title at row 5, column 26" line_is 5 "$(printf '%25s' '')Welcome to QX VORN Analyzer"
check "version at row 6, column 38" line_is 6 "$(printf '%37s' '')v1.0"
check "rule at row 20, columns 18 to 62" line_is 20 "$(printf '%17s' '')$RULE"
check "notice at row 21, columns 18 to 62" line_matches 21 "$NOTICE_ROW"
check "nothing else on the welcome screen" test "$(pane | grep -c .)" -eq 4
check "alternate screen on, cursor hidden during the pause" flags_are "1 0"
wait_for '^rc='
check "complete run exits 0" line_is 3 "rc=0"
check "the shell's lines are back" line_is 1 "shell line"
check "the command line is back" line_is 2 '$ "$QX"; echo rc=$?'
check "alternate screen off, cursor shown after the run" flags_are "0 1"
check "the bulletins were written" test -s "$BOARD/ranked.bbs"

start '"$QX"'
wait_for 'Welcome to QX VORN Analyzer'
$T send-keys -t t C-c
wait_for '^rc='
check "Ctrl-C in the pause exits 130" line_is 3 "rc=130"
check "Ctrl-C gives the shell's lines back" line_is 1 "shell line"
check "Ctrl-C leaves the alternate screen and shows the cursor" flags_are "0 1"
check "Ctrl-C leaves nothing on the shell's screen" test "$(pane | grep -c .)" -eq 4

printf 'gone.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\n' >"$BOARD/qxvorn.cfg"
start "$FAST_CLOCK \"\$QX\""
wait_for '^rc='
check "missing log exits 53" line_is 5 "rc=53"
check "the trap's line follows the command" line_is 3 "$MISSING"
check "the trap's line is yellow on blue" coloured_line 3 $'\e[93m\e[44mA file'
check "the message line follows the trap's line in the default colours" \
  plain_line 4 "qxvorn: gone.log: No such file or directory"
check "the bell rang" test "$($T display -p -t t '#{window_bell_flag}')" = 1
check "failure leaves the alternate screen and shows the cursor" flags_are "0 1"

# A terminal without an alternate screen: drawn on the shell's screen, which is cleared after.
printf 'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\n' >"$BOARD/qxvorn.cfg"
start "TERM=linux $FAST_CLOCK \"\$QX\""
wait_for '^rc='
check "without an alternate screen the run exits 0" line_is 1 "rc=0"
check "without an alternate screen the page is cleared" test "$(pane | grep -c .)" -eq 2
check "without an alternate screen the cursor is shown" flags_are "0 1"
finish
