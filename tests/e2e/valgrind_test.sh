#!/usr/bin/env bash
# The built program under Valgrind's memcheck, outside a terminal: a complete run of a small
# board and of the example board, and runs that end in the error trap at each phase (a missing
# log, a short log, an error in the scan, a report that cannot be opened, a disk that fills
# while the first report is written). Each must keep its exit status and its files, with no
# invalid read or write, no use of an undefined value and no leaked block.
#
# A binary built with AddressSanitizer cannot run under Valgrind; in the sanitizer build the same
# runs go without it, and the sanitizers (leak checking included) do the checking.
source "$(dirname "$0")/lib.sh"
GOLDEN=$QX_SOURCE/tests/golden/five_areas

if grep -q __asan_init "$QX_BINARY"; then
  echo "note: $QX_BINARY is built with AddressSanitizer; the runs go without Valgrind"
  checker=()
  # faketime's library is preloaded ahead of the sanitizer runtime.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
else
  command -v valgrind >/dev/null || { echo "FAILED: valgrind is not installed"; exit 1; }
  checker=(valgrind --quiet --error-exitcode=99 --leak-check=full
           --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes
           --log-file="$BOARD/memcheck.log")
fi

# Like run_board, with the program under the memory checker; an argument limits the size of the
# files the run may write, in KiB.
run_checked() {
  STATUS=0
  rm -f "$BOARD/memcheck.log"
  (cd "$BOARD" && ulimit -f "${1:-unlimited}" &&
    TZ=UTC faketime -f "${QX_MOMENT:-2026-12-09 14:05:07}" "${checker[@]}" \
      "$QX_BINARY" </dev/null >"$BOARD/stdout" 2>"$BOARD/stderr") || STATUS=$?
}

memory_clean() {
  if [ ! -s "$BOARD/memcheck.log" ]; then return 0; fi
  echo "  memcheck reports:"
  head -n 40 "$BOARD/memcheck.log"
  return 1
}

fresh_board() { rm -rf "${BOARD:?}"/*; cp "$GOLDEN/qxvorn.cfg" "$GOLDEN/downloads.log" "$BOARD/"; }
config_with() {  # config_with LOG AREAS RANKED: the golden areas under other paths
  { printf '%s\r\n' "$1" "$2" "$3"; tail -n +4 "$GOLDEN/qxvorn.cfg"; } >"$BOARD/qxvorn.cfg"
}

fresh_board
head -c 5000 /dev/urandom >"$BOARD/areas.bbs"
run_checked
check "complete run exits 0" test "$STATUS" -eq 0
check "complete run: memory clean" memory_clean
check "complete run: first bulletin" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "complete run: ranked bulletin" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"

rm -rf "${BOARD:?}"/*
cp "$QX_SOURCE/examples/board/qxvorn.cfg" "$QX_SOURCE/examples/board/downloads.log" "$BOARD/"
run_checked
check "example board exits 0" test "$STATUS" -eq 0
check "example board: memory clean" memory_clean
check "example board: both bulletins written" test -s "$BOARD/areas.bbs" -a -s "$BOARD/ranked.bbs"

fresh_board
config_with gone.log areas.bbs ranked.bbs
run_checked
check "missing log exits 53" test "$STATUS" -eq 53
check "missing log: memory clean" memory_clean

fresh_board
printf 'x\r\ny\r\n' >"$BOARD/short.log"
config_with short.log areas.bbs ranked.bbs
run_checked
check "two-line log exits 62" test "$STATUS" -eq 62
check "two-line log: memory clean" memory_clean

fresh_board
printf 'a\r\n(AREA %%)\r\nc\r\nd\r\n' >"$BOARD/mark.log"
config_with mark.log areas.bbs ranked.bbs
run_checked
check "a type mark after the marker exits 13" test "$STATUS" -eq 13
check "error in the scan: memory clean" memory_clean

fresh_board
config_with downloads.log areas.bbs missing/ranked.bbs
run_checked
check "ranked report in a missing folder exits 76" test "$STATUS" -eq 76
check "failed open of the ranked report: memory clean" memory_clean
check "failed open of the ranked report: first bulletin complete" \
  same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"

# A file-size limit of one block while the first report is written: error 61, and the bytes
# that reached the disk are the start of the bulletin.
fresh_board
run_checked 1
check "disk full on the first report exits 61" test "$STATUS" -eq 61
check "disk full: memory clean" memory_clean
check "disk full: one KiB of the report reached the disk" test "$(stat -c %s "$BOARD/areas.bbs")" -eq 1024
check "disk full: the report holds the start of the bulletin" \
  cmp -s "$BOARD/areas.bbs" <(head -c "$(stat -c %s "$BOARD/areas.bbs")" "$GOLDEN/areas.bbs.expected")
finish
