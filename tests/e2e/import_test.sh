#!/usr/bin/env bash
# --import=synchronet|enigma DIR: platform trees made here from the documented formats, imported
# into a board and run end to end. The bulletins are those of a board whose log is written by hand
# with the counts told by hand (the model of qx_model.py lays them out); the database is read and
# never written, with a writer holding it open, stopped, and by a user who may not write its
# folder; a second import keeps every number; each bad input leaves the board as it was.
source "$(dirname "$0")/lib.sh"

# The platforms' trees live in TOOLS, which user nobody may enter.
PLATFORMS=$TOOLS/platforms
mkdir -p "$PLATFORMS"
chmod 755 "$PLATFORMS"
SBBS=$PLATFORMS/sbbs
ENIGMA=$PLATFORMS/enigma
DB=$ENIGMA/db/file.sqlite3
RUN_ARGS=()

import() {  # import ARGS...: the program with ARGS in the board
  RUN_ARGS=("$@")
  run_board
  RUN_ARGS=()
}
import_as_nobody() {
  RUN_ARGS=("$@")
  run_as_nobody
  RUN_ARGS=()
}
# downloads_of N: the lines of the board's log that count for area N.
downloads_of() { grep -c "(AREA $1)"$'\r'"\$" "$BOARD/downloads.log" || true; }
# expected_board COUNT...: the bulletins of a board of the areas of the board's qxvorn.cfg whose
# log, written by hand, holds COUNT downloads of area 1, the next of area 2, and so on.
expected_board() {
  local hand=$SAVED/hand k=0 count
  rm -rf "$hand" "$SAVED/expected"
  mkdir -p "$hand"
  cp "$BOARD/qxvorn.cfg" "$hand/"
  { printf 'heading\r\nheading\r\n'
    for count; do
      k=$((k + 1))
      for ((n = 0; n < count; n++)); do printf 'FILE.ZIP (AREA %d)\r\n' "$k"; done
    done
    printf 'end\r\n'; } >"$hand/downloads.log"
  expect_bulletins "$hand"
}
bulletins_expected() {
  same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs" &&
    same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs"
}
keep_board() { rm -rf "$SAVED/kept"; cp -a "$BOARD" "$SAVED/kept"; }
board_as_kept() { diff -r "$SAVED/kept" "$BOARD" >/dev/null || { echo "  the board changed"; diff -r "$SAVED/kept" "$BOARD" | head -5; return 1; }; }

# ---- Synchronet ----
# Two libraries whose short names hold blanks, a directory without name=, keys indented by a tab.
mkdir -p "$SBBS/ctrl" "$SBBS/data/logs"
printf '%s\r\n' '[lib:Main Files]' $'\tdescription=Main library' '[lib:Retro Games]' \
  $'\tdescription=Retro games' '[dir:Main Files:UPLOADS]' $'\tname=New Uploads' \
  $'\tdescription=New Uploads' '[dir:Main Files:UTILS]' $'\tdescription=Utilities' \
  '[dir:Retro Games:DOOM]' $'\tname=Doom Wads' $'\tdescription=Doom & Quake' >"$SBBS/ctrl/file.ini"
# Two days whose names sort the other way round from their dates: 12-31-2025 in CR LF, then
# 01-01-2026 in line feeds alone.
printf '%s\r\n' '@  11:23p  Wed Dec 31 2025            Node   1' '++ (0001)  Sysop  Logon 3 - 1' \
  'D- downloaded DOOM2.WAD (14604 bytes) from Retro Games Doom Wads' \
  'D- downloaded PKZ204G.EXE from Main Files UTILS' \
  'D! attempted to download BIG.ZIP (2,431,123) from Main Files UTILS' \
  'U+ uploaded NEW.ZIP (100 bytes) to Main Files New Uploads' \
  'D- downloaded QWK packet' >"$SBBS/data/logs/123125.log"
