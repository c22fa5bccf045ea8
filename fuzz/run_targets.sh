#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time, with its dictionary fuzz/<name>.dict if there
# is one, at most JOBS at once. Each starts from its committed seeds (fuzz/corpus/<name>, which
# never grow) and from the corpus earlier runs kept; after a run that found nothing, what the
# run gathered is merged and minimized into that kept corpus (BUILD_DIR/corpora/<name>, or
# QX_FUZZ_CORPORA/<name>), so that long runs build on each other. Fails when any target finds a
# crash, a failed check, a leak or a hang; what it found is kept and named.
#
#   fuzz/run_targets.sh BUILD_DIR SECONDS JOBS
set -uo pipefail

build=${1:?build directory}
seconds=${2:?seconds per target}
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)

targets=()
for source in "$here"/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  if [ ! -x "$build/fuzz/$name" ]; then
    echo "fuzz: $build/fuzz/$name is not built" >&2
    exit 1
  fi
  targets+=("$name")
done

corpora=${QX_FUZZ_CORPORA:-$build/corpora}
# Freed memory is held back from reuse in a quarantine of 64 MB, not AddressSanitizer's 256: a use
# after free within an input, or long after it, is still found, and a target's memory levels off
# at a few hundred MB instead of climbing for minutes.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
work=$(mktemp -d "${TMPDIR:-/tmp}/qxvorn-fuzz.XXXXXX")
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time, in $work;" \
  "kept corpora in $corpora"

run_one() {
  local name=$1 seeds=$here/corpus/${1%_fuzz}
  local dir=$work/$name kept=$corpora/${1%_fuzz}
  mkdir -p "$dir/corpus" "$dir/found" "$dir/merged"
  local options=()
  if [ -d "$seeds" ]; then cp "$seeds"/* "$dir/corpus/"; fi
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then cp "$kept"/* "$dir/corpus/"; fi
  if [ -f "$here/${name%_fuzz}.dict" ]; then options+=(-dict="$here/${name%_fuzz}.dict"); fi
  # -timeout: an input that runs this long counts as a hang; -rss_limit_mb: memory that grows
  # past this counts as a failure (with the quarantine above, every target stays under 200 MB).
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=1024 \
    -print_final_stats=1 \
    -artifact_prefix="$dir/found/" "${options[@]}" "$dir/corpus" >"$dir/log" 2>&1
  local status=$?
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$dir/found")" ]; then
    # The smallest set of what was gathered that covers as much, in place of the kept one.
    if "$build/fuzz/$name" -merge=1 -timeout=25 -artifact_prefix="$dir/found/" \
         "$dir/merged" "$dir/corpus" >"$dir/merge.log" 2>&1; then
      mkdir -p "$corpora"
      rm -rf "$kept.old"
      if [ -d "$kept" ]; then mv "$kept" "$kept.old"; fi
      mv "$dir/merged" "$kept" && rm -rf "$kept.old"
      ls "$kept" | wc -l >"$dir/kept"
    else
      status=1
      cat "$dir/merge.log" >>"$dir/log"
    fi
  fi
  echo "$status" >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for name in "${targets[@]}"; do
  dir=$work/$name
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log" | tail -n 1)
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$dir/found")" ]; then
    echo "fuzz: $name passed, ${runs:-?} runs ($(( ${runs:-0} / seconds ))/s)," \
      "peak ${peak:-?} MB, $(cat "$dir/kept" 2>/dev/null || echo '?') inputs kept"
  else
    failed=1
    echo "fuzz: $name FAILED (status $status); input kept in $dir/found/:" >&2
    ls "$dir/found" >&2
    grep -E -A3 'fuzz check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
      "$dir/log" | head -n 40 >&2
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: the logs are in $work" >&2
  exit 1
fi
rm -rf "$work"
