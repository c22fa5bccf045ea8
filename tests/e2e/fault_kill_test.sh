#!/usr/bin/env bash
# A run killed (SIGKILL) while it writes the bulletins, and what the next run finds there. Killed
# before a write, between two blocks, as a bulletin takes its place: the bulletin being written
# stays as it was, one already replaced stays the new one, and nothing is left beside them. Where
# the file system makes unnamed new files (O_TMPFILE) that holds at every point but one: the
# span from the new files taking their temporary names to the end of the renames, when the old
# bulletins the exchanges of names put there are removed; the next run removes what is left. Where it makes none (no_tmpfile.c) the new file has its temporary name all
# along: a killed run leaves it and the next run removes it; a stop signal removes it at once.
# A file under the temporary name that the run cannot prove a leftover of its own stops the run
# before it writes (75, or 70 for one a live writer holds) and is left alone.
source "$(dirname "$0")/lib.sh"

kill_it() { kill -KILL "$STOPPED_PID"; }
signal_it() { kill -s "$SIGNAL" "$STOPPED_PID"; }

many_areas_board downloads.log 7
keep_inputs
expect_bulletins "$BOARD"
check "the model completes the run" test "$EXPECTED_STATUS" -eq 0
check "a bulletin takes several write blocks" test "$(stat -c %s "$SAVED/expected/areas.bbs")" -gt 262144
# bulletins_are AREAS RANKED WHAT: each bulletin "old" or "new" (the complete one).
bulletins_are() {
  if [ "$1" = old ]; then check "$3: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
  else check "$3: first bulletin complete" same_file "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs"; fi
  if [ "$2" = old ]; then check "$3: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
  else check "$3: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$SAVED/expected/ranked.bbs"; fi
}
# next_run_cleans WHAT: the run after a killed one completes and leaves nothing behind.
next_run_cleans() {
  run_board
  check "$1, the next run: exits 0" status_is 0
  check "$1, the next run: nothing on stderr" stderr_empty
  bulletins_are new new "$1, the next run"
  check "$1, the next run: nothing else in the board" board_holds_only
}

