# shellcheck shell=bash
# The one library of the end-to-end scripts: the folders of a test, the program run in its board
# folder at a fixed moment, the trap's expected lines, the checks, runs as user nobody, the stop
# helpers, mounts of their own, the model of a run, and the pane of a terminal under tmux.
set -euo pipefail

: "${QX_BINARY:?QX_BINARY must name the built qxvorn program}"
: "${QX_SOURCE:?QX_SOURCE must name the source tree}"
E2E=$QX_SOURCE/tests/e2e
GOLDEN=$QX_SOURCE/tests/golden/five_areas
MOMENT=${QX_MOMENT:-2026-12-09 14:05:07}
# libfaketime is preloaded into the program: a sanitizer build must let it come first.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# ---- The folders of a test, all removed at its end ----
# BOARD: the program's working folder. SAVED: what the test keeps apart from the board (the run's
# standard output and error, copies of the inputs, expected bulletins). TOOLS: what user nobody
# must run or load (a copy of the program, the stop helper), so that no run as nobody depends on
# the folders above the clone and the build being open to other users. BOARD and TOOLS may be
# entered by every user; T names the tmux server of a test that starts one.
BOARD=$(mktemp -d)
SAVED=$(mktemp -d)
TOOLS=$(mktemp -d)
chmod 755 "$BOARD" "$TOOLS"
# A tmux server leaves its socket behind; in SAVED it goes when the test does.
export TMUX_TMPDIR=$SAVED
T=""
trap 'close_terminal; rm -rf "$BOARD" "$SAVED" "$TOOLS"' EXIT
failures=0

# ---- The trap's lines ----
MISSING="A file(s) specified in QXVORNS.CFG does not exist... aborting..."
ADVICE="Please check the location of all files, and whether the drive is ready."
general_message() { printf 'Unspecified error has occurred.... Error  %s \n%s\n' "$1" "$ADVICE"; }
message_for() { if [ "$1" -eq 53 ]; then printf '%s\n' "$MISSING"; else general_message "$1"; fi; }
# trap_lines NUMBER MESSAGE: the trap's lines for NUMBER, then the message line "qxvorn: MESSAGE".
trap_lines() { message_for "$1"; printf 'qxvorn: %s\n' "$2"; }

