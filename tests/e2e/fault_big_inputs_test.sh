#!/usr/bin/env bash
# Big and hostile logs and configurations, made at test time with fixed seeds: 100 MB of random
# bytes, one 10 MB line, a log of byte 26 only, 70000 lines with 70000 markers, 600 areas. Every
# run must end as the model of the run says: a complete run whose bulletins are equal to the
# model's byte for byte, or the numbered error it names with the message line the case expects;
# never a crash, a hang or a stray byte.
source "$(dirname "$0")/lib.sh"

# big_case WHAT [MESSAGE]: runs the board as it stands and compares everything with the model;
# MESSAGE is the message line ("qxvorn: " and MESSAGE) should the model name an error.
# too_long LINE: the message line's words for a log line longer than the longest there is.
too_long() { printf 'downloads.log:%s: longer than 32766 bytes' "$1"; }
LINE_FEED_HINT="; lines end in CR LF, a line feed alone does not end a line"
TOO_SHORT="downloads.log: fewer than 3 lines: the log's two heading lines and at least one more"
big_case() {
  keep_inputs
  rm -f "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
  expect_bulletins "$BOARD"
  echo "$1: the model says $EXPECTED_STATUS"
  run_board
  if [ "$EXPECTED_STATUS" -eq 0 ]; then
    check "$1: not blocked" not_blocked
    check "$1: a complete run exits 0" status_is 0
    check "$1: nothing on stderr" stderr_empty
    check "$1: nothing on stdout" stdout_empty
    check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
    check "$1: first bulletin as modelled" same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs"
    check "$1: ranked bulletin as modelled" same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs"
  else
    check_failure "$1" "$EXPECTED_STATUS" "${2:-(no message line expected for this case)}"
    check "$1: no bulletin written" absent "$BOARD/areas.bbs"
  fi
}
# log_from PYTHON: the log downloads.log written by the Python statements (with `out`, a binary
# file, and `random`, seeded).
log_from() {
  python3 -c "import random, sys; random.seed(1997); out = open(sys.argv[1], 'wb'); $1" \
    "$BOARD/downloads.log"
}
fresh_board

# 100 MB of random bytes: their first byte 26 ends the data early.
log_from 'out.write(random.randbytes(100 << 20))'
big_case "100 MB of random bytes" "$TOO_SHORT"
# The same bytes with no byte 26, read to the end: NULs, lone LFs, LF CR, every byte there is.
log_from 'out.write(random.randbytes(100 << 20).replace(b"\x1a", b"\x1b"))'
big_case "100 MB of random bytes without byte 26"

log_from 'out.write(b"first\r\nsecond\r\n" + b"x" * (10 << 20) + b" (AREA 1)\r\nlast\r\n")'
big_case "a 10 MB line after two short ones" "$(too_long 3)"
log_from 'out.write(b"y" * (10 << 20) + b"\r\n")'
big_case "one 10 MB line" "$(too_long 1)"
check "one 10 MB line: the model says error 5" test "$EXPECTED_STATUS" -eq 5

# The longest line there is, 32766 bytes, amid 3000 short ones, and one byte more: as delivered,
# after NULs vanish, with a marker at its very end and an LF CR inside that stays in it.
for shape in "32766 0" "32767 0" "32767 1" "32768 2" "32766 0 lfcr" "32767 0 lfcr"; do
  log_from "
n, nuls, lfcr = [int(x) for x in '$shape'.split()[:2]] + ['lfcr' in '$shape']
line = bytearray(b'x' * (n - 8) + b'(AREA 1)')
for k in range(nuls):
    line[100 + 7 * k] = 0
if lfcr:
    line[5000:5002] = b'\\n\\r'
for k in range(3000):
    out.write(b'file%d (AREA %d)\\r\\n' % (k, k % 5 + 1))
    if k == 1500:
        out.write(bytes(line) + b'\\r\\n')"
  # After the 1501 records k = 0 to 1500; a line feed alone inside says how lines end.
  hint=""
  if [[ $shape == *lfcr ]]; then hint=$LINE_FEED_HINT; fi
  big_case "a line of $shape" "$(too_long 1502)$hint"
