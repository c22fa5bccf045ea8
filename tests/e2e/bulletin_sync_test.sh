#!/usr/bin/env bash
# What a run makes durable, and in which order, as the calls it makes say (sync_log.c): the
# writeback of both new bulletins started before either is synced, both synced before the first
# is renamed over its old one, and after both renames each folder that holds a bulletin synced
# once, one sync for the two when they share a folder, whichever path names it.
source "$(dirname "$0")/lib.sh"
SYNC_LOG=$SAVED/sync.log
PRELOAD=$(helper sync_log)
FOLDER=$(realpath "$BOARD")

# logged_run AREAS RANKED: a run of the golden board writing its bulletins to those paths.
logged_run() {
  fresh_board
  mkdir -p "$BOARD/sub"
  config_with downloads.log "$1" "$2"
  rm -f "$SYNC_LOG"
  RUN_ENV=(QX_SYNC_LOG="$SYNC_LOG")
  run_board
}
# The log's lines after the last rename, and before the first.
after_renames() { awk '/^rename / { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }' "$SYNC_LOG"; }
before_renames() { sed '/^rename /,$d' "$SYNC_LOG"; }
renames() { grep -c '^rename ' "$SYNC_LOG"; }
# folder_syncs FOLDER: how many times the folder was synced after the renames.
folder_syncs() { after_renames | grep -cx "fsync $1" || true; }
syncs_once() {
  local count
  count=$(folder_syncs "$1")
  [ "$count" -eq 1 ] || { echo "  $1 synced $count times after the renames:"; sed 's/^/    /' "$SYNC_LOG"; return 1; }
}
new_files_synced_first() {
  local count
  count=$(before_renames | grep -c '^fsync .*/(new)$' || true)
  [ "$count" -eq 2 ] || { echo "  $count new files synced before the first rename:"; sed 's/^/    /' "$SYNC_LOG"; return 1; }
}
# The writeback of both new files started before the first of them is synced.
writeback_first() {
  local started
  started=$(sed '/^fsync .*\/(new)$/,$d' "$SYNC_LOG" | grep -c '^writeback .*/(new)$' || true)
  [ "$started" -eq 2 ] || { echo "  $started writebacks before the first sync:"; sed 's/^/    /' "$SYNC_LOG"; return 1; }
}
no_folder_sync_before() {
  ! before_renames | grep -qx "fsync $1" || { echo "  $1 synced before the renames"; return 1; }
}

for paths in "areas.bbs ranked.bbs" "sub/areas.bbs ./sub/ranked.bbs"; do
  read -r areas ranked <<<"$paths"
  folder=$FOLDER
  [ "$areas" = areas.bbs ] || folder=$FOLDER/sub
  logged_run "$areas" "$ranked"
  check "$paths: the run exits 0" status_is 0
  check "$paths: two renames" test "$(renames)" -eq 2
  check "$paths: both writebacks started before the first sync" writeback_first
  check "$paths: both new files synced before the first rename" new_files_synced_first
  check "$paths: the shared folder synced once, after both renames" syncs_once "$folder"
  check "$paths: the folder not synced before them" no_folder_sync_before "$folder"
done

# A folder each: each synced once, after both renames.
logged_run areas.bbs sub/ranked.bbs
check "a folder each: the run exits 0" status_is 0
check "a folder each: both writebacks started before the first sync" writeback_first
check "a folder each: both new files synced before the first rename" new_files_synced_first
check "a folder each: the board's folder synced once after both renames" syncs_once "$FOLDER"
check "a folder each: the other folder synced once after both renames" syncs_once "$FOLDER/sub"
finish
