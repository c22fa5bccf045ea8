#!/usr/bin/env bash
# A log or a qxvorn.cfg that cannot be read as a file: unreadable, a FIFO, /dev/zero, a socket, a
# symlink loop, a directory, names the rules refuse, a path over PATH_MAX. None may block (each run
# has a 20 s guard), each ends with its error number, and no bulletin is touched.
source "$(dirname "$0")/lib.sh"

# outcome WHAT STATUS MESSAGE: the trap's ending with its message line, and both old bulletins as
# they were.
outcome() {
  check_failure "$1" "$2" "$3"
  check "$1: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
  check "$1: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
}

# ---- The log (line 1 of qxvorn.cfg) ----
# log_case WHAT STATUS LOG-PATH MESSAGE [SETUP]: SETUP is run in the board folder first.
log_case() {
  fresh_board
  (cd "$BOARD" && eval "${5:-:}")
  config_with "$3" areas.bbs ranked.bbs
  "$RUN"
  outcome "log $1" "$2" "$4"
}
NAME_RULE='a file name may not hold "*", "?" or a control character'
LONG_PATH="$(printf './%.0s' $(seq 2100))downloads.log"
LONG_NAME="$(printf 'd%.0s' $(seq 256)).log"
RUN=run_board
log_case "a FIFO" 68 fifo.log "fifo.log: is a FIFO" 'mkfifo fifo.log'
log_case "/dev/zero" 68 /dev/zero "/dev/zero: is a character device"
log_case "a link to /dev/zero" 68 zero.log "zero.log: is a character device" 'ln -s /dev/zero zero.log'
log_case "/dev/null" 68 /dev/null "/dev/null: is a character device"
log_case "a socket" 68 sock.log "sock.log: is a socket" 'make_socket sock.log'
log_case "a symlink loop" 64 loop.log "loop.log: Too many levels of symbolic links" \
  'ln -s loop2.log loop.log; ln -s loop.log loop2.log'
log_case "a directory" 75 logs "logs: Is a directory" 'mkdir logs'
log_case "a link to a missing file" 53 dangling.log "dangling.log: No such file or directory" \
  'ln -s gone.log dangling.log'
log_case "named with a star" 64 'down*.log' "down*.log: $NAME_RULE" 'cp downloads.log "down*.log"'
log_case "named with a question mark" 64 'download?.log' "download?.log: $NAME_RULE" \
  'cp downloads.log "download?.log"'
log_case "named with a control character" 64 $'down\x02.log' 'down\x02.log: '"$NAME_RULE" \
  $'cp downloads.log "down\x02.log"'
log_case "named with a tab" 64 $'\tdownloads.log' '\x09downloads.log: '"$NAME_RULE"
log_case "named with byte 127" 64 $'down\x7f.log' 'down\x7f.log: '"$NAME_RULE" \
  $'cp downloads.log "down\x7f.log"'
log_case "path over PATH_MAX" 64 "$LONG_PATH" "$LONG_PATH: File name too long"
log_case "name over NAME_MAX" 64 "$LONG_NAME" "$LONG_NAME: File name too long"
log_case "under a file" 76 downloads.log/x.log "downloads.log/x.log: Not a directory"
RUN=run_as_nobody
log_case "unreadable, as nobody" 75 secret.log "secret.log: Permission denied" \
  'cp downloads.log secret.log; chmod 600 secret.log'
log_case "in a folder nobody may not enter" 75 closed/downloads.log \
  "closed/downloads.log: Permission denied" 'mkdir closed; cp downloads.log closed/; chmod 700 closed'
RUN=run_board

# ---- qxvorn.cfg itself: nothing is drawn and nothing written before it is read ----
# cfg_case WHAT STATUS MESSAGE SETUP: SETUP replaces qxvorn.cfg in the board folder.
cfg_case() {
  fresh_board
  rm "$BOARD/qxvorn.cfg"
  (cd "$BOARD" && eval "$4")
  : >"$SAVED/qxvorn.cfg"
  [ -f "$BOARD/qxvorn.cfg" ] && cp "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg"
  "$RUN"
  check "qxvorn.cfg $1: not blocked" not_blocked
  check "qxvorn.cfg $1: exits $2" status_is "$2"
  check "qxvorn.cfg $1: the trap's lines for $2 and the message line" \
    stderr_is "$(trap_lines "$2" "$3")"$'\n'
  check "qxvorn.cfg $1: nothing on stdout" stdout_empty
  check "qxvorn.cfg $1: the log unchanged" same_file "$BOARD/downloads.log" "$SAVED/downloads.log"
  if [ -f "$BOARD/qxvorn.cfg" ]; then
    check "qxvorn.cfg $1: unchanged" same_file "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg"
  fi
  check "qxvorn.cfg $1: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
  check "qxvorn.cfg $1: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
}
SHORT="qxvorn.cfg: fewer than 4 lines"
cfg_case "a FIFO" 68 "qxvorn.cfg: is a FIFO" 'mkfifo qxvorn.cfg'
cfg_case "a link to /dev/zero" 68 "qxvorn.cfg: is a character device" 'ln -s /dev/zero qxvorn.cfg'
cfg_case "a socket" 68 "qxvorn.cfg: is a socket" 'make_socket qxvorn.cfg'
cfg_case "a symlink loop" 64 "qxvorn.cfg: Too many levels of symbolic links" \
  'ln -s loop.cfg qxvorn.cfg; ln -s qxvorn.cfg loop.cfg'
