#!/usr/bin/env bash
# Report paths that cannot be written: read-only, a directory, in a missing directory, on a
# read-only mount, against the name rules, and the very files the run reads (the log, qxvorn.cfg)
# under every spelling. Each case: exit status, the trap's lines and the message line, and each
# file left as it must be: a failure at the ranked bulletin leaves the first one as it was too.
source "$(dirname "$0")/lib.sh"

# bulletin_is FILE STATE: complete (equal to the golden one), before (the old bulletin), absent.
bulletin_is() {
  local golden old=$OLD_AREAS
  golden=$GOLDEN/$(basename "$1").expected
  [ "$(basename "$1")" = ranked.bbs ] && old=$OLD_RANKED
  case $2 in
    complete) same_file "$1" "$golden" ;;
    before) holds "$1" "$old" ;;
    absent) absent "$1" ;;
  esac
}
# outcome WHAT STATUS MESSAGE AREAS_STATE RANKED_STATE
outcome() {
  check_failure "$1" "$2" "$3"
  check "$1: first bulletin $4" bulletin_is "$BOARD/areas.bbs" "$4"
  check "$1: ranked bulletin $5" bulletin_is "$BOARD/ranked.bbs" "$5"
}

# ---- Refused by the file system ----
fresh_board
chmod 444 "$BOARD/areas.bbs"
run_as_nobody
outcome "read-only first bulletin, as nobody" 75 "areas.bbs: Permission denied" before before

fresh_board
chmod 666 "$BOARD/areas.bbs"
chmod 444 "$BOARD/ranked.bbs"
run_as_nobody
outcome "read-only ranked bulletin, as nobody" 75 "ranked.bbs: Permission denied" before before

fresh_board
rm "$BOARD/areas.bbs"
run_as_nobody
outcome "new first bulletin in a folder nobody may not write" 75 "areas.bbs: Permission denied" \
  absent before

fresh_board
rm "$BOARD/ranked.bbs"
mkdir "$BOARD/ranked.bbs"
run_board
check_failure "ranked bulletin a directory" 75 "ranked.bbs: Is a directory"
check "ranked bulletin a directory: the first as before too" bulletin_is "$BOARD/areas.bbs" before
check "ranked bulletin a directory: still an empty directory" test -d "$BOARD/ranked.bbs" -a -z "$(ls -A "$BOARD/ranked.bbs")"

fresh_board
config_with downloads.log gone/areas.bbs ranked.bbs
run_board
outcome "first bulletin in a missing folder" 76 "gone/areas.bbs: No such file or directory" \
  before before
check "first bulletin in a missing folder: no folder made" absent "$BOARD/gone"

fresh_board
config_with downloads.log downloads.log/areas.bbs ranked.bbs
run_board
outcome "first bulletin under the log, a file" 76 "downloads.log/areas.bbs: Not a directory" \
  before before

# ---- Mounts of their own (mount_run) ----
if can_mount; then
  fresh_board
  config_with downloads.log mnt/areas.bbs ranked.bbs
  mount_run size=64k 'printf "old\r\n" >areas.bbs && mount -o remount,ro .'
  outcome "first bulletin on a read-only mount" 70 "mnt/areas.bbs: Read-only file system" \
    before before
  check "first bulletin on a read-only mount: the old one there is as before" \
    holds "$SAVED/mnt-after/areas.bbs" $'old\r\n'

  fresh_board
  config_with downloads.log areas.bbs mnt/new.bbs
  mount_run ro :
  outcome "new ranked bulletin on a read-only mount" 70 "mnt/new.bbs: Read-only file system" \
    before before
  check "new ranked bulletin on a read-only mount: nothing created there" absent "$SAVED/mnt-after/new.bbs"

  fresh_board
  config_with downloads.log areas.bbs mnt/ranked.bbs
  mount_run nr_inodes=2 'touch taken'
  outcome "ranked bulletin where no file can be made" 67 \
    "mnt/ranked.bbs: No space left on device" before before
  check "ranked bulletin where no file can be made: none made" absent "$SAVED/mnt-after/ranked.bbs"

  # An old bulletin there could be written in place, but a disk that has no file left to give is
  # a full disk: the run fails rather than give up the old bulletin's wholeness.
  fresh_board
  config_with downloads.log areas.bbs mnt/ranked.bbs
  mount_run nr_inodes=2 'printf "old\r\n" >ranked.bbs'
  outcome "old ranked bulletin where no new file can be made" 67 \
    "mnt/ranked.bbs: No space left on device" before before
  check "old ranked bulletin where no new file can be made: the old one is whole" \
    holds "$SAVED/mnt-after/ranked.bbs" $'old\r\n'
  check "old ranked bulletin where no new file can be made: nothing else there" \
    folder_holds "$SAVED/mnt-after" ranked.bbs

  # A disk that fills while a bulletin is written: fault_disk_full_test.sh.
else
  echo "skipped: the cases on mounts of their own (a tmpfs cannot be mounted here, even in a private namespace)"
fi

# ---- A program that is running, named as the ranked bulletin: the kernel refuses to write it ----
fresh_board
cp "$(command -v sleep)" "$BOARD/busy.bbs"
"$BOARD/busy.bbs" 30 &
BUSY=$!
cp "$BOARD/busy.bbs" "$SAVED/busy.bbs"
if ! python3 -c 'import sys; open(sys.argv[1], "r+b")' "$BOARD/busy.bbs" 2>/dev/null; then
  config_with downloads.log areas.bbs busy.bbs
  run_board
  outcome "ranked bulletin over a running program" 70 "busy.bbs: Text file busy" before before
  check "ranked bulletin over a running program: the program is unchanged" \
    same_file "$BOARD/busy.bbs" "$SAVED/busy.bbs"