printf '%s\n' 'D- downloaded from Retro Games Doom Wads: /sbbs/files/doom/E1M1.WAD (2,431,123 bytes)' \
  'D- downloaded GAME FILE.ZIP (1024 bytes) from Main Files New Uploads' \
  'D- downloaded attached file: NOTE.TXT' 'D- downloaded /home/sbbs/backup.tgz (12 bytes)' \
  'D- downloaded X.ZIP from Nowhere Land' 'D- downloaded ARJ.EXE from Main Files UTILS' \
  >"$SBBS/data/logs/010126.log"
chmod -R a+rX "$PLATFORMS"

empty_board
import --import=synchronet "$SBBS"
check "synchronet: exits 0" status_is 0
check "synchronet: the area matching no directory told, and the new qxvorn.cfg" stderr_is \
  "qxvorn: $SBBS/data/logs: warning: not counted: 1 download from \"Nowhere Land\", which no directory of $SBBS/ctrl/file.ini is
qxvorn: qxvorn.cfg: written, with 3 areas named as the platform names them
"
check "synchronet: qxvorn.cfg names the areas by their descriptions" holds "$BOARD/qxvorn.cfg" \
  $'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nNew Uploads\r\nUtilities\r\nDoom & Quake\r\n'
check "synchronet: qxvorn.map keys the areas by their short names" holds "$BOARD/qxvorn.map" \
  $'1 Main Files New Uploads\r\n2 Main Files UTILS\r\n3 Retro Games Doom Wads\r\n'
check "synchronet: the log's downloads in the order of their days" holds \
  <(tail -n +3 "$BOARD/downloads.log") $'2025-12-31  DOOM2.WAD  (AREA 3)\r\n2025-12-31  PKZ204G.EXE  (AREA 2)\r\n2026-01-01  E1M1.WAD  (AREA 3)\r\n2026-01-01  GAME FILE.ZIP  (AREA 1)\r\n2026-01-01  ARJ.EXE  (AREA 2)\r\n'
check "synchronet: the heading says what the log was made from" grep -q \
  "^Derived by qxvorn --import=synchronet on 12-09-2026 at 14:05:07 from Synchronet's 2 daily logs in $SBBS/data/logs, 2025-12-31 to 2026-01-01"$'\r'"\$" \
  "$BOARD/downloads.log"
check "synchronet: the board's folder holds the three files" folder_holds "$BOARD" \
  qxvorn.cfg qxvorn.map downloads.log
run_board
check "synchronet: the run after it exits 0" status_is 0
expected_board 1 2 2
check "synchronet: the bulletins of the hand-counted board" bulletins_expected

# --check with --import: the finding on standard output, nothing written.
keep_board
import --check --import=synchronet "$SBBS"
check "synchronet --check: exits 1 for the finding" status_is 1
check "synchronet --check: the finding and the summary" stdout_is \
  "$SBBS/data/logs: warning: not counted: 1 download from \"Nowhere Land\", which no directory of $SBBS/ctrl/file.ini is
$SBBS: 3 areas, 5 downloads counted
"
check "synchronet --check: nothing written" board_as_kept

# A new directory, first in its library: it takes the next number, every other keeps its own.
sed -i 's/^\[dir:Main Files:UPLOADS\]\r$/[dir:Main Files:ANSI]\r\n\tname=ANSI Art\r\n\tdescription=ANSI \& ASCII art\r\n&/' \
  "$SBBS/ctrl/file.ini"
printf '%s\r\n' 'D- downloaded ACID.ANS (100 bytes) from Main Files ANSI Art' \
  'D- downloaded ICE.ANS from Main Files ANSI Art' >"$SBBS/data/logs/010226.log"
chmod a+r "$SBBS/data/logs/010226.log"
import --import=synchronet "$SBBS"
check "a new directory: exits 0" status_is 0
check "a new directory: told on standard error" grep -qxF \
  'qxvorn: qxvorn.cfg: area 4 "ANSI & ASCII art" added, new on the platform (Main Files ANSI Art)' \
  "$SAVED/stderr"