# ---- Boards ----
OLD_AREAS=$'old areas bulletin\r\n'
OLD_RANKED=$'old ranked bulletin\r\n'
empty_board() { find "$BOARD" -mindepth 1 -maxdepth 1 -exec rm -rf {} +; }
# old_bulletins: the two bulletins in the board as an earlier run left them.
old_bulletins() {
  printf '%s' "$OLD_AREAS" >"$BOARD/areas.bbs"
  printf '%s' "$OLD_RANKED" >"$BOARD/ranked.bbs"
}
# fresh_board [bare]: the golden board, with old bulletins in place unless bare, and a copy of
# its inputs to compare with later.
fresh_board() {
  empty_board
  cp "$GOLDEN/qxvorn.cfg" "$GOLDEN/downloads.log" "$BOARD/"
  chmod 644 "$BOARD/qxvorn.cfg" "$BOARD/downloads.log"
  if [ "${1:-}" != bare ]; then old_bulletins; fi
  keep_inputs
}
# many_areas_board LOG STEP [CONFIG]: a board of 6000 areas, so that each bulletin takes several
# write blocks: CONFIG (qxvorn.cfg unless named) names LOG and the two bulletins, and LOG holds
# 30000 downloads, the K-th in area K * STEP modulo 6001.
many_areas_board() {
  python3 - "$BOARD" "$1" "$2" "${3:-qxvorn.cfg}" <<'EOF'
import sys
board, log, step, config = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
with open(board + "/" + config, "wb") as f:
    f.write(log.encode() + b"\r\nareas.bbs\r\nranked.bbs\r\n")
    f.write(b"".join(b"Area number %d\r\n" % k for k in range(1, 6001)))
with open(board + "/" + log, "wb") as f:
    f.write(b"".join(b"file%d.zip (AREA %d)\r\n" % (k, k * step % 6001) for k in range(1, 30001)))
EOF
}
keep_inputs() { cp "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg"; cp "$BOARD/downloads.log" "$SAVED/downloads.log"; }
config_with() {  # config_with LOG AREAS RANKED: the golden areas under other paths
  { printf '%s\r\n' "$1" "$2" "$3"; tail -n +4 "$GOLDEN/qxvorn.cfg"; } >"$BOARD/qxvorn.cfg"
  keep_inputs
}
make_socket() { python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$1"; }

# ---- Running the program ----
# run_board [PREFIX...]: runs the program in the board folder at the fixed moment, outside a
# terminal, under a guard of GUARD seconds; PREFIX (prlimit, setpriv, unshare, a memory
# checker...) goes before it, the settings of the array RUN_ENV (QX_STOP_AT=...) into its
# environment, and the array RUN_ARGS after it (the program's arguments; none unless set). It
# starts in RUN_FROM when that names a folder. The clock is faked by preloading libfaketime into the program alone, after the
# libraries in PRELOAD: faketime's wrapper would run the program in a child of its own, out of the
# guard's reach, and the library leaves a shared-memory segment behind in every process that
# execs another. Standard error goes through a pipe, so that a file-size limit cannot cut the
# trap's lines. Sets STATUS; leaves stdout and stderr in SAVED.
LIBFAKETIME=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)
PRELOAD=""
RUN_ENV=()
RUN_ARGS=()
RUN_FROM=""
GUARD=20
run_board() {
  rm -f "$SAVED/status"
  { (cd "${RUN_FROM:-$BOARD}" && exec timeout -k 5 "$GUARD" "$@" env TZ=UTC "${RUN_ENV[@]}" \
        FAKETIME="$MOMENT" LD_PRELOAD="${PRELOAD:+$PRELOAD:}$LIBFAKETIME" "$QX_BINARY" \
        "${RUN_ARGS[@]}" </dev/null 2>&1 >"$SAVED/stdout") || echo $? >"$SAVED/status"; } |
    cat >"$SAVED/stderr"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
}
# run_as_nobody [PREFIX...]: run_board as user nobody, from a copy of the program in TOOLS.
AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
run_as_nobody() {
  if [ ! -e "$TOOLS/qxvorn" ]; then
    cp "$QX_BINARY" "$TOOLS/qxvorn"
    chmod 755 "$TOOLS/qxvorn"
  fi
  QX_BINARY=$TOOLS/qxvorn run_board "${AS_NOBODY[@]}" "$@"
}

# ---- Checks ----
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}

same_file() { cmp -s "$1" "$2" || { echo "  $1 differs from $2:"; cmp "$1" "$2" | head -3; return 1; }; }
stderr_is() { diff <(printf '%s' "$1") "$SAVED/stderr"; }
stdout_is() { diff <(printf '%s' "$1") "$SAVED/stdout"; }
stderr_empty() { [ ! -s "$SAVED/stderr" ] || { echo "  stderr: $(head -c 200 "$SAVED/stderr")"; return 1; }; }
stdout_empty() { [ ! -s "$SAVED/stdout" ] || { echo "  stdout: $(head -c 80 "$SAVED/stdout")"; return 1; }; }
status_is() { [ "$STATUS" -eq "$1" ] || { echo "  exit status $STATUS, not $1"; return 1; }; }
not_blocked() { { [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ]; } || { echo "  the $GUARD s guard fired"; return 1; }; }
# inputs_unchanged [LOG]: qxvorn.cfg and the log (downloads.log unless named) as kept in SAVED.
inputs_unchanged() {
  same_file "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg" &&
    same_file "$BOARD/${1:-downloads.log}" "$SAVED/${1:-downloads.log}"
}
holds() { diff <(printf '%s' "$2") "$1" >/dev/null || { echo "  $1 holds: $(head -c 80 "$1" | cat -v)"; return 1; }; }
absent() { { [ ! -e "$1" ] && [ ! -L "$1" ]; } || { echo "  $1 exists"; return 1; }; }
holds_prefix() {  # holds_prefix FILE EXPECTED BYTES: exactly the first BYTES bytes of EXPECTED
  cmp -s "$1" <(head -c "$3" "$2") || { echo "  $1: $(stat -c %s "$1") bytes, want the first $3 of $2"; cmp "$1" <(head -c "$3" "$2") | head -2; return 1; }
}