# ---- Killed: KIND STOP-AT AREAS RANKED LEFTOVER (the temporary names a kill leaves, or -) ----
# Both bulletins are written in full, and both given their temporary names, before the first
# rename: a kill before it leaves both old ones; between the two renames an old and a new one.
# Where new files have no name until then, a kill before they get it leaves nothing else; after,
# the new files under their temporary names, or the old ones the exchanges of names put there.
while read -r kind stop_event stop_count stop_name areas ranked leftover; do
  if [ "$kind" = named ]; then EXTRA_PRELOAD=$(helper no_tmpfile); else EXTRA_PRELOAD=""; fi
  stop="$stop_event $stop_count $stop_name"
  what="$kind, killed at $stop"
  old_bulletins
  run_acting_at "$stop" kill_it
  EXTRA_PRELOAD=""
  check "$what: stopped there" stopped_there
  check "$what: killed" status_is 137
  check "$what: log and qxvorn.cfg unchanged" inputs_unchanged
  bulletins_are "$areas" "$ranked" "$what"
  if [ "$leftover" = - ]; then
    check "$what: nothing else in the board" board_holds_only
  else
    # shellcheck disable=SC2086
    check "$what: only the new files under their temporary names beside them" \
      board_holds_only ${leftover//,/ }
  fi
  next_run_cleans "$what"
done <<'EOF'
unnamed write 1 /(new) old old -
unnamed write 2 /(new) old old -
unnamed link 1 /.areas.bbs.qxvorn-new old old .areas.bbs.qxvorn-new
unnamed write 3 /(new) old old -
unnamed link 1 /.ranked.bbs.qxvorn-new old old .areas.bbs.qxvorn-new,.ranked.bbs.qxvorn-new
unnamed rename 1 /areas.bbs new old .areas.bbs.qxvorn-new,.ranked.bbs.qxvorn-new
unnamed rename 1 /ranked.bbs new new .areas.bbs.qxvorn-new,.ranked.bbs.qxvorn-new
named write 1 /.areas.bbs.qxvorn-new old old .areas.bbs.qxvorn-new
named write 2 /.areas.bbs.qxvorn-new old old .areas.bbs.qxvorn-new
named rename 1 /areas.bbs new old .areas.bbs.qxvorn-new,.ranked.bbs.qxvorn-new
named write 1 /.ranked.bbs.qxvorn-new old old .areas.bbs.qxvorn-new,.ranked.bbs.qxvorn-new
EOF

# ---- Named new files and the four stop signals: the new file goes at once ----
for SIGNAL in INT TERM HUP QUIT; do
  what="named, $SIGNAL between two blocks"
  old_bulletins
  EXTRA_PRELOAD=$(helper no_tmpfile)
  run_acting_at "write 1 /.areas.bbs.qxvorn-new" signal_it
  EXTRA_PRELOAD=""
  check "$what: stopped there" stopped_there
  check "$what: exits 128 + the signal" status_is $((128 + $(kill -l "$SIGNAL")))
  check "$what: nothing on stderr" stderr_empty
  bulletins_are old old "$what"
  check "$what: nothing else in the board" board_holds_only
done

# ---- What the run cannot prove a leftover of its own ----
# check_failure_but_left WHAT NUMBER MESSAGE CONTENT: as check_failure, the file under the
# temporary name left as it was (CONTENT) and the bulletins as before.
check_failure_but_left() {
  check "$1: exits $2" status_is "$2"
  check "$1: the trap's lines for $2 and the message line" stderr_is "$(trap_lines "$2" "$3")"$'\n'
  check "$1: log and qxvorn.cfg unchanged" inputs_unchanged
  check "$1: the file there is as it was" holds "$BOARD/.areas.bbs.qxvorn-new" "$4"
  bulletins_are old old "$1"
  check "$1: nothing else in the board" board_holds_only .areas.bbs.qxvorn-new
}
# Another user's file under the temporary name (the run is root's).
old_bulletins
printf 'not ours\r\n' >"$BOARD/.areas.bbs.qxvorn-new"
chown nobody:nogroup "$BOARD/.areas.bbs.qxvorn-new"
run_board
what="another user's file under the temporary name"
check_failure_but_left "$what" 75 "areas.bbs: its temporary name .areas.bbs.qxvorn-new is taken" \
  $'not ours\r\n'
check "$what: still the other user's" test "$(stat -c %U "$BOARD/.areas.bbs.qxvorn-new")" = nobody

# A file a live writer holds the lock of (taken here on descriptor 8).
rm -f "$BOARD/.areas.bbs.qxvorn-new"
printf 'being written\r\n' >"$BOARD/.areas.bbs.qxvorn-new"
exec 8<"$BOARD/.areas.bbs.qxvorn-new"
flock -x 8
run_board
exec 8<&-
check_failure_but_left "a live writer's file under the temporary name" 70 \
  "areas.bbs: another run is writing it" $'being written\r\n'
rm -f "$BOARD/.areas.bbs.qxvorn-new"

# ---- Written in place (as root, the old bulletin's owner one the host will not let a new file
# take: fail_at.c), a shorter bulletin over a longer one, killed between its write and the cut:
# a reader stops at the byte 26 after the new bulletin and sees it whole ----
fresh_board
LONG_OLD=$(printf 'an old line of the first bulletin, longer than the new one\r\n%.0s' $(seq 60))
printf '%s' "$LONG_OLD" >"$BOARD/areas.bbs"
chown nobody:nogroup "$BOARD/areas.bbs"
EXTRA_PRELOAD=$(helper fail_at)
EXTRA_ENV=(QX_FAIL_AT="fchown 1 /(new) 1")
run_acting_at "truncate 1 /areas.bbs" kill_it
EXTRA_PRELOAD=""
EXTRA_ENV=()
what="in place, killed before the cut"
check "$what: stopped there" stopped_there
check "$what: killed" status_is 137
NEW_SIZE=$(stat -c %s "$GOLDEN/areas.bbs.expected")
check "$what: the new bulletin, a byte 26, the old tail" same_file "$BOARD/areas.bbs" \
  <(cat "$GOLDEN/areas.bbs.expected"; printf '\032'; printf '%s' "$LONG_OLD" | tail -c +$((NEW_SIZE + 2)))
check "$what: the ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"
check "$what: the old ranked bulletin under its temporary name, nothing else" \
  board_holds_only .ranked.bbs.qxvorn-new
run_board
check "$what, the next run: exits 0" status_is 0
check "$what, the next run: first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN/areas.bbs.expected"
check "$what, the next run: nothing else in the board" board_holds_only
finish
