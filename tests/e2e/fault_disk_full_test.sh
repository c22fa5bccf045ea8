#!/usr/bin/env bash
# A full disk while a bulletin is written, made by a file-size limit (RLIMIT_FSIZE) on the
# program alone; the program ignores SIGXFSZ itself, nothing here does it for it. Each limit must
# give error 61 with the host's reason ("File too large") on its message line, exactly the bytes
# that fit on disk, and nothing lost from the inputs.
# The limit is lowered from outside (prlimit --pid) while the program stands stopped right before
# its first write to the bulletin, or right after the first bulletin is closed: set at the start
# it would also stop the faked clock from making its shared-memory segment.
source "$(dirname "$0")/lib.sh"
SHIM=$(stop_helper)

# run_lowered_at STOP-AT LIMIT: the run, its file-size limit lowered to LIMIT at STOP-AT.
run_lowered_at() {
  rm -f "$SAVED/mark"
  PRELOAD=$SHIM
  RUN_ENV=(QX_STOP_AT="$1" QX_STOP_MARK="$SAVED/mark")
  run_board &
  local runner=$!
  PRELOAD=""
  RUN_ENV=()
  if wait_stopped "$SAVED/mark"; then
    prlimit --pid "$STOPPED_PID" --fsize="$2:$2"
    kill -CONT "$STOPPED_PID"
  fi
  wait "$runner"
  STATUS=$(cat "$SAVED/status" 2>/dev/null || echo 0)
}

GOLDEN_AREAS=$GOLDEN/areas.bbs.expected
GOLDEN_RANKED=$GOLDEN/ranked.bbs.expected
# Where the golden bulletin's lines end: after line 1, after line 6 (the summary), after line 10.
line_end() { head -n "$1" "$2" | wc -c; }
SIZE=$(stat -c %s "$GOLDEN_AREAS")

# ---- While the first bulletin is written ----
for limit in 0 1 50 "$(line_end 1 "$GOLDEN_AREAS")" 700 "$(line_end 6 "$GOLDEN_AREAS")" \
             "$(line_end 10 "$GOLDEN_AREAS")" $((SIZE - 1)); do
  fresh_board
  run_lowered_at "write 1 /areas.bbs" "$limit"
  what="first bulletin, limit $limit bytes"
  check_failure "$what" 61 "areas.bbs: File too large"
  check "$what: the bytes that fit are on disk" holds_prefix "$BOARD/areas.bbs" "$GOLDEN_AREAS" "$limit"
  check "$what: the ranked bulletin is as before" holds "$BOARD/ranked.bbs" "$OLD_RANKED"
done

# A limit of exactly the bulletin's size is no failure: both fit to the last byte.
fresh_board
run_lowered_at "write 1 /areas.bbs" "$SIZE"
check "limit of exactly the size: exits 0" status_is 0
check "limit of exactly the size: nothing on stderr" stderr_empty
check "limit of exactly the size: first bulletin complete" same_file "$BOARD/areas.bbs" "$GOLDEN_AREAS"
check "limit of exactly the size: ranked bulletin complete" same_file "$BOARD/ranked.bbs" "$GOLDEN_RANKED"

# ---- While the ranked bulletin is written: the limit is lowered once the first is closed ----
for limit in 0 1 "$(line_end 1 "$GOLDEN_RANKED")" 600 "$(line_end 11 "$GOLDEN_RANKED")" \
             $((SIZE - 1)); do
  fresh_board
  run_lowered_at "close 1 /areas.bbs" "$limit"
  what="ranked bulletin, limit $limit bytes"
  check_failure "$what" 61 "ranked.bbs: File too large"
  check "$what: the first bulletin is complete" same_file "$BOARD/areas.bbs" "$GOLDEN_AREAS"
  check "$what: the bytes that fit are on disk" holds_prefix "$BOARD/ranked.bbs" "$GOLDEN_RANKED" "$limit"
done

# ---- A bulletin of several write blocks (6000 areas, about 300 KB): the limit falls in the
# first block, in a later one, and on a line end. ----
fresh_board
python3 - "$BOARD" <<'EOF'
import sys
board = sys.argv[1]
with open(board + "/qxvorn.cfg", "wb") as f:
    f.write(b"big.log\r\nareas.bbs\r\nranked.bbs\r\n")
    f.write(b"".join(b"Area number %d\r\n" % k for k in range(1, 6001)))
with open(board + "/big.log", "wb") as f:
    f.write(b"".join(b"file%d.zip (AREA %d)\r\n" % (k, k % 6001) for k in range(1, 30001)))
EOF
keep_inputs
cp "$BOARD/big.log" "$SAVED/big.log"
expect_bulletins "$BOARD"
check "several blocks: the model completes the run" test "$EXPECTED_STATUS" -eq 0
BIG=$(stat -c %s "$SAVED/expected/areas.bbs")
check "several blocks: the bulletin is larger than 256 KiB" test "$BIG" -gt 262144
MID_LINE_END=$(python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(d.index(b'\r\n', 280000) + 2)" "$SAVED/expected/areas.bbs")
for limit in 4096 262144 300001 "$MID_LINE_END" $((BIG - 1)); do
  rm -f "$BOARD/areas.bbs" "$BOARD/ranked.bbs"
  run_lowered_at "write 1 /areas.bbs" "$limit"
  what="6000 areas, limit $limit bytes"
  check_failure "$what" 61 "areas.bbs: File too large"
  check "$what: the log is unchanged" same_file "$BOARD/big.log" "$SAVED/big.log"
  check "$what: the bytes that fit are on disk" holds_prefix "$BOARD/areas.bbs" "$SAVED/expected/areas.bbs" "$limit"
  check "$what: no ranked bulletin" absent "$BOARD/ranked.bbs"
done
finish
