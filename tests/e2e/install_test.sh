#!/usr/bin/env bash
# The installed tool: the program in bin/, its manual page in share/man/man1/, and it runs.
source "$(dirname "$0")/lib.sh"
PREFIX=$SAVED/prefix
cmake --install "$(dirname "$QX_BINARY")" --prefix "$PREFIX" >/dev/null
check "program installed" test -x "$PREFIX/bin/qxvorn"
check "manual page installed" test -s "$PREFIX/share/man/man1/qxvorn.1"
check "manual page lists the error numbers" grep -qF -- "$MISSING" "$PREFIX/share/man/man1/qxvorn.1"
fresh_board bare
QX_BINARY=$PREFIX/bin/qxvorn run_board
check "installed program completes a run" status_is 0
check "installed program writes the ranked bulletin" \
  same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
finish
