#!/usr/bin/env bash
# The recipes the README and the manual page give an operator, run as written: the cron lines as
# the board's user (user nobody here, who may not create files in a root-owned log folder, as the
# board's user may not in /var/log), after the one step as root the README shows before them;
# the systemd units under systemd-analyze verify, where that tool is; the recipes that write
# qxvorn.cfg, which must never leave a cut file behind.
source "$(dirname "$0")/lib.sh"
README=$QX_SOURCE/README.md
MANWIDTH=200 mandoc -Tascii "$QX_SOURCE/man/qxvorn.1" | col -b >"$SAVED/page"

# ---- The cron lines ----
# Each "15 4 * * * COMMAND" line of the two documents, the command alone.
cron_commands() { sed -nE 's/^[[:space:]]*15 4 \* \* \* (.*)$/\1/p' "$1"; }
cron_commands "$README" >"$SAVED/readme_cron"
cron_commands "$SAVED/page" >"$SAVED/page_cron"
check "the README gives two cron lines" test "$(wc -l <"$SAVED/readme_cron")" -eq 2
check "the manual gives the same cron lines" diff "$SAVED/readme_cron" "$SAVED/page_cron"
check "the README says how to find the program's path" grep -qF 'command -v qxvorn' "$README"
names_package_path() { ! grep -vF '/usr/bin/qxvorn -C /srv/bbs' "$SAVED/readme_cron"; }
check "each cron line names the program where the .deb puts it" names_package_path

# The board's folder belongs to its user; the log folder to root, as /var/log does.
BBS=$BOARD/bbs
LOGS=$BOARD/varlog
mkdir -p "$BBS" "$LOGS" "$TOOLS/bin"
cp "$QX_BINARY" "$TOOLS/qxvorn"
# logger: a stand-in that keeps what it is given, with the tag it was asked for.
cat >"$TOOLS/bin/logger" <<EOF
#!/bin/sh
[ "\$1" = -t ] && [ "\$2" = qxvorn ] || { echo "logger: unexpected \$*" >&2; exit 2; }
cat >>"$TOOLS/logged"
EOF
chmod 755 "$TOOLS/qxvorn" "$TOOLS/bin/logger"
touch "$TOOLS/logged"
chmod 666 "$TOOLS/logged"
# A command of the documents with the example's places replaced by the test's.
localized() {
  sed -e "s#/usr/bin/qxvorn#$TOOLS/qxvorn#g" -e "s#/srv/bbs#$BBS#g" -e "s#/var/log#$LOGS#g" \
    -e 's#-o bbs -g bbs#-o nobody -g nogroup#' <<<"$1"
}
board_of_nobody() {
  find "$BBS" -mindepth 1 -delete
  cp "$GOLDEN/qxvorn.cfg" "$GOLDEN/downloads.log" "$BBS/"
  chown -R nobody:nogroup "$BBS"
}
# The one step as root before the line that keeps a log file of its own.
SETUP=$(sed -nE 's/^ *sudo (install -o bbs .*)$/\1/p' "$README")
check "the README creates the log file for the board's user" test -n "$SETUP"
eval "$(localized "$SETUP")"