check "a new directory: added to qxvorn.cfg, the rest kept" holds "$BOARD/qxvorn.cfg" \
  $'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nNew Uploads\r\nUtilities\r\nDoom & Quake\r\nANSI & ASCII art\r\n'
check "a new directory: added to qxvorn.map, every old number kept" holds "$BOARD/qxvorn.map" \
  $'1 Main Files New Uploads\r\n2 Main Files UTILS\r\n3 Retro Games Doom Wads\r\n4 Main Files ANSI Art\r\n'
check "a new directory: the old areas' downloads under their old numbers" \
  test "$(downloads_of 1) $(downloads_of 2) $(downloads_of 3) $(downloads_of 4)" = "1 2 2 2"
run_board
expected_board 1 2 2 2
check "a new directory: the bulletins of the hand-counted board" bulletins_expected

# The README's nightly line, run as cron runs it: the import, then the run, into the log.
RECIPE=$(sed -nE 's/^ *20 4 \* \* \* (.*--import=synchronet.*)$/\1/p' "$QX_SOURCE/README.md")
check "the README gives the nightly line of an import" test -n "$RECIPE"
RECIPE=${RECIPE//\/usr\/bin\/qxvorn/$QX_BINARY}
RECIPE=${RECIPE//\/srv\/bbs/$BOARD}
RECIPE=${RECIPE// \/sbbs/ $SBBS}
RECIPE=${RECIPE//logger -t qxvorn/cat >\"$SAVED/logged\"}
rm "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
STATUS=0
/bin/sh -c "$RECIPE" </dev/null >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
check "the README's nightly line: exits 0" status_is 0
check "the README's nightly line: the bulletins" test -s "$BOARD/areas.bbs" -a -s "$BOARD/ranked.bbs"
check "the README's nightly line: the finding in the log" grep -q "Nowhere Land" "$SAVED/logged"

# A first import into a board whose qxvorn.cfg names areas already: they keep their numbers, the
# platform's come after them, each told.
rm -rf "$SAVED/imported"
cp -a "$BOARD" "$SAVED/imported"
fresh_board bare
# Its own log is history: the import refuses it and writes nothing, until it is moved away.
cp "$BOARD/downloads.log" "$SAVED/own.log"
import --import=synchronet "$SBBS"
check "a board of its own log: refused with 75" status_is 75
check "a board of its own log: the message line says what to do" \
  grep -q '^qxvorn: downloads.log: is a log that no import wrote.*move it away' "$SAVED/stderr"
check "a board of its own log: kept" same_file "$BOARD/downloads.log" "$SAVED/own.log"
check "a board of its own log: qxvorn.cfg kept" same_file "$BOARD/qxvorn.cfg" "$SAVED/qxvorn.cfg"
check "a board of its own log: no map" test ! -e "$BOARD/qxvorn.map"
mv "$BOARD/downloads.log" "$BOARD/downloads.old"
import --import=synchronet "$SBBS"
check "a board of its own areas: exits 0" status_is 0
{ cat "$SAVED/qxvorn.cfg"; printf '%s\r\n' 'ANSI & ASCII art' 'New Uploads' 'Utilities' 'Doom & Quake'; } \
  >"$SAVED/cfg.expected"
check "a board of its own areas: the platform's areas after its own" \
  same_file "$BOARD/qxvorn.cfg" "$SAVED/cfg.expected"
check "a board of its own areas: the map numbers them from 6" holds "$BOARD/qxvorn.map" \
  $'6 Main Files ANSI Art\r\n7 Main Files New Uploads\r\n8 Main Files UTILS\r\n9 Retro Games Doom Wads\r\n'
check "a board of its own areas: each added area told" \
  test "$(grep -c '^qxvorn: qxvorn.cfg: area [6-9] ".*" added, new on the platform' "$SAVED/stderr")" -eq 4
check "a board of its own areas: its log is the derived one" \
  test "$(downloads_of 6) $(downloads_of 7) $(downloads_of 8) $(downloads_of 9)" = "2 1 2 2"
empty_board
cp -a "$SAVED/imported/." "$BOARD/"

# A board with no downloads yet: a log the run takes, and bulletins of 0.
QUIET=$PLATFORMS/quiet
mkdir -p "$QUIET/ctrl"
printf '%s\r\n' '[lib:Main]' '[dir:Main:FILES]' 'description=Files' >"$QUIET/ctrl/file.ini"
chmod -R a+rX "$QUIET"
rm -rf "$SAVED/imported"
cp -a "$BOARD" "$SAVED/imported"
empty_board
import --import=synchronet "$QUIET"
check "no downloads yet: the import exits 0" status_is 0
run_board
check "no downloads yet: the run takes the log" status_is 0
expected_board 0
check "no downloads yet: bulletins of 0" bulletins_expected
empty_board
cp -a "$SAVED/imported/." "$BOARD/"

# ---- Bad inputs: one message line, the board as it was ----
keep_board
import --import=synchronet "$PLATFORMS/nothing"
check "a missing DIR: exits 76" status_is 76
check "a missing DIR: one message line" stderr_is "qxvorn: $PLATFORMS/nothing: No such file or directory"$'\n'
check "a missing DIR: the old log, map and qxvorn.cfg" board_as_kept
import --import=synchronet "$PLATFORMS"
check "a DIR that is not Synchronet's: exits 53" status_is 53
check "a DIR that is not Synchronet's: says so" stderr_is \
  "qxvorn: $PLATFORMS/ctrl/file.ini: not found: not a Synchronet folder"$'\n'
check "a DIR that is not Synchronet's: the board as it was" board_as_kept
chmod 600 "$SBBS/ctrl/file.ini"
import_as_nobody --import=synchronet "$SBBS"
check "a file.ini user nobody may not read: exits 75" status_is 75
check "a file.ini user nobody may not read: one message line" stderr_is \
  "qxvorn: $SBBS/ctrl/file.ini: Permission denied"$'\n'
check "a file.ini user nobody may not read: the board as it was" board_as_kept
chmod 644 "$SBBS/ctrl/file.ini"
python3 -c 'import sys; sys.stdout.write("D- downloaded " + "x" * 40000 + " from Main Files UTILS\r\n")' \
  >"$SBBS/data/logs/010326.log"
import --import=synchronet "$SBBS"
check "a log line too long: exits 5" status_is 5
check "a log line too long: names the log and the line" stderr_is \
  "qxvorn: $SBBS/data/logs/010326.log:1: longer than 32766 bytes"$'\n'
check "a log line too long: the board as it was" board_as_kept
rm "$SBBS/data/logs/010326.log"
for arguments in "--import=wildcat $SBBS" "--import=synchronet" "--import=enigma $SBBS extra"; do
  read -r -a words <<<"$arguments"
  import "${words[@]}"
  check "$arguments: a usage error" status_is 2
  check "$arguments: two lines on standard error" test "$(wc -l <"$SAVED/stderr")" -eq 2
  check "$arguments: the board as it was" board_as_kept
done

# ---- ENiGMA ----
mkdir -p "$ENIGMA/db"
schema() {
  cat <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE file(file_id INTEGER PRIMARY KEY, area_tag VARCHAR NOT NULL,
  file_sha256 VARCHAR NOT NULL, file_name, storage_tag VARCHAR NOT NULL,
  storage_tag_rel_path VARCHAR DEFAULT NULL, desc, desc_long, upload_timestamp DATETIME NOT NULL);
CREATE TABLE file_meta(file_id INTEGER NOT NULL, meta_name VARCHAR NOT NULL,
  meta_value VARCHAR NOT NULL, UNIQUE(file_id, meta_name, meta_value));
INSERT INTO file VALUES(1, 'retro_games', 'a1', 'DOOM.ZIP', 's', NULL, 'd', 'l', '2024-01-01');
INSERT INTO file VALUES(2, 'retro_games', 'a2', 'KEEN.ZIP', 's', NULL, 'd', 'l', '2024-01-01');
INSERT INTO file VALUES(3, 'utils', 'a3', 'PKZ.EXE', 's', NULL, 'd', 'l', '2024-01-01');
INSERT INTO file VALUES(4, 'ansi_art', 'a4', 'ACID.ANS', 's', NULL, 'd', 'l', '2024-01-01');
INSERT INTO file_meta VALUES(1, 'dl_count', '3');
INSERT INTO file_meta VALUES(2, 'dl_count', '12.0');
INSERT INTO file_meta VALUES(3, 'dl_count', '1');
INSERT INTO file_meta VALUES(3, 'upload_by_user_id', '5');
SQL
}
fresh_database() { rm -f "$DB" "$DB-wal" "$DB-shm" "$DB-journal"; schema | sqlite3 "$DB" >/dev/null; chmod 644 "$DB"; }
fingerprint() { md5sum "$DB" | cut -d' ' -f1; stat -c %Y.%y "$DB"; ls -A "$ENIGMA/db"; }
untouched() { diff "$SAVED/fingerprint" <(fingerprint) >/dev/null || { echo "  the database or its folder changed"; diff "$SAVED/fingerprint" <(fingerprint); return 1; }; }
# A writer holding the database open, its rows in the -wal: the sqlite3 shell reading from a FIFO.
WRITER=""
start_writer() {
  mkfifo "$SAVED/writer"
  sqlite3 "$DB" <"$SAVED/writer" >"$SAVED/writer.out" 2>&1 &
  WRITER=$!
  exec 7>"$SAVED/writer"
  printf '%s\n' 'PRAGMA wal_autocheckpoint=0;' \
    "INSERT INTO file VALUES(5, 'utils', 'a5', 'ARJ.EXE', 's', NULL, 'd', 'l', '2024-01-02');" \
    "INSERT INTO file_meta VALUES(5, 'dl_count', '7');" \
    "UPDATE file_meta SET meta_value = '4' WHERE file_id = 1 AND meta_name = 'dl_count';" \
    "SELECT 'ready';" >&7
  for _ in $(seq 50); do grep -q ready "$SAVED/writer.out" && return 0; sleep 0.1; done
  echo "  the writer did not start"
}
stop_writer() { exec 7>&-; wait "$WRITER" || true; rm -f "$SAVED/writer"; WRITER=""; }

fresh_database
fingerprint >"$SAVED/fingerprint"
empty_board
import --import=enigma "$ENIGMA"
check "enigma stopped: exits 0" status_is 0
check "enigma stopped: the database's bytes and time, and nothing beside it" untouched
check "enigma stopped: areas by their tags, each the sum of its files' counts" \
  test "$(downloads_of 1) $(downloads_of 2) $(downloads_of 3)" = "0 15 1"
check "enigma stopped: qxvorn.cfg names the areas by their tags" holds "$BOARD/qxvorn.cfg" \
  $'downloads.log\r\nareas.bbs\r\nranked.bbs\r\nansi_art\r\nretro_games\r\nutils\r\n'
check "enigma: the heading says what the counts are" grep -q \
  "counted since each file was added" "$BOARD/downloads.log"
run_board
expected_board 0 15 1
check "enigma stopped: the bulletins of the hand-counted board" bulletins_expected

# Stopped, in a folder user nobody may not write.
empty_board
chmod 777 "$BOARD"
import_as_nobody --import=enigma "$ENIGMA"
check "enigma stopped, as nobody: exits 0" status_is 0
check "enigma stopped, as nobody: the counts" \
  test "$(downloads_of 1) $(downloads_of 2) $(downloads_of 3)" = "0 15 1"
check "enigma stopped, as nobody: nothing beside the database" untouched

# Running: the newest rows are in the -wal, which the import reads and leaves.
start_writer
fingerprint >"$SAVED/fingerprint"
check "the writer's rows are in its -wal" test -s "$DB-wal"
for who in root nobody; do
  empty_board
  if [ "$who" = root ]; then import --import=enigma "$ENIGMA"; else import_as_nobody --import=enigma "$ENIGMA"; fi
  check "enigma running, as $who: exits 0" status_is 0
  check "enigma running, as $who: the rows of the -wal counted" \
    test "$(downloads_of 1) $(downloads_of 2) $(downloads_of 3)" = "0 16 8"
  check "enigma running, as $who: the database and its folder as they were" untouched
done
run_board
expected_board 0 16 8
check "enigma running: the bulletins of the hand-counted board" bulletins_expected

# Stopped outright: a -wal and no -shm, which SQLite would make beside it.
cp "$DB-wal" "$SAVED/wal"
stop_writer
fresh_database
cp "$SAVED/wal" "$DB-wal"
chmod 644 "$DB-wal"
fingerprint >"$SAVED/fingerprint"
for who in root nobody; do
  empty_board
  if [ "$who" = root ]; then import --import=enigma "$ENIGMA"; else import_as_nobody --import=enigma "$ENIGMA"; fi
  check "enigma stopped outright, as $who: exits 0" status_is 0
  check "enigma stopped outright, as $who: the -wal counted" \
    test "$(downloads_of 1) $(downloads_of 2) $(downloads_of 3)" = "0 16 8"
  check "enigma stopped outright, as $who: no -shm made" untouched
done

# Bad databases.
empty_board
printf 'old log\r\nof the board\r\nline\r\n' >"$BOARD/downloads.log"
keep_board
fresh_database
sqlite3 "$DB" "INSERT INTO file_meta VALUES(4, 'dl_count', 'many');"
import --import=enigma "$ENIGMA"
check "a dl_count that is no number: exits 13" status_is 13
check "a dl_count that is no number: one message line" stderr_is \
  "qxvorn: $DB: dl_count \"many\" of \"ACID.ANS\" is not a whole number"$'\n'
check "a dl_count that is no number: the old log" board_as_kept
sqlite3 "$DB" "DROP TABLE file_meta;"
import --import=enigma "$ENIGMA"
check "a database without file_meta: exits 13" status_is 13
check "a database without file_meta: one message line" stderr_is \
  "qxvorn: $DB: not an ENiGMA file base: no such table: file_meta"$'\n'
check "a database without file_meta: the old log" board_as_kept
rm -f "$DB"
import --import=enigma "$ENIGMA"
check "a missing database: exits 53" status_is 53
check "a missing database: one message line" stderr_is "qxvorn: $DB: No such file or directory"$'\n'
# A writer that keeps the database locked past the timeout (a rollback journal's exclusive lock).
schema | sed 's/journal_mode=WAL/journal_mode=DELETE/' | sqlite3 "$DB" >/dev/null
mkfifo "$SAVED/locker"
sqlite3 "$DB" <"$SAVED/locker" >"$SAVED/locker.out" 2>&1 &
LOCKER=$!
exec 8>"$SAVED/locker"
printf '%s\n' 'BEGIN EXCLUSIVE;' "UPDATE file_meta SET meta_value = '9';" "SELECT 'held';" >&8
for _ in $(seq 50); do grep -q held "$SAVED/locker.out" && break; sleep 0.1; done
import --import=enigma "$ENIGMA"
check "a busy database: exits 70 after the timeout" status_is 70
check "a busy database: one message line" stderr_is \
  "qxvorn: $DB: busy: the board held it locked for more than 2 seconds"$'\n'
check "a busy database: the old log" board_as_kept
exec 8>&-
wait "$LOCKER" || true
finish