# folder_holds FOLDER NAME...: the folder holds these names and nothing else: no stray file.
folder_holds() {
  local folder=$1
  shift
  diff <(printf '%s\n' "$@" | sort) <(ls -A "$folder" | sort) >/dev/null ||
    { echo "  $folder holds: $(ls -A "$folder" | tr '\n' ' ')"; return 1; }
}
# board_holds_only [NAME...]: the board holds its four files, these names, and nothing else.
board_holds_only() { folder_holds "$BOARD" qxvorn.cfg downloads.log areas.bbs ranked.bbs "$@"; }
# no_temporary FOLDER: no file under a temporary name of the program's (".NAME.qxvorn-new").
no_temporary() {
  local left
  left=$(find "$1" -mindepth 1 -maxdepth 1 -name '*.qxvorn-new*' -printf '%f\n')
  [ -n "$left" ] || return 0
  echo "  left in $1: $left"
  return 1
}

# check_failure WHAT NUMBER MESSAGE: the run ended in the trap with NUMBER, said so on standard
# error with the message line "qxvorn: MESSAGE" and on nothing else, did not block, and left the
# inputs alone and no new file in the board.
check_failure() {
  check "$1: not blocked" not_blocked
  check "$1: exits $2" status_is "$2"
  check "$1: the trap's lines for $2 and the message line" stderr_is "$(trap_lines "$2" "$3")"$'\n'
  check "$1: nothing on stdout" stdout_empty
  check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
  check "$1: no new file left in the board" no_temporary "$BOARD"
}

# check_tool_failure WHAT NUMBER MESSAGE: as check_failure, for --show and --check, which end a
# failure with the message line "qxvorn: MESSAGE" alone, without the trap's lines.
check_tool_failure() {
  check "$1: not blocked" not_blocked
  check "$1: exits $2" status_is "$2"
  check "$1: the message line alone" stderr_is "qxvorn: $3"$'\n'
  check "$1: nothing on stdout" stdout_empty
  check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
  check "$1: no new file left in the board" no_temporary "$BOARD"
}

# ---- The preloaded helpers (stop_at.c, no_tmpfile.c), each built once per script ----
helper() {  # helper NAME: the helper's library in TOOLS
  if [ ! -e "$TOOLS/$1.so" ]; then
    "${CC:-cc}" -shared -fPIC -O2 -o "$TOOLS/$1.so" "$E2E/$1.c" -ldl || return 1
  fi
  printf '%s' "$TOOLS/$1.so"
}
stop_helper() { helper stop_at; }
# wait_stopped MARK: waits (up to 15 s) for the helper's mark and for the process to stand
# still; sets STOPPED_PID and STOPPED_BYTES.
wait_stopped() {
  local tries=300
  # shellcheck disable=SC2034  # STOPPED_BYTES is for the tests that source this file
  until [ -s "$1" ] && read -r STOPPED_PID STOPPED_BYTES <"$1" &&
        [ "$(sed 's/.*) //' "/proc/$STOPPED_PID/stat" 2>/dev/null | cut -c1)" = T ]; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then echo "  the program never stopped at the chosen point"; return 1; fi
    sleep 0.05
  done
}

# run_acting_at STOP-AT COMMAND...: the run, stopped at STOP-AT (stop_at.c) while COMMAND runs
# with STOPPED_PID set, then let go on unless COMMAND ended it. The libraries in EXTRA_PRELOAD
# come after the stop helper, the settings of the array EXTRA_ENV go into its environment. Sets
# STATUS, and STOPPED to 1 when the program stopped there.
EXTRA_PRELOAD=""
EXTRA_ENV=()
run_acting_at() {
  local stop=$1 runner
  shift
  rm -f "$SAVED/mark"
  PRELOAD=$(stop_helper)${EXTRA_PRELOAD:+:$EXTRA_PRELOAD}
  RUN_ENV=(QX_STOP_AT="$stop" QX_STOP_MARK="$SAVED/mark" "${EXTRA_ENV[@]}")
  run_board &
  runner=$!
  PRELOAD=""
  RUN_ENV=()
  STOPPED=0
  if wait_stopped "$SAVED/mark"; then
    STOPPED=1
    "$@"
    kill -CONT "$STOPPED_PID" 2>/dev/null || true
  fi
  wait "$runner"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
}
stopped_there() { [ "$STOPPED" -eq 1 ] || { echo "  the program never stopped there"; return 1; }; }

