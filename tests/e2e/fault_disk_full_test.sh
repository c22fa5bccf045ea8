#!/usr/bin/env bash
# A full disk while a bulletin is written: a file-size limit (RLIMIT_FSIZE) on the program alone,
# and a tmpfs that fills. The program ignores SIGXFSZ itself, nothing here does it for it. Each
# case must give error 61 with the host's reason on its message line ("File too large", "No
# space left on device"), leave the bulletin being written byte for byte as it was and no new
# file beside it, and the other bulletin as it was: the two are put in place only as a pair.
# The limit is lowered from outside (prlimit --pid) while the program stands stopped right before
# its first write to the new bulletin, or to the ranked one once the first is written: set at
# the start it would also stop the faked clock from making its shared-memory segment.
# Every case runs where the file system makes unnamed new files, and where it makes none and the
# new file is written under its temporary name from the start (no_tmpfile.c).
source "$(dirname "$0")/lib.sh"

lower_limit() { prlimit --pid "$STOPPED_PID" --fsize="$LIMIT:$LIMIT"; }
# run_lowered_at STOP-AT LIMIT: the run, its file-size limit lowered to LIMIT at STOP-AT.
run_lowered_at() {
  LIMIT=$2
  run_acting_at "$1" lower_limit
}
# kind_is unnamed|named: how the new files are made, and the names the stop helper knows them by.
kind_is() {
  KIND=$1
  if [ "$KIND" = named ]; then
    EXTRA_PRELOAD=$(helper no_tmpfile)
    NEW_AREAS=/.areas.bbs.qxvorn-new
    RANKED_WRITE="write 1 /.ranked.bbs.qxvorn-new"
  else
    EXTRA_PRELOAD=""
    NEW_AREAS="/(new)"
    RANKED_WRITE="write 2 /(new)"
  fi
}

GOLDEN_AREAS=$GOLDEN/areas.bbs.expected
GOLDEN_RANKED=$GOLDEN/ranked.bbs.expected
# Where the golden bulletin's lines end: after line 1, after line 6 (the summary), after line 10.
line_end() { head -n "$1" "$2" | wc -c; }
SIZE=$(stat -c %s "$GOLDEN_AREAS")

for kind in unnamed named; do
  kind_is "$kind"
  # ---- While the first bulletin is written ----
  for limit in 0 1 50 "$(line_end 1 "$GOLDEN_AREAS")" 700 "$(line_end 6 "$GOLDEN_AREAS")" \
               "$(line_end 10 "$GOLDEN_AREAS")" $((SIZE - 1)); do
    fresh_board
    run_lowered_at "write 1 $NEW_AREAS" "$limit"
    what="$KIND: first bulletin, limit $limit bytes"
    check "$what: stopped at the first write" stopped_there
    check_failure "$what" 61 "areas.bbs: File too large"
    check "$what: the first bulletin is as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
    check "$what: the ranked bulletin is as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
    check "$what: no other file" board_holds_only
  done

  # A limit of exactly the bulletin's size is no failure: both fit to the last byte.
  fresh_board
  run_lowered_at "write 1 $NEW_AREAS" "$SIZE"
  what="$KIND: limit of exactly the size"
  check "$what: exits 0" status_is 0
  check "$what: nothing on stderr" stderr_empty
  check "$what: first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN_AREAS"
  check "$what: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN_RANKED"
  check "$what: no other file" board_holds_only

  # ---- While the ranked bulletin is written: the limit is lowered once the first is written in
  # full, which is put in place only with the ranked one ----
  for limit in 0 1 "$(line_end 1 "$GOLDEN_RANKED")" 600 "$(line_end 11 "$GOLDEN_RANKED")" \
               $((SIZE - 1)); do
    fresh_board
    run_lowered_at "$RANKED_WRITE" "$limit"
    what="$KIND: ranked bulletin, limit $limit bytes"
    check "$what: stopped after the first bulletin" stopped_there
    check_failure "$what" 61 "ranked.bbs: File too large"
    check "$what: the first bulletin is as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
    check "$what: the ranked bulletin is as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
    check "$what: no other file" board_holds_only
  done
done

