#!/usr/bin/env bash
# SIGINT, SIGTERM, SIGHUP and SIGQUIT in every phase of a run on a real terminal (tmux, 80 by 25):
# the reading of qxvorn.cfg, the welcome pause, the line count and the scan of a 4 MB log, the
# writing of each bulletin and the commit of the pair. Short phases are caught by stopping
# the program at a known read, write or close (stop_at.c), queueing the signal while it stands,
# and letting it go on. Each case: exit status 128 + the signal, the terminal given back (shell's
# lines, no alternate screen, cursor shown, colours reset, nothing printed), the inputs unchanged,
# both bulletins as before (a stop before the commit) or both complete (a stop during it, which
# the commit finishes first), and no new file left beside them.
source "$(dirname "$0")/lib.sh"

SHIM=$(stop_helper)

# The board: 6000 areas, so that a bulletin takes more than one write block, and a 4 MB log.
python3 - "$BOARD" <<'EOF'
import random, sys
random.seed(4)
board = sys.argv[1]
with open(board + "/qxvorn.cfg", "wb") as f:
    f.write(b"big.log\r\nareas.bbs\r\nranked.bbs\r\n")
    f.write(b"".join(b"File area %d\r\n" % k for k in range(1, 6001)))
with open(board + "/big.log", "wb") as f:
    k = 0
    while f.tell() < 4 << 20:
        f.write(b"%d caller%d got file%d.zip (AREA %d) at 12:00\r\n"
                % (k, k % 89, k, random.choice([random.randint(1, 6000), random.randint(1, 9)])))
        k += 1
EOF
cp "$BOARD/qxvorn.cfg" "$BOARD/big.log" "$SAVED/"
# The ranked bulletin's first write comes after the first bulletin's blocks, one write each; a
# bulletin of two blocks is stopped in its first.
expect_bulletins "$BOARD"
FIRST_WRITES=$(( ($(stat -c %s "$SAVED/expected/areas.bbs") + 262143) / 262144 ))
check "a bulletin takes more than one write block" test "$FIRST_WRITES" -ge 2
# start_in_terminal CLOCK STOP-AT: a fresh 80x25 terminal running the program in the board, the
# old bulletins in place (put there once the last case's terminal is gone).
start_in_terminal() {
  close_terminal
  old_bulletins
  program_in_terminal 25 "$2" FAKETIME="$1"
}

terminal_given_back() {
  local want="shell line 1
shell line 2
rc=$1"
  [ "$(pane | sed '/^$/d')" = "$want" ] || { echo "  the pane:"; pane; return 1; }
}
colours_reset() { [ "$($T capture-pane -p -e -t t | sed -n 3p)" = "rc=$1" ] || { $T capture-pane -p -e -t t | sed -n 3p | cat -v; return 1; }; }

# The complete bulletins, with the date and time the program wrote on line 6 of FILE.
model_with_stamp_of() {
  local stamp
  stamp=$(LC_ALL=C sed -n '6s/.*Log processed \([0-9-]*\) at \([0-9:]*\).*/\1 \2/p' "$1")
  # shellcheck disable=SC2086
  expect_bulletins "$BOARD" $stamp
}

# signal_case SIGNAL PHASE
signal_case() {
  local signal=$1 phase=$2 number what stop
  number=$(kill -l "$signal")
  what="$signal during $phase"
  case $phase in
    "the welcome pause") stop="none 0 none" ;;
    "the reading of qxvorn.cfg") stop="read 1 /qxvorn.cfg" ;;
    "the line count") stop="read 2 /big.log" ;;
    "the scan") stop="reread 3 /big.log" ;;
    "the first bulletin") stop="write 1 /(new)" ;;
    "the commit of the pair") stop="rename 1 /areas.bbs" ;;
    "the ranked bulletin") stop="write $((FIRST_WRITES + 1)) /(new)" ;;
  esac
  if [ "$phase" = "the welcome pause" ]; then
    start_in_terminal "+0" "$stop"
    check "$what: the welcome screen is up" wait_for "Welcome to QX VORN Analyzer"
    kill -s "$signal" "$(cat "$SAVED/pid")"
  else
    start_in_terminal "+0 x10" "$stop"
    local stopped=0
    wait_stopped "$SAVED/mark" && stopped=1
    check "$what: the program stopped there" test "$stopped" -eq 1
    if [ "$stopped" -eq 1 ]; then
      case $phase in
        "the line count") check "$what: the panel says Gathering data" wait_for "Gathering data" ;;
        "the scan") check "$what: the panel says Progress" wait_for "Progress" ;;
      esac
      kill -s "$signal" "$STOPPED_PID"
      kill -CONT "$STOPPED_PID"
    fi
  fi
  check "$what: the program ended" wait_for '^rc='
  check "$what: exits 128 + $number" terminal_given_back $((128 + number))
  check "$what: colours reset" colours_reset $((128 + number))
  check "$what: alternate screen off, cursor shown" flags_are "0 1"
  check "$what: log and qxvorn.cfg unchanged" inputs_unchanged big.log
  check "$what: nothing else in the board" folder_holds "$BOARD" qxvorn.cfg big.log areas.bbs ranked.bbs
  case $phase in
    "the welcome pause" | "the reading of qxvorn.cfg" | "the line count" | "the scan" | \
    "the first bulletin" | "the ranked bulletin")
      check "$what: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
      check "$what: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED" ;;
    "the commit of the pair")
      # Begun, the commit is finished; the stop ends the run after it. Each bulletin carries
      # the moment it was written, which the sped-up clock may move between the two.
      model_with_stamp_of "$BOARD/areas.bbs"
      check "$what: first bulletin complete" same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs"
      model_with_stamp_of "$BOARD/ranked.bbs"
      check "$what: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs" ;;
  esac
}

for phase in "the reading of qxvorn.cfg" "the welcome pause" "the line count" "the scan" "the first bulletin" \
             "the ranked bulletin" "the commit of the pair"; do
  for signal in INT TERM HUP QUIT; do
    signal_case "$signal" "$phase"
  done
done

# A signal the program was started with ignored (nohup, a background job of a script) stays
# ignored: it arrives during the scan (off a terminal one read with the line count), and the run
# goes on to complete bulletins.
close_terminal
expect_bulletins "$BOARD"
for signal in INT TERM HUP QUIT; do
  what="$signal ignored by the caller"
  rm -f "$SAVED/mark" "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
  PRELOAD=$SHIM
  RUN_ENV=(QX_STOP_AT="read 3 /big.log" QX_STOP_MARK="$SAVED/mark")
  run_board sh -c "trap '' $signal; exec \"\$@\"" sh &
  runner=$!
  PRELOAD=""
  RUN_ENV=()
  stopped=0
  wait_stopped "$SAVED/mark" && stopped=1
  check "$what: the program stopped in the scan" test "$stopped" -eq 1
  if [ "$stopped" -eq 1 ]; then
    kill -s "$signal" "$STOPPED_PID"
    kill -CONT "$STOPPED_PID"
  fi
  wait "$runner"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
  check "$what: the run completes" status_is 0
  check "$what: nothing on stderr" stderr_empty
  check "$what: first bulletin complete" same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs"
  check "$what: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs"
done
finish
