# Shared by the fault tests (source after lib.sh): guarded runs in the board folder, runs as user
# nobody, the stop helper, and checks of the trap's lines and of what is left on disk.
E2E=$QX_SOURCE/tests/e2e
GOLDEN=$QX_SOURCE/tests/golden/five_areas
MOMENT="2026-12-09 14:05:07"
MISSING="A file(s) specified in QXVORNS.CFG does not exist... aborting..."
ADVICE="Please check the location of all files, and whether the drive is ready."
OLD_AREAS=$'old areas bulletin\r\n'
OLD_RANKED=$'old ranked bulletin\r\n'
AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
SAVED=$(mktemp -d)
trap 'rm -rf "$BOARD" "$SAVED"' EXIT
chmod 755 "$BOARD"  # user nobody must reach the board folder

general_message() { printf 'Unspecified error has occurred.... Error  %s \n%s\n' "$1" "$ADVICE"; }
message_for() { if [ "$1" -eq 53 ]; then printf '%s\n' "$MISSING"; else general_message "$1"; fi; }

# The golden board with old bulletins in place, and a copy of its inputs to compare with later.
fresh_board() {
  find "$BOARD" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  cp "$GOLDEN/qxvorn.cfg" "$GOLDEN/downloads.log" "$BOARD/"
  chmod 644 "$BOARD/qxvorn.cfg" "$BOARD/downloads.log"
  printf '%s' "$OLD_AREAS" >"$BOARD/areas.bbs"
  printf '%s' "$OLD_RANKED" >"$BOARD/ranked.bbs"
  keep_inputs
}
keep_inputs() { cp "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg"; cp "$BOARD/downloads.log" "$SAVED/downloads.log"; }
config_with() {  # config_with LOG AREAS RANKED: the golden areas under other paths
  { printf '%s\r\n' "$1" "$2" "$3"; tail -n +4 "$GOLDEN/qxvorn.cfg"; } >"$BOARD/qxvorn.cfg"
  keep_inputs
}

# Runs the program in the board folder at the frozen moment, outside a terminal, under a guard
# of 20 s; PREFIX (prlimit, setpriv, unshare...) goes before it, and the settings of the array
# RUN_ENV (QX_STOP_AT=...) into its environment. The clock is faked by preloading libfaketime into
# the program alone, after the libraries in PRELOAD: faketime's wrapper would run the program in
# a child of its own, out of the guard's reach, and the library leaves a shared-memory segment
# behind in every process that execs another. Standard error goes through a pipe, so that a
# file-size limit cannot cut the trap's lines. Sets STATUS; leaves stdout and stderr in SAVED.
LIBFAKETIME=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)
PRELOAD=""
RUN_ENV=()
run_guarded() {  # run_guarded [PREFIX...]
  rm -f "$SAVED/status"
  { (cd "$BOARD" && exec timeout -k 5 20 "$@" env TZ=UTC "${RUN_ENV[@]}" FAKETIME="$MOMENT" \
        LD_PRELOAD="${PRELOAD:+$PRELOAD:}$LIBFAKETIME" "$QX_BINARY" \
        </dev/null 2>&1 >"$SAVED/stdout") || echo $? >"$SAVED/status"; } | cat >"$SAVED/stderr"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
}
run_as_nobody() { run_guarded "${AS_NOBODY[@]}" "$@"; }

stderr_is() { diff <(printf '%s' "$1") "$SAVED/stderr"; }
status_is() { [ "$STATUS" -eq "$1" ] || { echo "  exit status $STATUS, not $1"; return 1; }; }
not_blocked() { [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ] || { echo "  the 20 s guard fired"; return 1; }; }
stdout_empty() { [ ! -s "$SAVED/stdout" ] || { echo "  stdout: $(head -c 80 "$SAVED/stdout")"; return 1; }; }
inputs_unchanged() { same_file "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg" && same_file "$BOARD/downloads.log" "$SAVED/downloads.log"; }
holds() { diff <(printf '%s' "$2") "$1" >/dev/null || { echo "  $1 holds: $(head -c 80 "$1" | cat -v)"; return 1; }; }
absent() { [ ! -e "$1" ] || { echo "  $1 exists"; return 1; }; }
holds_prefix() {  # holds_prefix FILE EXPECTED BYTES: exactly the first BYTES bytes of EXPECTED
  cmp -s "$1" <(head -c "$3" "$2") || { echo "  $1: $(stat -c %s "$1") bytes, want the first $3 of $2"; cmp "$1" <(head -c "$3" "$2") | head -2; return 1; }
}

# check_failure WHAT NUMBER: the run ended in the trap with NUMBER, said so on standard error and
# on nothing else, did not block, and left the inputs alone.
check_failure() {
  check "$1: not blocked" not_blocked
  check "$1: exits $2" status_is "$2"
  check "$1: the trap's lines for $2" stderr_is "$(message_for "$2")"$'\n'
  check "$1: nothing on stdout" stdout_empty
  check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
}

# The stop helper, built once per script.
stop_helper() {
  if [ ! -e "$SAVED/stop_at.so" ]; then
    "${CC:-cc}" -shared -fPIC -O2 -o "$SAVED/stop_at.so" "$E2E/stop_at.c" -ldl
  fi
  printf '%s' "$SAVED/stop_at.so"
}
# wait_stopped MARK: waits (up to 15 s) for the helper's mark and for the process to stand
# still; sets STOPPED_PID and STOPPED_BYTES.
wait_stopped() {
  local tries=300
  until [ -s "$1" ] && read -r STOPPED_PID STOPPED_BYTES <"$1" &&
        [ "$(sed 's/.*) //' "/proc/$STOPPED_PID/stat" 2>/dev/null | cut -c1)" = T ]; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then echo "  the program never stopped at the chosen point"; return 1; fi
    sleep 0.05
  done
}

# expect_bulletins BOARD [DATE TIME]: what a complete run must write, into SAVED/expected/.
expect_bulletins() {
  mkdir -p "$SAVED/expected"
  EXPECTED_STATUS=$(python3 "$E2E/qx_model.py" expect "$1" "$SAVED/expected" "${@:2}")
}