# ---- A bulletin of several write blocks (6000 areas, about 300 KB): the limit falls in the
# first block, at the end of one (64 KiB), in a later one, and on a line end. ----
fresh_board
many_areas_board big.log 1
keep_inputs
cp "$BOARD/big.log" "$SAVED/big.log"
expect_bulletins "$BOARD"
check "several blocks: the model completes the run" test "$EXPECTED_STATUS" -eq 0
BIG=$(stat -c %s "$SAVED/expected/areas.bbs")
check "several blocks: the bulletin is larger than 256 KiB" test "$BIG" -gt 262144
MID_LINE_END=$(python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(d.index(b'\r\n', 280000) + 2)" "$SAVED/expected/areas.bbs")
for kind in unnamed named; do
  kind_is "$kind"
  for limit in 4096 65536 262144 300001 "$MID_LINE_END" $((BIG - 1)); do
    old_bulletins
    run_lowered_at "write 1 $NEW_AREAS" "$limit"
    what="$KIND: 6000 areas, limit $limit bytes"
    check "$what: stopped at the first write" stopped_there
    check_failure "$what" 61 "areas.bbs: File too large"
    check "$what: the log is unchanged" same_file "$BOARD/big.log" "$SAVED/big.log"
    check "$what: the first bulletin is as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
    check "$what: the ranked bulletin is as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
    check "$what: no other file" board_holds_only big.log
  done
done

# ---- A tmpfs that fills (mount_run): 200 areas make a bulletin of about 10 KB, on a mount of two
# pages that the old bulletin already takes one of. ----
if can_mount; then
  for kind in unnamed named; do
    kind_is "$kind"
    for which in first ranked; do
      fresh_board
      if [ "$which" = first ]; then paths="mnt/areas.bbs ranked.bbs" old=$OLD_AREAS name=areas.bbs
      else paths="areas.bbs mnt/ranked.bbs" old=$OLD_RANKED name=ranked.bbs; fi
      # shellcheck disable=SC2086
      { printf 'downloads.log\r\n'; printf '%s\r\n' $paths; printf 'Area %s\r\n' $(seq 200); } \
        >"$BOARD/qxvorn.cfg"
      keep_inputs
      expect_bulletins "$BOARD"
      PRELOAD=$EXTRA_PRELOAD
      mount_run size=8k "printf '%s' '$old' >$name"
      PRELOAD=""
      what="$KIND: $which bulletin on a disk that fills"
      check_failure "$what" 61 "mnt/$name: No space left on device"
      check "$what: the old one there is as before" holds "$SAVED/mnt-after/$name" "$old"
      check "$what: nothing else there" folder_holds "$SAVED/mnt-after" "$name"
      if [ "$which" = first ]; then
        check "$what: the ranked bulletin is as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
      else
        check "$what: the first is as before" holds "$BOARD/areas.bbs" "$OLD_AREAS"
      fi
      check "$what: the board holds nothing new" board_holds_only mnt
    done
  done

  # Written in place (as nobody, on a mount of root's that nobody may not add a file to): the
  # room is reserved before the old bytes are touched, so the old bulletin stays whole.
  fresh_board
  chmod 666 "$BOARD/ranked.bbs"
  { printf 'downloads.log\r\nmnt/areas.bbs\r\nranked.bbs\r\n'; printf 'Area %s\r\n' $(seq 200); } \
    >"$BOARD/qxvorn.cfg"
  keep_inputs
  # The program where nobody may run it, as run_as_nobody has it.
  cp "$QX_BINARY" "$TOOLS/qxvorn"
  chmod 755 "$TOOLS/qxvorn"
  rm -rf "$SAVED/mnt-after"
  mkdir -p "$BOARD/mnt" "$SAVED/mnt-after"
  # shellcheck disable=SC2016  # expanded by the inner shell
  QX_BINARY=$TOOLS/qxvorn run_board unshare -m sh -c '
    mount -t tmpfs -o size=8k,mode=755 tmpfs mnt &&
      printf "%s" "$1" >mnt/areas.bbs && chmod 666 mnt/areas.bbs || exit 200
    saved=$2; shift 2; "$@"; status=$?; cp -a mnt/. "$saved/mnt-after/"; exit $status' \
    sh "$OLD_AREAS" "$SAVED" "${AS_NOBODY[@]}"
  what="in place, as nobody, on a disk that fills"
  check_failure "$what" 61 "mnt/areas.bbs: No space left on device"
  check "$what: the old one there is whole" holds "$SAVED/mnt-after/areas.bbs" "$OLD_AREAS"
  check "$what: nothing else there" folder_holds "$SAVED/mnt-after" areas.bbs
  check "$what: the ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
else
  echo "skipped: a tmpfs that fills (a tmpfs cannot be mounted here, even in a private namespace)"
fi

# ---- Written in place on a full ext2 (as nobody), a file system that cannot reserve room: the
# old bulletin of 9 KB, the new one longer. Its first blocks could be written over, the rest
# could not; the old one must stay byte for byte. Needs a loop device. ----
if command -v mkfs.ext2 >/dev/null && truncate -s 1M "$SAVED/ext2.img" &&
   mkfs.ext2 -q -F "$SAVED/ext2.img" 2>/dev/null && mkdir -p "$BOARD/mnt" &&
   unshare -m sh -c 'mount -o loop "$1" "$2"' sh "$SAVED/ext2.img" "$BOARD/mnt" 2>/dev/null; then
  fresh_board
  chmod 666 "$BOARD/ranked.bbs"
  { printf 'downloads.log\r\nmnt/areas.bbs\r\nranked.bbs\r\n'; printf 'Area %s\r\n' $(seq 400); } \
    >"$BOARD/qxvorn.cfg"
  keep_inputs
  OLD_LONG=$(printf 'old areas bulletin line %03d\r\n' $(seq 300))
  cp "$QX_BINARY" "$TOOLS/qxvorn"
  chmod 755 "$TOOLS/qxvorn"
  rm -rf "$SAVED/mnt-after"
  mkdir -p "$BOARD/mnt" "$SAVED/mnt-after"
  # shellcheck disable=SC2016  # expanded by the inner shell
  QX_BINARY=$TOOLS/qxvorn run_board unshare -m sh -c '
    mount -o loop "$1" mnt && chmod 755 mnt && printf "%s" "$2" >mnt/areas.bbs &&
      chmod 666 mnt/areas.bbs && { dd if=/dev/zero of=mnt/fill bs=1k 2>/dev/null; sync; } ||
      exit 200
    saved=$3; shift 3; "$@"; status=$?; rm mnt/fill; cp -a mnt/. "$saved/mnt-after/"
    exit $status' sh "$SAVED/ext2.img" "$OLD_LONG" "$SAVED" "${AS_NOBODY[@]}"
  what="in place, as nobody, on a full ext2"
  check_failure "$what" 61 "mnt/areas.bbs: No space left on device"
  check "$what: the old one there byte for byte" holds "$SAVED/mnt-after/areas.bbs" "$OLD_LONG"
  check "$what: nothing else there" folder_holds "$SAVED/mnt-after" areas.bbs lost+found
  check "$what: the ranked bulletin as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
else
  echo "skipped: a full ext2 (no loop device to mount one on here)"
fi
finish