cfg_case "a directory" 75 "qxvorn.cfg: Is a directory" 'mkdir qxvorn.cfg'
cfg_case "a link to a missing file" 53 "qxvorn.cfg: No such file or directory" \
  'ln -s gone.cfg qxvorn.cfg'
cfg_case "empty" 62 "$SHORT" ': >qxvorn.cfg'
cfg_case "all byte 26" 62 "$SHORT" "printf '\\032%.0s' {1..4096} >qxvorn.cfg"
cfg_case "of three CR LF lines" 62 "$SHORT" "printf 'downloads.log\\r\\nareas.bbs\\r\\nranked.bbs\\r\\n' >qxvorn.cfg"
# Saved by an editor that ends lines in a line feed alone: one line, which says why.
cfg_case "with line feeds alone" 62 "$SHORT; lines end in CR LF, a line feed alone does not end a line" \
  "tr -d '\\r' <'$GOLDEN/qxvorn.cfg' >qxvorn.cfg"
cfg_case "with an area line of 40000 bytes" 5 "qxvorn.cfg:5: longer than 32766 bytes" \
  "head -n 4 '$GOLDEN/qxvorn.cfg' >qxvorn.cfg; head -c 40000 /dev/zero | tr '\\0' x >>qxvorn.cfg"
RUN=run_as_nobody
cfg_case "unreadable, as nobody" 75 "qxvorn.cfg: Permission denied" \
  "cp '$GOLDEN/qxvorn.cfg' qxvorn.cfg; chmod 600 qxvorn.cfg"
RUN=run_board
# ---- A log that changes once it is read (the board writes it meanwhile, or rotates it): off a
# terminal the line count and the scan are one read, so the program stops right after it, the
# log changes, the run goes on. The bulletins count the log as that read found it. ----
SHIM=$(stop_helper)
change_after_reading() {  # change_after_reading WHAT SHELL-COMMANDS
  fresh_board
  rm -f "$SAVED/mark"
  expect_bulletins "$BOARD"
  PRELOAD=$SHIM
  RUN_ENV=(QX_STOP_AT="close 1 /downloads.log" QX_STOP_MARK="$SAVED/mark")
  run_board &
  local runner=$! stopped=0
  PRELOAD=""
  RUN_ENV=()
  wait_stopped "$SAVED/mark" && stopped=1
  check "log that $1 after its read: stopped after the one read" test "$stopped" -eq 1
  (cd "$BOARD" && eval "$2")
  [ "$stopped" -eq 1 ] && kill -CONT "$STOPPED_PID"
  wait "$runner"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
  check "log that $1 after its read: the run completes" status_is 0
  check "log that $1 after its read: nothing on stderr" stderr_empty
  check "log that $1 after its read: first bulletin as the log was read" \
    same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs"
  check "log that $1 after its read: ranked bulletin as the log was read" \
    same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs"
}
# Off a terminal no read of the log comes after its first close: the program would stop there.
fresh_board
rm -f "$SAVED/mark"
PRELOAD=$SHIM
RUN_ENV=(QX_STOP_AT="reread 1 /downloads.log" QX_STOP_MARK="$SAVED/mark")
run_board
PRELOAD=""
RUN_ENV=()
check "off a terminal the log is read once: the run completes" status_is 0
check "off a terminal the log is read once: no read after its close" absent "$SAVED/mark"
change_after_reading "grows" \
  'for k in $(seq 500); do printf "late%d.zip (AREA %d)\r\n" $k $((k % 5 + 1)); done >>downloads.log'
change_after_reading "is rotated" \
  'mv downloads.log downloads.old; printf "new (AREA 4)\r\nnew (AREA 4)\r\nnew (AREA 2)\r\n" >downloads.log'
finish
