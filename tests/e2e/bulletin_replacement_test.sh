#!/usr/bin/env bash
# How a bulletin takes the old one's place, through the built program: a caller reading it while
# runs replace it sees only whole bulletins; one run per board (the lock on qxvorn.cfg); symbolic
# links written through only when the running user or root owns them; the old bulletin's mode and
# owner carried over; and a bulletin written in place where its folder refuses a new file.
source "$(dirname "$0")/lib.sh"

# A board of 6000 areas, its bulletins several write blocks each, with two logs to choose from.
big_board() {
  empty_board
  many_areas_board downloads.log 7 qxvorn.cfg.downloads.log
  many_areas_board other.log 11 qxvorn.cfg.other.log
  for log in downloads.log other.log; do
    mkdir -p "$SAVED/model.$log"
    cp "$BOARD/qxvorn.cfg.$log" "$BOARD/qxvorn.cfg"
    python3 "$E2E/qx_model.py" expect "$BOARD" "$SAVED/model.$log" >/dev/null
  done
  cp "$BOARD/qxvorn.cfg.downloads.log" "$BOARD/qxvorn.cfg"
  old_bulletins
  keep_inputs
}

# ---- A caller reads the ranked bulletin over and over while 30 runs replace it, the log changing
# between runs: every read is the old bulletin or one of the two whole new ones, and after each
# run the bulletin is that run's. ----
big_board
python3 - "$QX_BINARY" "$BOARD" "$LIBFAKETIME" "$MOMENT" "$SAVED" <<'EOF' >"$SAVED/reader"
import os, subprocess, sys
binary, board, faketime, moment, saved = sys.argv[1:]
logs = ["downloads.log", "other.log"]
configs = [open("%s/qxvorn.cfg.%s" % (board, log), "rb").read() for log in logs]
bulletins = [open("%s/model.%s/ranked.bbs" % (saved, log), "rb").read() for log in logs]
whole = set(bulletins) | {open(board + "/ranked.bbs", "rb").read()}
env = dict(os.environ, TZ="UTC", FAKETIME=moment, LD_PRELOAD=faketime)
reads = parts = failed = 0
for run in range(30):
    with open(board + "/qxvorn.cfg", "wb") as f:
        f.write(configs[run % 2])
    program = subprocess.Popen([binary], cwd=board, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while program.poll() is None:
        with open(board + "/ranked.bbs", "rb") as f:
            seen = f.read()
        reads += 1
        if seen not in whole:
            parts += 1
            print("a part of %d bytes" % len(seen), file=sys.stderr)
    with open(board + "/ranked.bbs", "rb") as f:
        if program.returncode != 0 or f.read() != bulletins[run % 2]:
            failed += 1
print(reads, parts, failed)
EOF
read -r READS PARTS FAILED <"$SAVED/reader"
echo "reader: $READS reads during the runs"
check "reader: read while the runs went on" test "$READS" -gt 0
check "reader: never a part of a bulletin" test "$PARTS" -eq 0
check "reader: every run completed with its own bulletin" test "$FAILED" -eq 0
check "reader: nothing else in the board" \
  board_holds_only other.log qxvorn.cfg.downloads.log qxvorn.cfg.other.log

# ---- One run per board: a second run while the first holds the lock on the board's folder
# (stopped before its first read, while it writes, after its last rename; also once an editor
# saved qxvorn.cfg by rename meanwhile) ends at once with 70 and touches nothing; the first then
# completes. ----
second_run() {
  SECOND=0
  if [ "$how" = saved ]; then
    cp "$BOARD/qxvorn.cfg" "$BOARD/qxvorn.cfg.saving"
    mv "$BOARD/qxvorn.cfg.saving" "$BOARD/qxvorn.cfg"
  fi
  ls -A "$BOARD" | sort >"$SAVED/first.names"
  (cd "$BOARD" && exec timeout -k 5 20 env TZ=UTC FAKETIME="$MOMENT" LD_PRELOAD="$LIBFAKETIME" \
     "$QX_BINARY" </dev/null >"$SAVED/second.out" 2>"$SAVED/second.err") || SECOND=$?
  ls -A "$BOARD" | sort >"$SAVED/second.names"
  cp "$BOARD/areas.bbs" "$SAVED/second.areas"
  cp "$BOARD/ranked.bbs" "$SAVED/second.ranked"
}
while read -r stop_event stop_count stop_name areas ranked how; do
  stop="$stop_event $stop_count $stop_name"
  big_board
  what="a second run while the first stands at $stop${how:+, qxvorn.cfg $how by rename}"
  run_acting_at "$stop" second_run
  check "$what: the first stopped there" stopped_there
  check "$what: the second exits 70" test "$SECOND" -eq 70
  check "$what: the second prints the trap's lines for 70 and why" \
    diff <(trap_lines 70 "qxvorn.cfg: another process holds the board's lock (process $STOPPED_PID, qxvorn)") \
      "$SAVED/second.err"
  check "$what: the second prints nothing on stdout" test ! -s "$SAVED/second.out"
  if [ "$areas" = old ]; then
    check "$what: the first bulletin as the first run left it" holds "$SAVED/second.areas" "$OLD_AREAS"
  else
    check "$what: the first bulletin as the first run left it" \
      same_file "$SAVED/second.areas" "$SAVED/model.downloads.log/areas.bbs"
  fi
  if [ "$ranked" = old ]; then
    check "$what: the ranked bulletin as the first run left it" holds "$SAVED/second.ranked" "$OLD_RANKED"
  else
    check "$what: the ranked bulletin as the first run left it" \
      same_file "$SAVED/second.ranked" "$SAVED/model.downloads.log/ranked.bbs"
  fi
  # What the first run has there at its stop (after an exchange of names, the old bulletins
  # under their temporary names until it removes them), and nothing more.
  check "$what: nothing new in the board" diff "$SAVED/first.names" "$SAVED/second.names"
  check "$what: the first completes" status_is 0
  check "$what: the first bulletin complete" same_file "$BOARD/areas.bbs" "$SAVED/model.downloads.log/areas.bbs"
  check "$what: the ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$SAVED/model.downloads.log/ranked.bbs"
  check "$what: the inputs unchanged" inputs_unchanged
done <<'EOF'
read 1 /qxvorn.cfg old old
write 1 /(new) old old
write 1 /(new) old old saved
rename 1 /ranked.bbs new new
EOF

# ---- Symbolic links: written through only when the running user or root owns them. The board's
# bulletins sit in a shared folder (mode 1777, as /tmp) that user nobody may write. ----
# link_case WHAT OWNER RUN-AS: areas.bbs in the shared folder a link, owned by OWNER, to a file
# target.bbs there; the run is RUN-AS's.
link_case() {
  fresh_board
  mkdir -m 1777 "$BOARD/shared"
  chmod 1777 "$BOARD/shared"
  config_with downloads.log shared/areas.bbs ranked.bbs
  printf 'the target\r\n' >"$BOARD/shared/target.bbs"
  chmod 666 "$BOARD/shared/target.bbs"
  ln -s target.bbs "$BOARD/shared/areas.bbs"
  chown -h "$2" "$BOARD/shared/areas.bbs"
  chmod 666 "$BOARD/ranked.bbs"  # user nobody writes it in place
  if [ "$3" = nobody ]; then run_as_nobody; else run_board; fi
}
link_stays() { [ "$(readlink "$BOARD/shared/areas.bbs")" = target.bbs ] || { echo "  the link now: $(ls -l "$BOARD/shared/areas.bbs")"; return 1; }; }
for owner in root nobody; do
  for runner in root nobody; do
    link_case "$owner" "$owner" "$runner"
    what="a link owned by $owner, the run $runner's"
    if [ "$owner" = nobody ] && [ "$runner" = root ]; then
      check_failure "$what" 75 "shared/areas.bbs: a symbolic link owned by another user is not followed"
      check "$what: the target untouched" holds "$BOARD/shared/target.bbs" $'the target\r\n'
      check "$what: the ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
    else
      check "$what: exits 0" status_is 0
      check "$what: the target replaced" same_file "$BOARD/shared/target.bbs" "$GOLDEN/areas.bbs.expected"
      check "$what: the ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
    fi
    check "$what: the link stays" link_stays
    check "$what: nothing else in the shared folder" folder_holds "$BOARD/shared" areas.bbs target.bbs
  done
done
# The same with a link owned by a user that is neither: refused to nobody too.
link_case "a stranger's" 4321 nobody
check_failure "a stranger's link, the run nobody's" 75 \
  "shared/areas.bbs: a symbolic link owned by another user is not followed"
check "a stranger's link: the target untouched" holds "$BOARD/shared/target.bbs" $'the target\r\n'
check "a stranger's link: the link stays" link_stays

# ---- Modes and owners carry over (the run is root's); a new bulletin gets the usual mode ----
fresh_board
chown nobody:nogroup "$BOARD/areas.bbs"
chmod 640 "$BOARD/areas.bbs"
chgrp nogroup "$BOARD/ranked.bbs"
chmod 604 "$BOARD/ranked.bbs"
run_board
what="modes carried over"
check "$what: exits 0" status_is 0
check "$what: the first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "$what: the ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
check "$what: the first bulletin's" test "$(stat -c '%a %U %G' "$BOARD/areas.bbs")" = "640 nobody nogroup"
check "$what: the ranked bulletin's" test "$(stat -c '%a %U %G' "$BOARD/ranked.bbs")" = "604 root nogroup"
fresh_board
rm "$BOARD/areas.bbs"
run_board sh -c 'umask 027; exec "$@"' sh
check "a new bulletin: exits 0" status_is 0
check "a new bulletin: the umask's mode" test "$(stat -c %a "$BOARD/areas.bbs")" = 640

# ---- In place where the folder refuses a new file: the board's folder is root's, the run is
# nobody's, the bulletins nobody may write. ----
fresh_board
chmod 666 "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
INODES=$(stat -c %i "$BOARD/areas.bbs" "$BOARD/ranked.bbs")
run_as_nobody
what="written in place"
check "$what: exits 0" status_is 0
check "$what: the first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "$what: the ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
check "$what: the same files as before" test "$(stat -c %i "$BOARD/areas.bbs" "$BOARD/ranked.bbs")" = "$INODES"
check "$what: nothing else in the board" board_holds_only
finish
