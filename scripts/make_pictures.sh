#!/usr/bin/env bash
# Renders the two bulletins of the example board to PNG, as the board's callers see them, with
# ansilove: the board run in a scratch folder at a fixed moment (the one the golden texts of
# tests/golden/example_board were written at), its @XY@ colour codes written as ansilove's
# "@X" and the same two hex digits, each bulletin rendered in the PC's 80x25 font; and the ranked
# bulletin as the board's web page (qxvorn --show --format=html) in headless Chromium.
#
#   scripts/make_pictures.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$(realpath "${1:?the built qxvorn program}")
output=$(realpath "${2:?the folder the pictures go into}")
here=$(cd "$(dirname "$0")/.." && pwd)
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)

board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cp "$here/examples/board/qxvorn.cfg" "$here/examples/board/downloads.log" "$board/"
(cd "$board" && env TZ=UTC FAKETIME="2026-12-09 14:05:07" LD_PRELOAD="$libfaketime" "$program" \
   </dev/null)

mkdir -p "$output"
for bulletin in areas ranked; do
  LC_ALL=C sed 's/@\([0-9A-Fa-f]\)\([0-9A-Fa-f]\)@/@X\1\2/g' "$board/$bulletin.bbs" \
    >"$board/$bulletin.shown"
  ansilove -q -t pcb -f 80x25 -o "$output/$bulletin.png" "$board/$bulletin.shown"
  echo "pictures: $output/$bulletin.png"
done

# The page's grid is 80 cells of 16-pixel rows inside a margin of 8: the window holds the 17 rows.
"$program" --show "$board/ranked.bbs" --format=html >"$board/ranked.html"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$board/profile" --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=790,288 --screenshot="$output/ranked-web.png" "file://$board/ranked.html" \
  >/dev/null 2>&1 </dev/null
echo "pictures: $output/ranked-web.png"
