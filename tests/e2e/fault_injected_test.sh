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
# failing_run CALL N NAME ERRNO [BYTES] [nobody]: the run with that call failing (fail_at.c).
failing_run() {
  PRELOAD=$FAIL
  RUN_ENV=(QX_FAIL_AT="$1 $2 $3 $4" QX_FAIL_BYTES="${5:-0}")
  if [ "${6:-}" = nobody ]; then run_as_nobody; else run_board; fi
  PRELOAD=""
  RUN_ENV=()
}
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
