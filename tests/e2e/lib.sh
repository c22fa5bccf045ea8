# Shared helpers for the end-to-end tests: a temporary board folder and the program run in it.
set -euo pipefail
# faketime preloads its library into the program: a sanitizer build must let it come first.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

: "${QX_BINARY:?QX_BINARY must name the built qxvorn program}"
: "${QX_SOURCE:?QX_SOURCE must name the source tree}"

BOARD=$(mktemp -d)
trap 'rm -rf "$BOARD"' EXIT
failures=0

# Runs the program in the board folder at a frozen moment, outside a terminal. Sets STATUS and
# leaves its output in $BOARD/stdout and $BOARD/stderr.
run_board() {
  STATUS=0
  (cd "$BOARD" && TZ=UTC faketime -f "${QX_MOMENT:-2026-12-09 14:05:07}" "$QX_BINARY" \
      </dev/null >"$BOARD/stdout" 2>"$BOARD/stderr") || STATUS=$?
}

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

same_file() { cmp -s "$1" "$2" || { echo "  $1 differs from $2:"; cmp "$1" "$2" | head -3; return 1; }; }

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
