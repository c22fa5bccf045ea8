#!/usr/bin/env bash
# The manual page: free of mandoc's complaints at every level, with the sections a reader looks
# for, every option the built program's --help lists, and the version and copyright it prints.
source "$(dirname "$0")/lib.sh"
PAGE=$QX_SOURCE/man/qxvorn.1

command -v mandoc >/dev/null || { echo "FAILED: mandoc is not installed"; exit 1; }
STATUS=0
mandoc -Tlint -Wstyle "$PAGE" >"$SAVED/lint" 2>&1 || STATUS=$?
check "mandoc -Tlint finds nothing" test "$STATUS" -eq 0 -a ! -s "$SAVED/lint"
[ -s "$SAVED/lint" ] && cat "$SAVED/lint"

MANWIDTH=80 mandoc -Tascii "$PAGE" | col -b >"$SAVED/page"
has_section() { grep -qx -- "$1" "$SAVED/page" || { echo "  no section $1"; return 1; }; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS CONFIGURATION DIAGNOSTICS "EXIT STATUS" \
               ENVIRONMENT FILES EXAMPLES "SEE ALSO" AUTHORS COPYRIGHT; do
  check "section $section" has_section "$section"
done

# Each option line of the usage text, "  -C, --directory=DIR  ...", names a short and a long form.
names_option() { grep -qF -- "$1" "$SAVED/page" || { echo "  the page does not name $1"; return 1; }; }
"$QX_BINARY" --help | sed -n 's/^  \(-[A-Za-z]\), \(--[a-z-]*\).*/\1 \2/p' >"$SAVED/options"
check "the usage text lists options" test -s "$SAVED/options"
while read -r short long; do
  check "the page names $short" names_option "$short"
  check "the page names $long" names_option "$long"
done <"$SAVED/options"

# One word for one thing: the page says "directory", as --help does.
says_directory() { ! grep -n folder "$SAVED/page"; }
check "the page says directory, never folder" says_directory

check "the page's version is the program's" \
  grep -qF "$("$QX_BINARY" --version | head -n 1)" <(sed -n 1p "$PAGE")
check "the page's copyright is the program's" \
  grep -qF "$("$QX_BINARY" --version | sed -n 2p)" "$SAVED/page"
finish