done
check "a line of 32767 bytes: the model says error 5" test "$EXPECTED_STATUS" -eq 5

log_from 'out.write(b"\x1a" * (1 << 20))'
big_case "a log of byte 26 only" "$TOO_SHORT"
check "a log of byte 26 only: the model says error 62" test "$EXPECTED_STATUS" -eq 62

# 70000 lines, one marker each, in any letter case, spread over the five areas so that every
# count passes the old 16-bit limits of 32767 lines and downloads in total.
log_from '
areas = [1] * 30000 + [2] * 20000 + [3] * 15000 + [4] * 4000 + [5] * 1000
random.shuffle(areas)
for k, area in enumerate(areas):
    word = random.choice([b"AREA", b"area", b"Area", b"aReA"])
    out.write(b"%d file%05d.zip (%s %d) by caller %d\r\n" % (k, k, word, area, k % 97))'
big_case "70000 lines and 70000 markers"
check "70000 markers: the total is in the bulletin" \
  grep -q "Total downloads logged:  70000   Log processed" "$BOARD/areas.bbs"
check "70000 markers: 30000 for the first area" grep -aq "$(printf 'Games%21s30000(42%%)' '')" "$BOARD/areas.bbs"

# 600 areas: names cut at 24 bytes, names of blanks, repeated names, empty lines between; markers
# for every area, for none (0), for numbers past the last area and for numbers below 0.
python3 - "$BOARD" <<'EOF'
import random, sys
random.seed(600)
board = sys.argv[1]
names = []
for k in range(1, 601):
    names.append(random.choice([b"Area %d" % k, b"A very long area name number %d" % k, b" " * (k % 30 + 1),
                                b"Games", b"\xb0\xb1 %d \xdb" % k, b"x" * 24]))
with open(board + "/qxvorn.cfg", "wb") as f:
    f.write(b"  downloads.log \r\nareas.bbs\r\n ranked.bbs\r\n")
    for k, name in enumerate(names):
        f.write(name + b"\r\n" + (b"\r\n" if k % 50 == 0 else b""))
with open(board + "/downloads.log", "wb") as f:
    for k in range(40000):
        area = random.choice([random.randint(1, 600), random.randint(1, 20), 0, 601, 999, -1])
        f.write(b"file%d.zip (AREA %d)\r\n" % (k, area))
EOF
big_case "600 areas"
check "600 areas: 300 table lines" test "$(wc -l <"$BOARD/areas.bbs")" -eq 310

# More than 999 areas: after three digits the digits that follow belong to the number. The same
# log on a board of 1300 areas and of 999: markers for 999, 1000, 1234 and 1300, 7 of each.
board_of_areas() {
  python3 - "$BOARD" "$1" <<'EOF'
import sys
board, areas = sys.argv[1], int(sys.argv[2])
with open(board + "/qxvorn.cfg", "wb") as f:
    f.write(b"downloads.log\r\nareas.bbs\r\nranked.bbs\r\n")
    f.write(b"".join(b"Area %d\r\n" % k for k in range(1, areas + 1)))
with open(board + "/downloads.log", "wb") as f:
    f.write(b"Download log\r\n============\r\n")
    for k in range(28):
        f.write(b"file%d.zip (AREA %d)\r\n" % (k, (999, 1000, 1234, 1300)[k % 4]))
EOF
}
# area_row NAME COUNT: whether the first bulletin gives area NAME that many downloads.
area_row() { grep -aq "$(printf '@07@%-25s %-4s' "$1" "$2")(" "$BOARD/areas.bbs"; }
board_of_areas 1300
big_case "1300 areas"
for area in 999 1000 1234 1300; do
  check "1300 areas: area $area counts its own markers" area_row "Area $area" 7
done
check "1300 areas: area 123 counts none" area_row "Area 123" 0
board_of_areas 999
big_case "999 areas, the same log"
check "999 areas: 999 counts for area 999" area_row "Area 999" 7
check "999 areas: 1000 counts for area 100" area_row "Area 100" 7
check "999 areas: 1234 counts for area 123" area_row "Area 123" 7
check "999 areas: 1300 counts for area 130" area_row "Area 130" 7
finish
