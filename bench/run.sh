#!/usr/bin/env bash
# Times the log passes against cat and wc on one generated log held in the page cache, in the
# same run (each command once per round, the median of the rounds), and measures the program's
# peak memory on a small and a large log.
#
#   bench/run.sh [BUILD_DIR]        (default: build; `make bench` builds first and runs this)
#
# Settings from the environment:
#   QX_BENCH_DIR   where the logs and board folders go (default /tmp/qxbench); removed afterwards
#   QX_BENCH_SIZE  size of the large log (default 1Gi; k, M, G, Ki, Mi, Gi as for qx_make_log)
#   QX_BENCH_RUNS  timed rounds (default 10); the table shows each command's median
#   QX_BENCH_KEEP  set to 1 to keep the generated files
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
dir=${QX_BENCH_DIR:-/tmp/qxbench}
size=${QX_BENCH_SIZE:-1Gi}
runs=${QX_BENCH_RUNS:-10}
small_size=10M

for program in "$build/qxvorn" "$build/bench/qx_make_log" "$build/bench/qx_pass_bench"; do
  [ -x "$program" ] || { echo "missing $program: build first (make bench)" >&2; exit 1; }
done
for tool in /usr/bin/time python3 taskset script; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/ensure-deps.sh bench" >&2; exit 1; }
done

faketime=$(compgen -G "/usr/lib/*/faketime/libfaketime.so.1" | head -n 1)
[ -n "$faketime" ] || { echo "missing libfaketime: run scripts/ensure-deps.sh bench" >&2; exit 1; }

mkdir -p "$dir"
[ "${QX_BENCH_KEEP:-0}" = 1 ] ||
  trap 'rm -rf "$dir/large" "$dir/small" "$dir/nuls" "$dir/fresh" "$dir/timings.json"' EXIT

# A board folder: the log, and a configuration naming it and 40 areas.
make_board() {
  local folder=$1 log_size=$2
  mkdir -p "$folder"
  "$build/bench/qx_make_log" "$log_size" 1 40 >"$folder/downloads.log"
  {
    printf 'downloads.log\r\nareas.bbs\r\nranked.bbs\r\n'
    for area in $(seq 1 40); do printf 'Area %d files\r\n' "$area"; done
  } >"$folder/qxvorn.cfg"
}

echo "Generating logs in $dir ..."
make_board "$dir/large" "$size"
make_board "$dir/small" "$small_size"
log="$dir/large/downloads.log"
bytes=$(stat -c %s "$log")
lines=$(wc -l <"$log")
# What a crashed log writer leaves: after three lines, NULs up to the large log's size, and a last
# line.
make_board "$dir/nuls" 1k
printf 'heading 1\r\nheading 2\r\n(AREA 1)\r\n' >"$dir/nuls/downloads.log"
head -c "$bytes" /dev/zero >>"$dir/nuls/downloads.log"
printf '(AREA 2)\r\n' >>"$dir/nuls/downloads.log"

# The large log is dropped from the page cache and read back into it, so that it is held as a
# read brings it in; a log just written is held in the pieces (folios) its writes made, which
# changes every ratio to cat. The fresh log, written last, is timed as it was written.
python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$log"
make_board "$dir/fresh" "$size"

# Into the page cache, then every command in turn, round after round, so that a change in the
# load of the machine meets every command alike; outputs go to /dev/null, so the program runs
# outside a terminal, without its welcome pause. Two warm-up rounds are not counted. On a
# terminal (a pseudo terminal of script's, the clock sped up a thousand times so that its pauses
# pass at once) the run reads the log twice: the count for the progress steps, then the scan.
cat "$log" >/dev/null
cat "$log" >/dev/null
terminal="script -qec \"env TERM=xterm LD_PRELOAD=$faketime FAKETIME='+0 x1000' $build/qxvorn\" /dev/null"
python3 - "$dir/large" "$runs" "$dir/timings.json" \
  "cat" "cat downloads.log" \
  "wc -l" "wc -l downloads.log" \
  "channel read" "$build/bench/qx_pass_bench read downloads.log" \
  "line-count pass" "$build/bench/qx_pass_bench count downloads.log" \
  "both passes" "$build/bench/qx_pass_bench scan downloads.log" \
  "one read, one thread" "$build/bench/qx_pass_bench once downloads.log" \
  "whole run of qxvorn" "$build/qxvorn" \
  "cat, pinned" "taskset -c 0 cat downloads.log" \
  "whole run, pinned" "taskset -c 0 $build/qxvorn" \
  "both passes, pinned" "taskset -c 0 $build/bench/qx_pass_bench scan downloads.log" \
  "terminal run" "$terminal" \
  "terminal run, pinned" "taskset -c 0 $terminal" \
  "whole run, NUL log" "$build/qxvorn -C $dir/nuls" \
  "whole run, NUL log, pinned" "taskset -c 0 $build/qxvorn -C $dir/nuls" \
  "whole run, fresh log" "$build/qxvorn -C $dir/fresh" \
  "whole run, fresh log, pinned" "taskset -c 0 $build/qxvorn -C $dir/fresh" \
  "whole run, 10 MB log" "$build/qxvorn -C $dir/small" <<'EOF_TIMING'
