#!/usr/bin/env bash
# Failures a disk or file system gives where no ordinary set-up can (fail_at.c makes one chosen
# call fail), other users' links and leftovers, and what each run then leaves and says: a failure
# after the renames told as it is, a bulletin written in place never worse than need be, an
# owner that cannot be carried, a temporary name taken over or configured as a bulletin.
source "$(dirname "$0")/lib.sh"

FAIL=$(helper fail_at)
GOLDEN_AREAS=$GOLDEN/areas.bbs.expected
GOLDEN_RANKED=$GOLDEN/ranked.bbs.expected
REAL_BOARD=$(realpath "$BOARD")
# failing_rules RULES [BYTES] [nobody]: the run with the calls of RULES failing (fail_at.c:
# "CALL N NAME ERRNO", several joined by ";").
failing_rules() {
  PRELOAD=$FAIL
  RUN_ENV=(QX_FAIL_AT="$1" QX_FAIL_BYTES="${2:-0}")
  if [ "${3:-}" = nobody ]; then run_as_nobody; else run_board; fi
  PRELOAD=""
  RUN_ENV=()
}
# failing_run CALL N NAME ERRNO [BYTES] [nobody]: the run with that call failing.
failing_run() { failing_rules "$1 $2 $3 $4" "${5:-0}" "${6:-}"; }
both_complete() {
  check "$1: first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN_AREAS"
  check "$1: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN_RANKED"
}
both_old() {
  check "$1: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
  check "$1: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
}

# ---- After the renames: a folder sync that fails is told as such, a failed close is none ----
fresh_board
failing_run fsync 1 "$REAL_BOARD" 5
what="the folder's sync fails after the renames"
check_failure "$what" 25 "areas.bbs: replaced but its folder not synced"
both_complete "$what"
check "$what: nothing else in the board" board_holds_only

fresh_board bare
failing_run close 1 "/(new)" 5
what="the close of the renamed first bulletin fails"
check "$what: exits 0" status_is 0
check "$what: nothing on stderr" stderr_empty
both_complete "$what"

# ---- The board's lock refused for another reason than another run: the host's reason ----
fresh_board
failing_run flock 1 "$REAL_BOARD" 37
what="the lock refused"
check_failure "$what" 70 "qxvorn.cfg: No locks available"
both_old "$what"

# The same for the lock of a new bulletin (no lock daemon on NFS, a failing disk).
for errno in 37 5; do
  fresh_board
  failing_run flock 1 "/(new)" "$errno"
  what="the new bulletin's lock refused with $errno"
  check_failure "$what" 70 "areas.bbs: $(python3 -c 'import os, sys; print(os.strerror(int(sys.argv[1])))' "$errno")"
  both_old "$what"
  check "$what: nothing else in the board" board_holds_only
done

# ---- The board's lock held by a process of another user who may read the board's folder: the
# message names it ----
fresh_board
"${AS_NOBODY[@]}" flock --no-fork "$BOARD" sleep 60 &
HOLDER=$!
for _ in $(seq 100); do flock -n "$BOARD" true || break; sleep 0.05; done
run_board
kill "$HOLDER"
wait "$HOLDER" 2>/dev/null || true
what="the board's lock held by another user's process"
check_failure "$what" 70 "qxvorn.cfg: another process holds the board's lock (process $HOLDER, sleep)"
both_old "$what"

