#!/usr/bin/env bash
# `qxvorn --show FILE` off a terminal: the example board's two bulletins, written at the fixed
# moment, shown as UTF-8 text without markup, compared with golden files; it reads FILE alone and
# writes nothing but standard output; a FILE that cannot be read, or a standard output that cannot
# be written, ends with its message line alone and its error number; "-" is standard input;
# --color chooses the colours.
source "$(dirname "$0")/lib.sh"

SHOWN=$QX_SOURCE/tests/golden/example_board
example_board() {
  empty_board
  cp "$QX_SOURCE/examples/board/qxvorn.cfg" "$QX_SOURCE/examples/board/downloads.log" "$BOARD/"
  chmod 644 "$BOARD"/*
}
# Every file of the board with its bytes, to tell that nothing was written.
board_state() { (cd "$BOARD" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
show() { RUN_ARGS=(--show "$@"); run_board; RUN_ARGS=(); }

example_board
run_board
check "the example board's run exits 0" status_is 0
before=$(board_state)
for bulletin in areas ranked; do
  show "$bulletin.bbs"
  check "$bulletin.bbs: exits 0" status_is 0
  check "$bulletin.bbs: shown as the golden text" same_file "$SAVED/stdout" "$SHOWN/$bulletin.show.expected"
  check "$bulletin.bbs: nothing on standard error" stderr_empty
done
check "showing writes nothing in the board" test "$(board_state)" = "$before"

# Only FILE is read: no qxvorn.cfg, no log.
mv "$BOARD/ranked.bbs" "$SAVED/ranked.bbs"
empty_board
cp "$SAVED/ranked.bbs" "$BOARD/shown.bbs"
show shown.bbs
check "without qxvorn.cfg: exits 0" status_is 0
check "without qxvorn.cfg: the bulletin shown all the same" same_file "$SAVED/stdout" "$SHOWN/ranked.show.expected"

# The text ends at byte 26, as every text file the program reads; a lone LF is a glyph.
printf 'one\r\ntwo\nthree\r\n\032hidden\r\n' >"$BOARD/short.bbs"
show short.bbs
check "byte 26 ends the text, a lone LF stays in its line" holds "$SAVED/stdout" $'one\ntwo◙three\n'

# A FILE that cannot be read: the message line alone and the error number, nothing shown.
fresh_board
show missing.bbs
check_tool_failure "a missing file" 53 "missing.bbs: No such file or directory"
mkdir "$BOARD/folder.bbs"
show folder.bbs
check_tool_failure "a folder" 75 "folder.bbs: Is a directory"
show no/such/folder/file.bbs
check_tool_failure "a missing folder" 76 "no/such/folder/file.bbs: No such file or directory"
show "areas*.bbs"
check_tool_failure "a wildcard" 64 'areas*.bbs: a file name may not hold "*", "?" or a control character'
RUN_ARGS=(-C nowhere --show ranked.bbs)
run_board
RUN_ARGS=()
check_tool_failure "-C to a missing folder" 76 "nowhere: No such file or directory"
mkdir "$BOARD/inner"
RUN_ARGS=(-C inner --show ranked.bbs)
run_board
RUN_ARGS=()
check_tool_failure "-C inner, FILE missing there: named from where the command was typed" 53 \
  "inner/ranked.bbs: No such file or directory"
rmdir "$BOARD/inner"
check "a failed showing leaves the old bulletins" holds "$BOARD/areas.bbs" "$OLD_AREAS"

# A standard output that cannot be written is named as such, not as the bulletin.
STATUS=0
(cd "$BOARD" && exec "$QX_BINARY" --show ranked.bbs >/dev/full 2>"$SAVED/stderr") || STATUS=$?
check "into /dev/full: exits 61" status_is 61
check "into /dev/full: standard output named" \
  stderr_is $'qxvorn: standard output: No space left on device\n'

# "-" is standard input, read to its first byte 26 as a file is.
printf 'one\r\ntwo\nthree\r\n\032hidden\r\n' >"$SAVED/short.bbs"
STATUS=0
(cd "$BOARD" && exec "$QX_BINARY" --show - <"$SAVED/short.bbs" >"$SAVED/stdout" 2>"$SAVED/stderr") ||
  STATUS=$?
check "--show -: exits 0" status_is 0
check "--show -: standard input shown as a file is" holds "$SAVED/stdout" $'one\ntwo◙three\n'
STATUS=0
(cd "$BOARD" && exec "$QX_BINARY" --show - <"$BOARD" >"$SAVED/stdout" 2>"$SAVED/stderr") ||
  STATUS=$?
check "--show - from a folder: exits 75" status_is 75
check "--show - from a folder: standard input named" \
  stderr_is $'qxvorn: standard input: Is a directory\n'

# --show without its FILE: the complaint of a misuse, exit 2, and no run.
RUN_ARGS=(--show)
run_board
RUN_ARGS=()
check "--show without a file exits 2" status_is 2
check "--show without a file says so" \
  stderr_is $'qxvorn: option \'--show\' requires an argument\nTry \'qxvorn --help\' for more information.\n'
check "--show without a file runs nothing" holds "$BOARD/ranked.bbs" "$OLD_RANKED"

# With -C the FILE is found in the board's folder, as a run finds qxvorn.cfg there.
mkdir "$BOARD/board"
cp "$SAVED/ranked.bbs" "$BOARD/board/ranked.bbs"
show ranked.bbs
check "without -C the folder's own ranked.bbs" holds "$SAVED/stdout" $'old ranked bulletin\n'
RUN_ARGS=(-C board --show ranked.bbs)
run_board
RUN_ARGS=()
check "-C board --show ranked.bbs: exits 0" status_is 0
check "-C board --show ranked.bbs: the board's bulletin" same_file "$SAVED/stdout" "$SHOWN/ranked.show.expected"
# --color: always keeps the colours into a pipe whatever NO_COLOR says, with or without a TERM
# that terminfo knows; never and auto give the plain text off a terminal. Into a pipe the only
# control sequences are SGR ones (ESC [ params m), whatever TERM says: no SI or SO from a
# terminal's sgr0 or line drawing, no clear, no cursor motion; without them the coloured text is
# the plain one.
example_board
run_board
strip_escapes() { sed -E 's/\x1b\[[0-9;]*m//g' "$1"; }
no_shift_bytes() { ! grep -q $'[\x0e\x0f]' "$SAVED/stdout" || { echo "  SI or SO in: $(grep -c $'[\x0e\x0f]' "$SAVED/stdout") lines"; return 1; }; }
while IFS='|' read -r what environment colour coloured; do
  read -r -a RUN_ENV <<<"$environment"
  RUN_ARGS=(--show ranked.bbs "$colour")
  run_board
  RUN_ARGS=()
  RUN_ENV=()
  check "$what: exits 0" status_is 0
  if [ "$coloured" != no ]; then
    check "$what: colours sent" grep -q $'\e\\[4[0-7]m' "$SAVED/stdout"
    check "$what: no SI, no SO" no_shift_bytes
    check "$what: no control byte but the SGR sequences and line feeds" \
      test "$(strip_escapes "$SAVED/stdout" | tr -d '\n' | LC_ALL=C tr -dc '\000-\037\177' | wc -c)" -eq 0
  fi
  if [ "$coloured" = yes ]; then
    check "$what: the same text under the colours" \
      diff <(strip_escapes "$SAVED/stdout") "$SHOWN/ranked.show.expected"
  elif [ "$coloured" = no ]; then
    check "$what: the plain text" same_file "$SAVED/stdout" "$SHOWN/ranked.show.expected"
  fi
done <<EOF2
--color=always, TERM xterm|TERM=xterm LC_ALL=C.UTF-8|--color=always|yes
--color=always, no TERM|TERM= LC_ALL=C.UTF-8|--color=always|yes
--color=always over NO_COLOR|TERM=xterm LC_ALL=C.UTF-8 NO_COLOR=1|--color=always|yes
--color=always, TERM tmux-256color|TERM=tmux-256color LC_ALL=C.UTF-8|--color=always|yes
--color=always, TERM screen|TERM=screen LC_ALL=C.UTF-8|--color=always|yes
--color=always, TERM linux|TERM=linux LC_ALL=C.UTF-8|--color=always|yes
--color=always, TERM vt100|TERM=vt100 LC_ALL=C.UTF-8|--color=always|yes
--color=always, TERM vt100, C locale: plain ASCII for the frames|TERM=vt100 LC_ALL=C|--color=always|ascii
--color=never|TERM=xterm LC_ALL=C.UTF-8|--color=never|no
--color=auto off a terminal|TERM=xterm LC_ALL=C.UTF-8|--color=auto|no
EOF2
RUN_ARGS=(--show ranked.bbs --color=blue)
run_board
RUN_ARGS=()
check "--color=blue exits 2" status_is 2
check "--color=blue says so" stderr_is "qxvorn: invalid argument 'blue' for '--color' (auto, always or never)
Try 'qxvorn --help' for more information.
"
finish