# ---- Mounts of their own, in a private mount namespace so that nothing outlives the case ----
# mount_run OPTIONS SETUP: mounts a tmpfs with OPTIONS at mnt/ in the board, runs the shell
# commands SETUP there, runs the program in the board, and copies the mount's content to
# SAVED/mnt-after.
mount_run() {
  rm -rf "$SAVED/mnt-after"
  mkdir -p "$BOARD/mnt" "$SAVED/mnt-after"
  run_board unshare -m sh -c '
    mount -t tmpfs -o "$1" tmpfs mnt && (cd mnt && eval "$2") || exit 200
    saved=$3; shift 3; "$@"; status=$?; cp -a mnt/. "$saved/mnt-after/"; exit $status' \
    sh "$1" "$2" "$SAVED"
}
can_mount() { unshare -m sh -c 'mkdir -p "$1" && mount -t tmpfs -o ro tmpfs "$1"' sh "$SAVED/probe" 2>/dev/null; }

# expect_bulletins BOARD [DATE TIME]: what a complete run must write, into SAVED/expected/.
expect_bulletins() {
  mkdir -p "$SAVED/expected"
  # shellcheck disable=SC2034  # read by the tests that source this file
  EXPECTED_STATUS=$(python3 "$E2E/qx_model.py" expect "$1" "$SAVED/expected" "${@:2}")
}

# ---- A terminal: the tmux server named by $T, its one pane ----
close_terminal() { if [ -n "$T" ]; then $T kill-server 2>/dev/null || true; fi; }
# program_in_terminal ROWS STOP-AT SETTING...: a fresh terminal of 80 columns by ROWS on a tmux
# server of its own (a new session on a server that is still shutting down fails), whose pane
# prints two shell lines ("shell line 1", "shell line 2"), runs the program in the board (its pid
# in SAVED/pid), prints "rc=" and its exit status, and waits. The program stops at STOP-AT
# (stop_at.c, its mark in SAVED/mark; "" for nowhere); the clock is faked by preloading
# libfaketime into the program itself, as the SETTINGs (NAME=VALUE) say: faketime's wrapper would
# run it in a child of its own, which signals sent to the pid must not miss.
TERMINAL_CASE=0
program_in_terminal() {
  local rows=$1 stop=$2 setting settings=""
  shift 2
  for setting in "$@"; do settings+="${setting%%=*}='${setting#*=}' "; done
  close_terminal
  TERMINAL_CASE=$((TERMINAL_CASE + 1))
  T="tmux -L qxterm$$-$TERMINAL_CASE -f /dev/null"
  rm -f "$SAVED/pid" "$SAVED/mark"
  if [ ! -e "$SAVED/pane.sh" ]; then
    cat >"$SAVED/pane.sh" <<'EOF'
cd "$1" || exit 1
echo "shell line 1"
echo "shell line 2"
sh -c 'echo $$ >"$1/pid"; exec env LD_PRELOAD="$2" "$3"' sh "$2" "$3" "$4"
echo "rc=$?"
exec sleep 600
EOF
  fi
  $T new-session -d -s t -x 80 -y "$rows" \
    "env -i PATH='$PATH' LANG=C.UTF-8 TERM=tmux-256color TZ=UTC ASAN_OPTIONS='$ASAN_OPTIONS' \
       $settings QX_STOP_AT='$stop' QX_STOP_MARK='$SAVED/mark' \
       sh '$SAVED/pane.sh' '$BOARD' '$SAVED' '$(stop_helper):$LIBFAKETIME' '$QX_BINARY'"
}
pane() { $T capture-pane -p -t t; }
flags() { $T display -p -t t '#{alternate_on} #{cursor_flag}'; }
flags_are() { [ "$(flags)" = "$1" ] || { echo "  alternate screen, cursor: $(flags)"; return 1; }; }
wait_for() {  # wait_for PATTERN: up to 20 s for a pane line to match
  local tries=200
  until pane | grep -q -- "$1"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then echo "  timed out waiting for '$1'; the pane:"; pane; return 1; fi
    sleep 0.1
  done
}