# ---- The pair put in place (as root, both bulletins replaced): a failure after the first rename
# puts it back where the file system exchanges names, and says so where it cannot ----
# bulletin_is NAME STATE WHAT: the bulletin NAME.bbs old, new (complete) or absent.
bulletin_is() {
  local old=$OLD_AREAS
  if [ "$1" = ranked ]; then old=$OLD_RANKED; fi
  case $2 in
    old) check "$3: $1.bbs as before" holds "$BOARD/$1.bbs" "$old" ;;
    new) check "$3: $1.bbs complete" same_file "$BOARD/$1.bbs" "$GOLDEN/$1.bbs.expected" ;;
    absent) check "$3: still no $1.bbs" absent "$BOARD/$1.bbs" ;;
  esac
}
# RULES STATUS AREAS RANKED MESSAGE: RULES with "," for blanks and "+" between rules; AREAS and
# RANKED each old, new or absent (as before the run: there was none).
while read -r rules status areas ranked message; do
  fresh_board
  if [ "$areas" = absent ]; then rm "$BOARD/areas.bbs"; fi
  if [ "$ranked" = absent ]; then rm "$BOARD/ranked.bbs"; fi
  rules=${rules//,/ }
  failing_rules "${rules//+/;}"
  what="the pair, $rules"
  check_failure "$what" "$status" "$message"
  bulletin_is areas "$areas" "$what"
  bulletin_is ranked "$ranked" "$what"
  present=(qxvorn.cfg downloads.log)
  if [ "$areas" != absent ]; then present+=(areas.bbs); fi
  if [ "$ranked" != absent ]; then present+=(ranked.bbs); fi
  check "$what: nothing else in the board" folder_holds "$BOARD" "${present[@]}"
done <<'TABLE'
rename,1,/ranked.bbs,30 70 old old ranked.bbs: Read-only file system
link,1,/.ranked.bbs.qxvorn-new,5 25 old old ranked.bbs: Input/output error
fchmod,2,/(new),1 75 old old ranked.bbs: Operation not permitted
fchown,2,/(new),1 75 old old ranked.bbs: Operation not permitted
rename,1,/ranked.bbs,30+rename,2,/areas.bbs,30 70 new old ranked.bbs: Read-only file system; areas.bbs was replaced, ranked.bbs was not
exchange,1,/areas.bbs,22+rename,1,/ranked.bbs,30 70 new old ranked.bbs: Read-only file system; areas.bbs was replaced, ranked.bbs was not
rename,1,/ranked.bbs,30 70 old absent ranked.bbs: Read-only file system
rename,1,/ranked.bbs,30 70 absent old ranked.bbs: Read-only file system
TABLE

# ---- Written in place (as nobody, in a folder nobody may not add a file to) ----
# in_place_board: the golden board, its bulletins old and writable by nobody, the folder not.
in_place_board() {
  fresh_board
  chmod 666 "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
  INODE=$(stat -c %i "$BOARD/areas.bbs")
}
LINE_END=$(python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(d.rindex(b'\r\n', 0, 700) + 2)" "$GOLDEN_AREAS")
while read -r call bytes errno number areas message; do
  in_place_board
  failing_run "$call" 1 /areas.bbs "$errno" "$bytes" nobody
  what="in place, $call failing with $errno after $bytes bytes"
  check_failure "$what" "$number" "areas.bbs: $message"
  case $areas in
    old) check "$what: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS" ;;
    lines) check "$what: first bulletin cut back to its last whole line" \
             holds_prefix "$BOARD/areas.bbs" "$GOLDEN_AREAS" "$LINE_END" ;;
  esac
  check "$what: still the same file" test "$(stat -c %i "$BOARD/areas.bbs")" = "$INODE"
  check "$what: ranked bulletin as before, not begun" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
  check "$what: nothing else in the board" board_holds_only
done <<'TABLE'
fallocate 0 28 61 old No space left on device
pwrite 0 5 25 old Input/output error
pwrite 700 5 25 lines written in place and is incomplete
pwrite 700 28 61 lines written in place and is incomplete
TABLE

# Both replaced, the old first bulletin that the exchange left under the temporary name cannot be
# removed: said once the rest is done, and the next run removes it as its leftover.
fresh_board
failing_run unlink 1 /.areas.bbs.qxvorn-new 5
what="the old first bulletin not removed after the exchange"
check "$what: exits 25" status_is 25
check "$what: says what is left" stderr_is \
  "$(trap_lines 25 "areas.bbs: replaced, but its old file is left as .areas.bbs.qxvorn-new")"$'\n'
both_complete "$what"
check "$what: the old one under the temporary name" holds "$BOARD/.areas.bbs.qxvorn-new" "$OLD_AREAS"
check "$what: nothing else in the board" board_holds_only .areas.bbs.qxvorn-new
run_board
check "$what, the next run: exits 0" status_is 0
both_complete "$what, the next run"
check "$what, the next run: nothing else in the board" board_holds_only