cron_runs() {  # cron_runs COMMAND: as cron runs it, with /bin/sh, as the board's user
  STATUS=0
  "${AS_NOBODY[@]}" env PATH="$TOOLS/bin:/usr/bin:/bin" /bin/sh -c "$(localized "$1")" \
    >"$SAVED/stdout" 2>"$SAVED/stderr" </dev/null || STATUS=$?
}
written() { { [ -s "$BBS/areas.bbs" ] && [ -s "$BBS/ranked.bbs" ]; } || { echo "  no bulletins"; ls -l "$BBS"; return 1; }; }
nothing_said() { [ ! -s "$SAVED/stderr" ] || { echo "  cron would mail: $(cat "$SAVED/stderr")"; return 1; }; }
n=0
while IFS= read -r command; do
  n=$((n + 1))
  : >"$TOOLS/logged"
  [ ! -e "$LOGS/qxvorn.log" ] || : >"$LOGS/qxvorn.log"
  board_of_nobody
  cron_runs "$command"
  check "cron line $n: the bulletins are written" written
  check "cron line $n: the shell says nothing" nothing_said
  board_of_nobody
  rm "$BBS/downloads.log"
  cron_runs "$command"
  failure="qxvorn: $BBS/downloads.log: No such file or directory"
  kept_with_date() {
    if grep -q logger <<<"$command"; then
      grep -qxF "$failure" "$TOOLS/logged" || { echo "  logger got: $(cat "$TOOLS/logged")"; return 1; }
    else
      { grep -qxF "$failure" "$LOGS/qxvorn.log" &&
        tail -n 1 "$LOGS/qxvorn.log" | grep -q "$(date +%Y)"; } ||
        { echo "  the log holds: $(cat "$LOGS/qxvorn.log")"; return 1; }
    fi
  }
  check "cron line $n: a failure is kept, with its date" kept_with_date
  check "cron line $n: a failure leaves the shell nothing to say" nothing_said
done <"$SAVED/readme_cron"

# ---- The board's web page ----
# The cron line that writes the page after the run, as the board's user, into a web folder of
# theirs; the page is a whole one, and no new file is left beside it.
WEB=$BOARD/www
localized_web() { localized "$1" | sed -e "s#/var/www/bbs#$WEB#g" -e "s#%f#$BBS#g"; }
web_cron=$(sed -nE 's/^[[:space:]]*30 4 \* \* \* (.*--format=html.*)$/\1/p' "$README")
check "the README gives the web page's cron line" test -n "$web_cron"
web_page_made() {  # web_page_made COMMAND: run as the board's user after a run
  rm -rf "$WEB"
  mkdir "$WEB"
  chown nobody:nogroup "$WEB"
  board_of_nobody
  "${AS_NOBODY[@]}" env PATH="$TOOLS/bin:/usr/bin:/bin" "$TOOLS/qxvorn" -C "$BBS" </dev/null
  STATUS=0
  "${AS_NOBODY[@]}" env PATH="$TOOLS/bin:/usr/bin:/bin" /bin/sh -c "$(localized_web "$1")" \
    >"$SAVED/stdout" 2>"$SAVED/stderr" </dev/null || STATUS=$?
  status_is 0 && nothing_said && head -c 15 "$WEB/ranked.html" | grep -qx '<!DOCTYPE html>' &&
    tail -n 1 "$WEB/ranked.html" | grep -qx '</html>' && [ ! -e "$WEB/ranked.html.new" ]
}
check "the web page's cron line writes the page" web_page_made "$web_cron"
# The systemd drop-in: its section and its ExecStartPost line.
DROP_IN=$(printf '[Service]\n%s' "$(sed -nE 's/^ *(ExecStartPost=.*--format=html.*)$/\1/p' "$README")")
check "the README gives the drop-in for the web page" grep -q '^ExecStartPost=' <<<"$DROP_IN"
check "the drop-in's command writes the page" web_page_made \
  "$(sed -nE "s/^ExecStartPost=\/bin\/sh -c '(.*)'$/\1/p" <<<"$DROP_IN")"

# ---- The systemd units ----
UNITS=$QX_SOURCE/examples/systemd
unit_runs_as_board_user() { grep -qE '^User=[a-z]' "$UNITS/qxvorn@.service" && ! grep -q '^User=root' "$UNITS/qxvorn@.service"; }
check "the service runs as the board's user" unit_runs_as_board_user
check "the service takes the board's folder from its instance" \
  grep -qx 'ExecStart=/usr/bin/qxvorn -C %f' "$UNITS/qxvorn@.service"
check "the README enables the timer of an escaped folder" \
  grep -qF 'systemctl enable --now "qxvorn@$(systemd-escape --path /srv/bbs).timer"' "$README"
