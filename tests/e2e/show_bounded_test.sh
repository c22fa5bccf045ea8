#!/usr/bin/env bash
# `qxvorn --show` is a filter: it writes each block as it reads it, in memory of a bounded size
# whatever the length of its input or of a line. 200 MB on standard input (one line of lone line
# feeds, as `yes` writes, and CR LF lines), a 200 MB sparse file (one line of NULs), in each form,
# stay under 64 MiB of resident memory (GNU time's maximum resident set); an endless input is
# written while it comes, so that a reader that stops reading ends it.
source "$(dirname "$0")/lib.sh"

LIMIT_KIB=$((64 * 1024))
if grep -q __asan_init "$QX_BINARY"; then
  # AddressSanitizer's shadow and its quarantine of freed blocks come on top of the program's
  # own memory: without the quarantine the bound is still far below the input's size.
  export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0:detect_leaks=0"
  LIMIT_KIB=$((128 * 1024))
fi
SIZE=$((200 * 1000 * 1000))

# peak_of FORM INPUT_COMMAND...: runs `INPUT_COMMAND | qxvorn --show - --format=FORM` (or
# --show FILE when the command is "file PATH") into /dev/null; PEAK is its maximum resident
# set in KiB, STATUS its exit status.
peak_of() {
  local form=$1
  shift
  STATUS=0
  if [ "$1" = file ]; then
    /usr/bin/time -v -o "$SAVED/time" timeout -k 5 120 "$QX_BINARY" --show "$2" --format="$form" \
      >/dev/null 2>"$SAVED/stderr" || STATUS=$?
  else
    set +e
    "$@" | /usr/bin/time -v -o "$SAVED/time" timeout -k 5 120 "$QX_BINARY" --show - \
      --format="$form" >/dev/null 2>"$SAVED/stderr"
    STATUS=${PIPESTATUS[1]}
    set -e
  fi
  echo "note: $form, $1 ${2:-}: $(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' \
    "$SAVED/time") KiB at most"
  PEAK=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$SAVED/time")
}
under_limit() {
  if [ "${PEAK:-0}" -gt 0 ] && [ "$PEAK" -lt "$LIMIT_KIB" ]; then return 0; fi
  echo "  maximum resident set ${PEAK:-unknown} KiB, the limit $LIMIT_KIB KiB"
  return 1
}

truncate -s "$SIZE" "$SAVED/sparse.bbs"
while IFS='|' read -r what form input; do
  read -r -a command <<<"$input"
  peak_of "$form" "${command[@]}"
  check "$what, --format=$form: exits 0" status_is 0
  check "$what, --format=$form: stays under the limit" under_limit
done <<EOF2
yes, one line of 200 MB|text|eval yes | head -c $SIZE
yes, one line of 200 MB|terminal|eval yes | head -c $SIZE
yes, one line of 200 MB|html|eval yes | head -c $SIZE
CR LF lines of 200 MB|ansi|eval yes @1F@y$'\r' | head -c $SIZE
a sparse file of 200 MB|text|file $SAVED/sparse.bbs
a sparse file of 200 MB|html|file $SAVED/sparse.bbs
EOF2

# Written as it is read: an endless input whose reader stops after a megabyte ends the program
# (a broken pipe) long before the guard; what came out is the input's text.
set +e
yes | timeout -k 5 60 "$QX_BINARY" --show - 2>"$SAVED/stderr" | head -c 1000000 >"$SAVED/stdout"
statuses=("${PIPESTATUS[@]}")
set -e
check "yes | qxvorn --show - | head: ends when its reader stops, not at the guard" \
  test "${statuses[1]}" -ne 124 -a "${statuses[1]}" -ne 137
check "yes | qxvorn --show - | head: a megabyte of the text" \
  test "$(tr -d 'y◙' <"$SAVED/stdout" | wc -c)" -eq 0 -a "$(wc -c <"$SAVED/stdout")" -eq 1000000

# Each line goes out as soon as its line end comes, before the input ends.
mkfifo "$SAVED/input"
timeout -k 5 30 "$QX_BINARY" --show - <"$SAVED/input" >"$SAVED/stdout" 2>"$SAVED/stderr" &
shower=$!
exec 3>"$SAVED/input"
printf '@1F@first line\r\n' >&3
for _ in $(seq 100); do grep -q 'first line' "$SAVED/stdout" && break; sleep 0.1; done
check "a line is written before the input ends" grep -q 'first line' "$SAVED/stdout"
exec 3>&-
wait "$shower" || true
finish