else
  echo "skipped: ranked bulletin over a running program (this kernel lets it be written)"
fi
kill "$BUSY"
wait "$BUSY" 2>/dev/null || true

# ---- Not files at all: refused at once, never opened, never waited on ----
fresh_board
mkfifo "$BOARD/areas.fifo"
config_with downloads.log areas.fifo ranked.bbs
run_board
outcome "first bulletin a FIFO with no reader" 68 "areas.fifo: is a FIFO" before before
check "first bulletin a FIFO with no reader: still a FIFO" test -p "$BOARD/areas.fifo"
fresh_board
mkfifo "$BOARD/ranked.fifo"
ln -s ranked.fifo "$BOARD/ranked.link"
config_with downloads.log areas.bbs ranked.link
run_board
outcome "ranked bulletin a link to a FIFO" 68 "ranked.link: is a FIFO" before before
for device in /dev/null /dev/full /dev/zero; do
  fresh_board
  config_with downloads.log "$device" ranked.bbs
  run_board
  outcome "first bulletin $device" 68 "$device: is a character device" before before
done
fresh_board
make_socket "$BOARD/areas.sock"
config_with downloads.log areas.sock ranked.bbs
run_board
outcome "first bulletin a socket" 68 "areas.sock: is a socket" before before
fresh_board
ln -s loop.bbs "$BOARD/ranked.loop"
ln -s ranked.loop "$BOARD/loop.bbs"
config_with downloads.log areas.bbs ranked.loop
run_board
outcome "ranked bulletin a symlink loop" 64 "ranked.loop: Too many levels of symbolic links" \
  before before

# ---- Names the rules refuse ----
LONG=$(printf './%.0s' $(seq 2100))areas.bbs  # over PATH_MAX, and it names the real file
LONG_NAME=$(printf 'n%.0s' $(seq 300)).bbs     # one component over NAME_MAX
NAME_RULE='a file name may not hold "*", "?" or a control character'
refused_name() {  # refused_name NAME MESSAGE
  fresh_board
  config_with downloads.log "$1" ranked.bbs
  run_board
  outcome "first bulletin named $(printf '%q' "${1:0:20}")" 64 "$2" before before
  check "first bulletin named $(printf '%q' "${1:0:20}"): nothing new in the folder" \
    test "$(ls "$BOARD" | wc -l)" -eq 4
}
refused_name 'are*.bbs' "are*.bbs: $NAME_RULE"
refused_name 'areas?.bbs' "areas?.bbs: $NAME_RULE"
refused_name $'areas\x01.bbs' 'areas\x01.bbs: '"$NAME_RULE"
refused_name $'areas\t.bbs' 'areas\x09.bbs: '"$NAME_RULE"
refused_name $'areas\x7f.bbs' 'areas\x7f.bbs: '"$NAME_RULE"
refused_name "$LONG" "$LONG: File name too long"
refused_name "$LONG_NAME" "$LONG_NAME: File name too long"
fresh_board
config_with downloads.log areas.bbs "${LONG/areas/ranked}"
run_board
outcome "ranked bulletin path over PATH_MAX" 64 "${LONG/areas/ranked}: File name too long" \
  before before

# ---- Never a bulletin over the files the run reads, however they are spelled ----
spell_and_run() {  # spell_and_run TARGET(log|cfg) WHICH(first|ranked) SPELLING
  fresh_board
  mkdir "$BOARD/sub"
  ln -s downloads.log "$BOARD/log-link"
  ln "$BOARD/downloads.log" "$BOARD/log-hard"
  ln -s qxvorn.cfg "$BOARD/cfg-link"
  if [ "$2" = first ]; then config_with downloads.log "$3" ranked.bbs
  else config_with downloads.log areas.bbs "$3"; fi
  ln "$BOARD/qxvorn.cfg" "$BOARD/cfg-hard"
  run_board
}
for target in log cfg; do
  if [ "$target" = log ]; then file=downloads.log what="the log"; else file=qxvorn.cfg what=$file; fi
  for spelling in "$file" "./$file" "sub/../$file" "$BOARD/$file" ".//$file" "$target-link" \
                  "$target-hard"; do
    # run_failures_test.sh has the first bulletin over the log and the ranked one over
    # qxvorn.cfg, spelled plainly.
    if [ "$spelling" != downloads.log ]; then
      spell_and_run "$target" first "$spelling"
      outcome "first bulletin over $file spelled $spelling" 75 \
        "$spelling: is $what, which a bulletin never replaces" before before
    fi
    if [ "$spelling" != qxvorn.cfg ]; then
      spell_and_run "$target" ranked "$spelling"
      outcome "ranked bulletin over $file spelled $spelling" 75 \
        "$spelling: is $what, which a bulletin never replaces" before before
    fi
  done
done

# The log itself named through a link: the bulletin named plainly is still refused.
fresh_board
ln -s downloads.log "$BOARD/log-link"
config_with log-link areas.bbs downloads.log
run_board
outcome "log read through a link, ranked bulletin over the log" 75 \
  "downloads.log: is the log, which a bulletin never replaces" before before
finish