if command -v systemd-analyze >/dev/null; then
  # An instance of each, the program where the test built it (verify looks for it).
  mkdir "$SAVED/units"
  sed "s#^ExecStart=/usr/bin/qxvorn #ExecStart=$QX_BINARY #" "$UNITS/qxvorn@.service" \
    >"$SAVED/units/qxvorn@srv-bbs.service"
  cp "$UNITS/qxvorn@.timer" "$SAVED/units/qxvorn@srv-bbs.timer"
  # With the README's drop-in for the web page.
  mkdir "$SAVED/units/qxvorn@srv-bbs.service.d"
  printf '%s\n' "$DROP_IN" >"$SAVED/units/qxvorn@srv-bbs.service.d/web.conf"
  STATUS=0
  systemd-analyze verify --man=no "$SAVED/units/qxvorn@srv-bbs.service" \
    "$SAVED/units/qxvorn@srv-bbs.timer" >"$SAVED/verify" 2>&1 || STATUS=$?
  check "systemd-analyze verify: the units pass, with nothing to say" \
    test "$STATUS" -eq 0 -a ! -s "$SAVED/verify"
  cat "$SAVED/verify"
else
  echo "systemd-analyze is not here: the units are not verified"
fi

# ---- The recipes that write qxvorn.cfg ----
# block FIRST LAST: the README's lines from the one that starts with FIRST to the one that ends
# with LAST, their indent taken off.
block() { FIRST=$1 LAST=$2 awk '
  BEGIN { first = ENVIRON["FIRST"]; last = ENVIRON["LAST"] }
  { line = $0; sub(/^ +/, "", line) }
  !on && index(line, first) == 1 { on = 1 }
  on { print line }
  on && substr(line, length(line) - length(last) + 1) == last { exit }' "$README"; }
CFG=$BOARD/cfg
mkdir "$CFG"
WRITE=$(block "printf '%s\\r\\n' logs/downloads.log" "mv qxvorn.cfg.new qxvorn.cfg")
check "the README writes qxvorn.cfg with printf and iconv" test -n "$WRITE"
EXPECTED=$'logs/downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGeneral Uploads\r\nGames\r\nUtilities\r\nB\x81ro & Finanzen\r\n'
(cd "$CFG" && eval "$WRITE")
check "printf and iconv: the file in code page 437, CR LF" holds "$CFG/qxvorn.cfg" "$EXPECTED"
# A name with a character code page 437 lacks: iconv stops there, and the file stays as it was.
printf 'the old file\r\n' >"$CFG/qxvorn.cfg"
(cd "$CFG" && eval "${WRITE//Büro/Bü€ro}") 2>/dev/null || true
check "printf and iconv: a name outside code page 437 leaves the old file whole" \
  holds "$CFG/qxvorn.cfg" $'the old file\r\n'
CONVERT=$(block "sed '1s/^" "mv qxvorn.cfg.new qxvorn.cfg")
check "the README converts a file typed in an editor" test -n "$CONVERT"
printf '\xef\xbb\xbflogs/downloads.log\nareas.bbs\nranked.bbs\nGeneral Uploads\nGames\nUtilities\nBüro & Finanzen\n' \
  >"$CFG/qxvorn.cfg"
(cd "$CFG" && eval "$CONVERT")
check "an editor's file (BOM, UTF-8, line feeds) converted" holds "$CFG/qxvorn.cfg" "$EXPECTED"

# ---- The recipe for a log written with line feeds alone ----
LF_COPY=$(block "sed 's/\\r\$//; s/\$/\\r/' logs/downloads.log" "logs/downloads.crlf.log")
check "the README converts a log of line feeds alone" test -n "$LF_COPY"
mkdir -p "$CFG/logs"
printf 'logs/downloads.crlf.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n' >"$CFG/qxvorn.cfg"
printf 'Download log\n------------\nfile1.zip (AREA 1)\nfile2.zip (AREA 2)\nfile3.zip (AREA 2)\n' \
  >"$CFG/logs/downloads.log"
(cd "$CFG" && eval "$LF_COPY")
STATUS=0
"$QX_BINARY" -C "$CFG" --check >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
check "the converted log: a clean board" status_is 0
check "the converted log: its lines and downloads counted" grep -qxF \
  "$CFG/qxvorn.cfg: 2 areas; $CFG/logs/downloads.crlf.log: 5 lines, 3 downloads" "$SAVED/stdout"
finish