import json, shlex, subprocess, sys, time
folder, runs, out, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
commands = list(zip(pairs[0::2], pairs[1::2]))
times = {name: [] for name, _ in commands}
for round in range(runs + 2):
    for name, command in commands:
        start = time.perf_counter()
        done = subprocess.run(shlex.split(command), cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{command} failed with status {done.returncode}")
        if round >= 2:
            times[name].append(elapsed)
json.dump({name: sorted(t) for name, t in times.items()}, open(out, "w"))
EOF_TIMING

# Peak memory (maximum resident set size, KiB) of a whole run on each log.
peak() {
  (cd "$1" && /usr/bin/time -f %M -o "$dir/peak" "$build/qxvorn" >/dev/null 2>&1) || true
  cat "$dir/peak"
  rm -f "$dir/peak"
}
peak_small=$(peak "$dir/small")
peak_large=$(peak "$dir/large")
peak_count=$(/usr/bin/time -f %M "$build/bench/qx_pass_bench" count "$log" 2>&1 >/dev/null | tail -1)

python3 - "$dir/timings.json" "$bytes" "$lines" "$peak_small" "$peak_large" "$peak_count" <<'EOF'
import json, sys, datetime, os, platform, subprocess
timings, size, lines, peak_small, peak_large, peak_count = sys.argv[1:]
size, lines = int(size), int(lines)
import statistics
results = {name: {"median": statistics.median(t), "times": t}
           for name, t in json.load(open(timings)).items()}
cat = results["cat"]["median"]
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
print()
print(f"Machine: {cpu}, nproc {os.cpu_count()}, Linux {platform.release()}; "
      f"{datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC")
print(f"Log: {size:,} bytes, {lines:,} lines, in the page cache; median of "
      f"{len(results['cat']['times'])} interleaved runs each")
print()
print("| Command | Median | Throughput | Ratio to cat |")
print("|---|---:|---:|---:|")
for name, shown in [("cat", "`cat FILE > /dev/null`"), ("wc -l", "`wc -l FILE`"),
                    ("channel read", "log read through the channel alone (`qx_pass_bench read`)"),
                    ("line-count pass", "line-count pass alone (`qx_pass_bench count`)"),
                    ("both passes", "both passes, as on a terminal (`qx_pass_bench scan`)"),
                    ("one read, one thread", "the one read on one thread (`qx_pass_bench once`)"),
                    ("whole run of qxvorn", "whole run of `qxvorn`, output redirected"),
                    ("cat, pinned", "`taskset -c 0 cat FILE > /dev/null`"),
                    ("whole run, pinned", "`taskset -c 0 qxvorn`, output redirected"),
                    ("both passes, pinned", "both passes, pinned (`qx_pass_bench scan`)"),
                    ("terminal run", "whole run of `qxvorn` on a terminal (both passes)"),
                    ("terminal run, pinned", "the same, pinned"),
                    ("whole run, fresh log", "whole run on the log just written"),
                    ("whole run, fresh log, pinned", "the same, pinned"),
                    ("whole run, NUL log", "whole run on a log of NULs"),
                    ("whole run, NUL log, pinned", "the same, pinned")]:
    t = results[name]["median"]
    base = results["cat, pinned"]["median"] if name.endswith("pinned") else cat
    print(f"| {shown} | {t * 1000:.0f} ms | {size / t / 1e6:,.0f} MB/s | {t / base:.2f} |")
small_run = results["whole run, 10 MB log"]["median"]
print(f"| whole run of `qxvorn` on the 10 MB log | {small_run * 1000:.1f} ms | | |")
print()
print("Ratios of the pinned rows are to `cat` pinned as well.")
print()
small, large, count = int(peak_small), int(peak_large), int(peak_count)
print("| Peak memory (maximum resident set size) | |")
print("|---|---:|")
print(f"| whole run, 10 MB log | {small / 1024:.1f} MiB |")
print(f"| whole run, {size / 2**30:.2f} GiB log | {large / 1024:.1f} MiB |")
print(f"| line-count pass alone, {size / 2**30:.2f} GiB log | {count / 1024:.1f} MiB |")
print()
whole = results["whole run of qxvorn"]["median"] / cat
pinned_cat = results["cat, pinned"]["median"]
pinned = results["whole run, pinned"]["median"] / pinned_cat
terminal = results["terminal run, pinned"]["median"] / pinned_cat
nuls = size / results["whole run, NUL log, pinned"]["median"] / 1e9
many = os.cpu_count() >= 8
goals = [("whole run at most 0.40 x cat (8 or more cores)", many and whole <= 0.40,
          f"{whole:.2f} x" + ("" if many else f" on {os.cpu_count()} cores")),
         ("both pinned to one core: whole run at most 1.7 x cat", pinned <= 1.7, f"{pinned:.2f} x"),
         ("pinned to one core: both passes on a terminal at most 3.0 x cat", terminal <= 3.0,
          f"{terminal:.2f} x"),
         ("a log of NULs at least 1 GB/s on one core", nuls >= 1.0, f"{nuls:.2f} GB/s"),
         ("peak memory at most 16 MiB", max(small, large) <= 16 * 1024,
          f"{max(small, large) / 1024:.1f} MiB")]
for goal, met, figure in goals:
    print(f"{'met   ' if met else 'MISSED'}  {goal}: {figure}")
EOF
