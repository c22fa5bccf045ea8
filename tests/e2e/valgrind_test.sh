#!/usr/bin/env bash
# The built program under Valgrind's memcheck, outside a terminal: a complete run of a small
# board and of the example board, and runs that end in the error trap at each phase (a missing
# log, a short log, an error in the scan, a report that cannot be opened, a disk that fills
# while the first report is written, a board that another run holds), and the command line's
# other ends (--help, an unknown
# option, a -C folder that cannot be entered). Each must keep its exit status and its files,
# with no invalid read or write, no use of an undefined value and no leaked block.
#
# A binary built with AddressSanitizer cannot run under Valgrind; in the sanitizer build the same
# runs go without it, and the sanitizers (leak checking included) do the checking.
source "$(dirname "$0")/lib.sh"

# The checker goes before the clock's settings: it runs env, which sets them and execs the
# program, so that libfaketime is loaded into the program alone. Under the checker the library
# leaves its shared-memory segment behind, named by the process; each log (memcheck.PID.log)
# names the process, and its segment is removed after the run.
if grep -q __asan_init "$QX_BINARY"; then
  echo "note: $QX_BINARY is built with AddressSanitizer; the runs go without Valgrind"
  checker=()
else
  command -v valgrind >/dev/null || { echo "FAILED: valgrind is not installed"; exit 1; }
  checker=(valgrind --quiet --error-exitcode=99 --leak-check=full
           --errors-for-leak-kinds="definite,indirect,possible" --track-origins=yes
           --trace-children=yes --log-file="$SAVED/memcheck.%p.log")
  GUARD=120  # a run under memcheck takes many times as long
fi

# run_board with the program under the memory checker; an argument limits the size of the
# files the run may write, in KiB. Leaves the checker's report in SAVED/memcheck.log.
run_checked() {
  local limit=() log
  if [ $# -gt 0 ]; then limit=(prlimit --fsize=$(($1 * 1024))); fi
  rm -f "$SAVED"/memcheck*.log
  run_board "${limit[@]}" "${checker[@]}"
  : >"$SAVED/memcheck.log"
  for log in "$SAVED"/memcheck.*.log; do
    [ -e "$log" ] || continue
    cat "$log" >>"$SAVED/memcheck.log"
    log=${log##*/memcheck.}
    rm -f "/dev/shm/faketime_shm_${log%.log}" "/dev/shm/sem.faketime_sem_${log%.log}"
  done
}

memory_clean() {
  if [ ! -s "$SAVED/memcheck.log" ]; then return 0; fi
  echo "  memcheck reports:"
  head -n 40 "$SAVED/memcheck.log"
  return 1
}

fresh_board bare
head -c 5000 /dev/urandom >"$BOARD/areas.bbs"
run_checked
check "complete run exits 0" status_is 0
check "complete run: memory clean" memory_clean
check "complete run: first bulletin" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "complete run: ranked bulletin" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"

empty_board
cp "$QX_SOURCE/examples/board/qxvorn.cfg" "$QX_SOURCE/examples/board/downloads.log" "$BOARD/"
run_checked
check "example board exits 0" status_is 0
check "example board: memory clean" memory_clean
check "example board: both bulletins written" test -s "$BOARD/areas.bbs" -a -s "$BOARD/ranked.bbs"

fresh_board bare
config_with gone.log areas.bbs ranked.bbs
run_checked
check "missing log exits 53" status_is 53
check "missing log: memory clean" memory_clean

fresh_board bare
printf 'x\r\ny\r\n' >"$BOARD/short.log"
config_with short.log areas.bbs ranked.bbs
run_checked
check "two-line log exits 62" status_is 62
check "two-line log: memory clean" memory_clean

fresh_board bare
printf 'a\r\n(AREA %%)\r\nc\r\nd\r\n' >"$BOARD/mark.log"
config_with mark.log areas.bbs ranked.bbs
run_checked
check "a type mark after the marker exits 13" status_is 13
check "error in the scan: memory clean" memory_clean

fresh_board bare
config_with downloads.log areas.bbs missing/ranked.bbs
run_checked
check "ranked report in a missing folder exits 76" status_is 76
check "failed open of the ranked report: memory clean" memory_clean
check "failed open of the ranked report: no first bulletin either" absent "$BOARD/areas.bbs"

# A file-size limit of one block while the first report is written: error 61, and the old
# report is left whole, with no new file beside it.
fresh_board
run_checked 1
check "disk full on the first report exits 61" status_is 61
check "disk full: memory clean" memory_clean
check "disk full: the old report is whole" holds "$BOARD/areas.bbs" "$OLD_AREAS"
check "disk full: no other file" board_holds_only

# Another run holds the board (the lock on its folder, taken here on descriptor 9): error 70 at
# once, nothing written.
fresh_board bare
exec 9<"$BOARD"
flock -x 9
run_checked
exec 9<&-
check "a locked board exits 70" status_is 70
check "a locked board: memory clean" memory_clean
check "a locked board: no bulletin written" absent "$BOARD/areas.bbs"

for case in "0 --help" "2 --bogus" "76 -C nowhere"; do
  read -r status arguments <<<"$case"
  fresh_board bare
  read -r -a RUN_ARGS <<<"$arguments"
  run_checked
  check "qxvorn $arguments exits $status" status_is "$status"
  check "qxvorn $arguments: memory clean" memory_clean
  check "qxvorn $arguments: no bulletin written" absent "$BOARD/areas.bbs"
done
RUN_ARGS=()
finish
