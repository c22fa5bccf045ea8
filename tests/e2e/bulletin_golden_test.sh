#!/usr/bin/env bash
# The two bulletins of a small board, compared byte for byte with hand-built files.
source "$(dirname "$0")/lib.sh"

fresh_board bare
# Old, longer reports must be replaced, not appended to.
head -c 5000 /dev/urandom >"$BOARD/areas.bbs"
head -c 5000 /dev/urandom >"$BOARD/ranked.bbs"
run_board
check "complete run exits 0" status_is 0
check "nothing on standard output" stdout_empty
check "nothing on standard error" stderr_empty
check "bulletin in configuration order" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "ranked bulletin" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
check "log untouched" same_file "$BOARD/downloads.log" "$GOLDEN/downloads.log"
check "configuration untouched" same_file "$BOARD/qxvorn.cfg" "$GOLDEN/qxvorn.cfg"

# Lines 2 and 3 naming the same file: it ends up holding the ranked bulletin.
rm -f "$BOARD"/*.bbs
sed -e '3s/ranked\.bbs/areas.bbs/' "$GOLDEN/qxvorn.cfg" >"$BOARD/qxvorn.cfg"
run_board
check "same report path twice exits 0" status_is 0
check "same report path holds the ranked bulletin" \
  same_file "$BOARD/areas.bbs" "$GOLDEN/ranked.bbs.expected"
check "no other report written" test ! -e "$BOARD/ranked.bbs"
finish