# Failures the host gives the steps of the write in place, and a file system that cannot reserve
# room. RULES OLD STATUS AREAS RANKED MESSAGE: RULES as in the pair's table; OLD the old first
# bulletin short (the one of every board) or long (longer than the new one); AREAS old, new
# (complete) or marked (complete, then a byte 26 and the rest of the long old one); RANKED old
# or new; MESSAGE "-" for none.
LONG_OLD=$(printf 'an old line of the first bulletin, longer than the new one\r\n%.0s' $(seq 60))
while read -r rules old status areas ranked message; do
  in_place_board
  if [ "$old" = long ]; then printf '%s' "$LONG_OLD" >"$BOARD/areas.bbs"; fi
  rules=${rules//,/ }
  failing_rules "${rules//+/;}" 0 nobody
  what="in place, $rules, the old one $old"
  if [ "$message" = - ]; then
    check "$what: exits 0" status_is 0
    check "$what: nothing on stderr" stderr_empty
  else
    check_failure "$what" "$status" "areas.bbs: $message"
  fi
  case $areas in
    old) check "$what: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS" ;;
    new) check "$what: first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN_AREAS" ;;
    marked) check "$what: first bulletin complete, a byte 26, the old tail" same_file \
              "$BOARD/areas.bbs" <(cat "$GOLDEN_AREAS"; printf '\032'; printf '%s' "$LONG_OLD" |
                                   tail -c +$(($(stat -c %s "$GOLDEN_AREAS") + 2))) ;;
  esac
  bulletin_is ranked "$ranked" "$what"
  check "$what: still the same file" test "$(stat -c %i "$BOARD/areas.bbs")" = "$INODE"
  check "$what: nothing else in the board" board_holds_only
done <<'TABLE'
fallocate,1,/areas.bbs,95+extend,1,/areas.bbs,28 short 61 old old No space left on device
fallocate,1,/areas.bbs,95+extend,1,/areas.bbs,28 long 0 new new -
fallocate,1,/areas.bbs,95 short 0 new new -
fsync,1,/areas.bbs,5 short 25 new new written in place but not synced
ftruncate,1,/areas.bbs,5 long 25 marked new written in place but not cut to its length
TABLE

# The ranked bulletin written in place on a full disk that cannot reserve room, the first one
# replaced (in a folder user nobody may add a file to): nothing is renamed before its room is
# proved, and both stay as they were.
in_place_board
mkdir -m 777 "$BOARD/pub"
chmod 777 "$BOARD/pub"
mv "$BOARD/areas.bbs" "$BOARD/pub/areas.bbs"
chown nobody:nogroup "$BOARD/pub/areas.bbs"
config_with downloads.log pub/areas.bbs ranked.bbs
failing_rules "fallocate 1 /ranked.bbs 95;extend 1 /ranked.bbs 28" 0 nobody
what="the ranked bulletin in place on a full disk, the first replaced"
check_failure "$what" 61 "ranked.bbs: No space left on device"
check "$what: first bulletin as before" holds "$BOARD/pub/areas.bbs" "$OLD_AREAS"
check "$what: ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
check "$what: nothing else beside the first" folder_holds "$BOARD/pub" areas.bbs
check "$what: nothing else in the board" folder_holds "$BOARD" qxvorn.cfg downloads.log pub \
  ranked.bbs

# A ranked bulletin that cannot be written at all, found only at its write (a file of /proc, which
# takes no write at an offset): found before the first bulletin is renamed.
fresh_board
config_with downloads.log areas.bbs /proc/self/status
run_board
what="a ranked bulletin in /proc"
check_failure "$what" 75 "/proc/self/status: Illegal seek"
check "$what: first bulletin as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
check "$what: nothing else in the board" folder_holds "$BOARD" qxvorn.cfg downloads.log areas.bbs \
  ranked.bbs

# ---- As root: an owner the host will not let a new file take (a squashed or unmapped one) ----
fresh_board
chown nobody:nogroup "$BOARD/areas.bbs"
chmod 640 "$BOARD/areas.bbs"
INODE=$(stat -c %i "$BOARD/areas.bbs")
failing_run fchown 1 "/(new)" 1
what="an owner that cannot be carried"
check "$what: exits 0" status_is 0
check "$what: nothing on stderr" stderr_empty
both_complete "$what"
check "$what: written in place, the same file" test "$(stat -c %i "$BOARD/areas.bbs")" = "$INODE"
check "$what: its owner, group and mode kept" \
  test "$(stat -c '%U %G %a' "$BOARD/areas.bbs")" = "nobody nogroup 640"
