#!/usr/bin/env bash
# The command line of the built program: --help and --version print and touch nothing, -C enters
# the board's folder first (and a folder that cannot be entered is error 76 with its message
# line), anything else is refused with exit status 2 and a hint to --help, touching nothing.
source "$(dirname "$0")/lib.sh"

# untouched WHAT: the old bulletins are as they were and nothing else is in the board.
untouched() {
  check "$1: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
  check "$1: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
  check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
  check "$1: nothing new in the board" test "$(ls "$BOARD" | wc -l)" -eq 4
}
stdout_starts() { head -n 1 "$SAVED/stdout" | grep -qxF -- "$1" || { echo "  stdout: $(head -n 1 "$SAVED/stdout")"; return 1; }; }
stdout_names() { grep -qF -- "$1" "$SAVED/stdout" || { echo "  the usage text does not name $1"; return 1; }; }

# ---- --help and --version: standard output, exit 0, the board untouched ----
fresh_board
RUN_ARGS=(--help)
run_board
check "--help exits 0" status_is 0
check "--help: nothing on stderr" stderr_empty
check "--help: the usage line first" \
  stdout_starts "Usage: qxvorn [-C DIR] [--check | --show FILE [--color=WHEN]]"
fits_80_columns() { ! awk 'length > 80 { print "  " length " columns: " $0; found = 1 } END { exit !found }' "$SAVED/stdout"; }
check "--help fits 80 columns" fits_80_columns
one_word_for_a_directory() { ! grep -n folder "$SAVED/stdout"; }
check "--help says directory, as the manual does" one_word_for_a_directory
for named in qxvorn.cfg "-C, --directory=DIR" "-h, --help" "-V, --version" "--check" \
  "--show=FILE" "--color=WHEN" "man qxvorn"; do
  check "--help names $named" stdout_names "$named"
done
untouched "--help"
cp "$SAVED/stdout" "$SAVED/usage"
for arguments in "-h" "--he" "-C nowhere --help" "--version --help" "-hV"; do
  fresh_board
  read -r -a RUN_ARGS <<<"$arguments"
  run_board
  check "$arguments: exits 0" status_is 0
  check "$arguments: the usage text" same_file "$SAVED/stdout" "$SAVED/usage"
  check "$arguments: nothing on stderr" stderr_empty
  untouched "$arguments"
done
# The GNU layout: name and version, the copyright line of LICENSE, the licence in one line.
VERSION_TEXT="qxvorn 1.0
$(grep -m 1 '^Copyright (C) ' "$QX_SOURCE/LICENSE")
License MIT: <https://opensource.org/licenses/MIT>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
"
check "LICENSE is the MIT licence" grep -qx "MIT License" "$QX_SOURCE/LICENSE"
for arguments in "-V" "--version"; do
  fresh_board
  RUN_ARGS=("$arguments")
  run_board
  check "$arguments: exits 0" status_is 0
  check "$arguments: name and version, copyright and licence" stdout_is "$VERSION_TEXT"
  check "$arguments: nothing on stderr" stderr_empty
  untouched "$arguments"
done
# Help that cannot be written is a failure, told on standard error.
STATUS=0
"$QX_BINARY" --help >/dev/full 2>"$SAVED/stderr" || STATUS=$?
check "--help into a full disk exits 1" status_is 1
check "--help into a full disk says so" \
  stderr_is $'qxvorn: standard output: No space left on device\n'

# ---- Anything else: the complaint and the hint on standard error, exit 2, the board untouched ----
HINT="Try 'qxvorn --help' for more information."
misuse_case() {  # misuse_case COMPLAINT ARGUMENT...
  local complaint=$1
  shift
  fresh_board
  RUN_ARGS=("$@")
  run_board
  local what
  what="qxvorn $(printf '%q ' "$@")"
  check "$what: exits 2" status_is 2
  check "$what: the complaint and the hint" stderr_is "qxvorn: $complaint"$'\n'"$HINT"$'\n'
  check "$what: nothing on stdout" stdout_empty
  untouched "$what"
}
misuse_case "unrecognized option '--bogus'" --bogus
misuse_case "unrecognized option '--bogus=1'" --bogus=1
misuse_case "invalid option -- 'x'" -x
misuse_case "invalid option -- 'x'" -hx
misuse_case "option '--help' doesn't allow an argument" --help=yes
misuse_case "option '--check' doesn't allow an argument" --check=yes
misuse_case "option '--c' is ambiguous; possibilities: '--check' '--color'" --c
misuse_case "option '--color' goes with '--show' alone" --color=always
misuse_case "unrecognized argument 'board'" board
misuse_case "unrecognized argument 'extra'" --help extra
misuse_case "option '-C' requires an argument" -C
misuse_case "option '--directory' requires an argument" --directory
misuse_case "unrecognized option '--\\x1b[2J'" $'--\e[2J'  # shown, not sent to the terminal

# ---- -C DIR: the board's folder entered first, from wherever the program starts ----
# c_case WHAT FROM ARGUMENT...: a complete run of the board, started in FROM.
c_case() {
  local what=$1 from=$2
  shift 2
  fresh_board bare
  RUN_FROM=$from
  RUN_ARGS=("$@")
  run_board
  check "$what: exits 0" status_is 0
  check "$what: nothing on stderr" stderr_empty
  check "$what: first bulletin" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
  check "$what: ranked bulletin" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
  check "$what: nothing written where it started" test -z "$(ls -A "$from")"
}
START=$(mktemp -d)
trap 'close_terminal; rm -rf "$BOARD" "$SAVED" "$TOOLS" "$START"' EXIT
c_case "-C with an absolute path" "$START" -C "$BOARD"
c_case "--directory=" "$START" --directory="$BOARD"
c_case "--directory and a separate argument" "$START" --directory "$BOARD"
c_case "-C glued to its folder" "$START" -C"$BOARD"
c_case "-C twice, the second from the first" "$START" -C / -C "${BOARD#/}"
c_case "-C with a relative path" "$START" -C "../$(basename "$BOARD")"
c_case "-C and more options" "$START" -C "$BOARD" -C .
RUN_FROM=""

# A folder that cannot be entered: error 76 and its message line, nothing read or written.
c_failure() {  # c_failure WHAT MESSAGE ARGUMENT...
  local what=$1 message=$2
  shift 2
  fresh_board
  RUN_FROM=$START
  RUN_ARGS=("$@")
  "${RUN:-run_board}"
  check_failure "$what" 76 "$message"
  untouched "$what"
  RUN_FROM=""
}
c_failure "-C a missing folder" "nowhere: No such file or directory" -C nowhere
c_failure "-C an empty name" "-C '': an empty directory name" -C ''
c_failure "-C a file" "$BOARD/downloads.log: Not a directory" -C "$BOARD/downloads.log"
c_failure "-C the board, then a missing folder in it" "$BOARD/gone: No such file or directory" \
  -C "$BOARD" -C gone
# Started as user nobody in a folder it may enter, next to one it may not.
chmod 755 "$START"
mkdir "$START/closed"
chmod 700 "$START/closed"
RUN=run_as_nobody c_failure "-C a folder nobody may not enter" "closed: Permission denied" -C closed
RUN_ARGS=()
finish