check "$what: nothing else in the board" board_holds_only

# An owner the host lets the new file take when it is tried, but not when it is carried over just
# before the rename: a failure of that bulletin, never a root's file its readers cannot read.
fresh_board
chown nobody:nogroup "$BOARD/areas.bbs"
chmod 640 "$BOARD/areas.bbs"
failing_run fchown 3 "/(new)" 1
what="an owner refused as it is carried over"
check_failure "$what" 75 "areas.bbs: Operation not permitted"
both_old "$what"
check "$what: its owner, group and mode kept" \
  test "$(stat -c '%U %G %a' "$BOARD/areas.bbs")" = "nobody nogroup 640"
check "$what: nothing else in the board" board_holds_only

# ---- Leftovers and temporary names (new files named from the start: no_tmpfile.c) ----
NAMED=$(helper no_tmpfile)
# A leftover of a run killed just before its rename, with the old bulletin's owner already.
fresh_board
chown nobody:nogroup "$BOARD/areas.bbs"
printf 'left over\r\n' >"$BOARD/.areas.bbs.qxvorn-new"
chown nobody:nogroup "$BOARD/.areas.bbs.qxvorn-new"
PRELOAD=$NAMED
run_board
PRELOAD=""
what="a leftover that took the old bulletin's owner"
check "$what: exits 0" status_is 0
check "$what: nothing on stderr" stderr_empty
both_complete "$what"
check "$what: the leftover is gone" board_holds_only
check "$what: the bulletin's owner carried" test "$(stat -c %U "$BOARD/areas.bbs")" = nobody

# Another run's file put under the temporary name while this one writes: not renamed over the
# bulletin by name.
fresh_board
swap_temporary() {
  rm "$BOARD/.areas.bbs.qxvorn-new"
  printf 'the other run\r\n' >"$BOARD/.areas.bbs.qxvorn-new"
}
EXTRA_PRELOAD=$NAMED
run_acting_at "write 1 /.areas.bbs.qxvorn-new" swap_temporary
EXTRA_PRELOAD=""
what="the temporary name taken over during the write"
check "$what: stopped there" stopped_there
check "$what: exits 70" status_is 70
check "$what: says why" stderr_is "$(trap_lines 70 "areas.bbs: another run is writing it")"$'\n'
both_old "$what"
check "$what: the other file left alone" holds "$BOARD/.areas.bbs.qxvorn-new" $'the other run\r\n'
check "$what: nothing else in the board" board_holds_only .areas.bbs.qxvorn-new

# A bulletin configured under a temporary name is refused, not taken for a leftover.
for named in "" "$NAMED"; do
  fresh_board
  printf 'the other run\r\n' >"$BOARD/.areas.bbs.qxvorn-new"
  config_with downloads.log areas.bbs .areas.bbs.qxvorn-new
  PRELOAD=$named
  run_board
  PRELOAD=""
  what="a ranked bulletin under a temporary name${named:+ (named new files)}"
  check "$what: exits 75" status_is 75
  check "$what: says why" stderr_is \
    "$(trap_lines 75 ".areas.bbs.qxvorn-new: has the form of a bulletin's temporary name")"$'\n'
  both_old "$what"
  check "$what: nothing else in the board" board_holds_only .areas.bbs.qxvorn-new
  check "$what: the file there left alone" holds "$BOARD/.areas.bbs.qxvorn-new" $'the other run\r\n'
done

# ---- As root, a folder part that the board's user turned into a link to a folder of root's ----
fresh_board
ROOTS=$(mktemp -d)
printf "root's own\r\n" >"$ROOTS/areas.bbs"
ln -s "$ROOTS" "$BOARD/pub"
chown -h nobody:nogroup "$BOARD/pub"
config_with downloads.log pub/areas.bbs ranked.bbs
run_board
what="another user's link as a folder part"
check_failure "$what" 75 "pub/areas.bbs: a symbolic link owned by another user is not followed"
check "$what: root's file there unchanged" holds "$ROOTS/areas.bbs" $'root\'s own\r\n'
check "$what: nothing made there" folder_holds "$ROOTS" areas.bbs
check "$what: the ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
rm -rf "$ROOTS"
finish
