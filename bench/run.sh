#!/usr/bin/env bash
# Times the log passes against cat and wc on one generated log held in the page cache, in the
# same run (each command once per round, the median of the rounds), the whole run on a 1 MB and a
# 10 MB log (a board's) against cat on the same log in each round, the program's start against
# /bin/true's, and measures the program's peak memory on every log.
#
#   bench/run.sh [BUILD_DIR]        (default: build; `make bench` builds first and runs this)
#
# Settings from the environment:
#   QX_BENCH_DIR   where the logs and board folders go (default /tmp/qxbench); removed afterwards
#   QX_BENCH_SIZE  size of the large log (default 1Gi; k, M, G, Ki, Mi, Gi as for qx_make_log)
#   QX_BENCH_RUNS  timed rounds (default 10); the table shows each command's median
#   QX_BENCH_SMALL_RUNS  rounds of the runs on the small logs and of the starts (default 201)
#   QX_BENCH_KEEP  set to 1 to keep the generated files
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
dir=${QX_BENCH_DIR:-/tmp/qxbench}
size=${QX_BENCH_SIZE:-1Gi}
runs=${QX_BENCH_RUNS:-10}
small_runs=${QX_BENCH_SMALL_RUNS:-201}

for program in "$build/qxvorn" "$build/bench/qx_make_log" "$build/bench/qx_pass_bench" \
               "$build/bench/qx_time_runs"; do
  [ -x "$program" ] || { echo "missing $program: build first (make bench)" >&2; exit 1; }
done
for tool in /usr/bin/time python3 taskset script; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/ensure-deps.sh bench" >&2; exit 1; }
done

faketime=$(compgen -G "/usr/lib/*/faketime/libfaketime.so.1" | head -n 1)
[ -n "$faketime" ] || { echo "missing libfaketime: run scripts/ensure-deps.sh bench" >&2; exit 1; }

mkdir -p "$dir"
[ "${QX_BENCH_KEEP:-0}" = 1 ] ||
  trap 'rm -rf "$dir/large" "$dir/small" "$dir/tiny" "$dir/nuls" "$dir/fresh" "$dir/commands" \
          "$dir/timings" "$dir/small-timings"' EXIT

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
make_board "$dir/small" 10M
make_board "$dir/tiny" 1M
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
# load of the machine meets every command alike; each is started straight with fork and exec
# (qx_time_runs), its outputs on /dev/null, so the program runs outside a terminal, without its
# welcome pause. Two warm-up rounds are not counted. On a terminal (a pseudo terminal of
# script's, the clock sped up a thousand times so that its pauses pass at once) the run reads the
# log twice: the count for the progress steps, then the scan.
cat "$log" >/dev/null
cat "$log" >/dev/null
# time_runs ROUNDS FOLDER OUT NAME COMMAND...: the commands' times, one line each, in OUT.
time_runs() {
  local rounds=$1 folder=$2 out=$3
  shift 3
  python3 -c 'import shlex, sys
pairs = sys.argv[1:]
for name, command in zip(pairs[0::2], pairs[1::2]):
    print("\t".join([name] + shlex.split(command)))' "$@" >"$dir/commands"
  "$build/bench/qx_time_runs" "$rounds" 2 "$folder" "$dir/commands" >"$out"
}
terminal="script -qec \"env TERM=xterm LD_PRELOAD=$faketime FAKETIME='+0 x1000' $build/qxvorn\" /dev/null"
time_runs "$runs" "$dir/large" "$dir/timings" \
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
  "whole run, fresh log, pinned" "taskset -c 0 $build/qxvorn -C $dir/fresh"
# The runs of a millisecond or two, in rounds of their own: each log's run beside cat on the same
# log in every round, so that each round gives a ratio of its own, and the program's start alone
# (--version) beside /bin/true's.
time_runs "$small_runs" "$dir" "$dir/small-timings" \
  "cat, 1 MB" "cat $dir/tiny/downloads.log" \
  "whole run, 1 MB" "$build/qxvorn -C $dir/tiny" \
  "cat, 10 MB" "cat $dir/small/downloads.log" \
  "whole run, 10 MB" "$build/qxvorn -C $dir/small" \
  "true" "/bin/true" \
  "version" "$build/qxvorn --version"

# Peak memory (maximum resident set size, KiB) of a whole run on each log.
peak() {
  (cd "$1" && /usr/bin/time -f %M -o "$dir/peak" "$build/qxvorn" >/dev/null 2>&1) || true
  cat "$dir/peak"
  rm -f "$dir/peak"
}
peaks=()
for board in tiny small large nuls; do peaks+=("$(peak "$dir/$board")"); done
peak_count=$(/usr/bin/time -f %M "$build/bench/qx_pass_bench" count "$log" 2>&1 >/dev/null | tail -1)

python3 - "$dir/timings" "$dir/small-timings" "$bytes" "$lines" "$peak_count" "${peaks[@]}" <<'EOF'
import datetime, os, platform, statistics, sys
timings, small_timings, size, lines, peak_count, *peaks = sys.argv[1:]
size, lines, peak_count = int(size), int(lines), int(peak_count)
def read(path):
    rows = (line.rstrip("\n").split("\t") for line in open(path))
    return {row[0]: [float(t) for t in row[1:]] for row in rows}
times, small = read(timings), read(small_timings)
median = {name: statistics.median(t) for name, t in {**times, **small}.items()}
# The median of the rounds' ratios: in each round the two ran one right after the other.
def paired(name, base):
    return statistics.median(a / b for a, b in zip(small[name], small[base]))
cat = median["cat"]
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
load = open("/proc/loadavg").read().split()[:3]
print()
print(f"Machine: {cpu}, nproc {os.cpu_count()}, Linux {platform.release()}, load average "
      f"{' '.join(load)} at the end; {datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC")
print(f"Log: {size:,} bytes, {lines:,} lines, in the page cache; median of "
      f"{len(times['cat'])} interleaved runs each")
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
    t = median[name]
    base = median["cat, pinned"] if name.endswith("pinned") else cat
    print(f"| {shown} | {t * 1000:.0f} ms | {size / t / 1e6:,.0f} MB/s | {t / base:.2f} |")
print()
print("Ratios of the pinned rows are to `cat` pinned as well.")
print()
print(f"A board's log and the start alone, {len(small['true'])} interleaved rounds, each command "
      "started straight (fork and exec):")
print()
print("| Command | Median | Beside it | Median | Ratio, paired |")
print("|---|---:|---|---:|---:|")
for name, base, shown, shown_base in [
        ("whole run, 1 MB", "cat, 1 MB", "whole run on the 1 MB log", "`cat FILE > /dev/null`"),
        ("whole run, 10 MB", "cat, 10 MB", "whole run on the 10 MB log", "`cat FILE > /dev/null`"),
        ("version", "true", "`qxvorn --version`", "`/bin/true`")]:
    print(f"| {shown} | {median[name] * 1000:.2f} ms | {shown_base} | {median[base] * 1000:.2f} ms "
          f"| {paired(name, base):.2f} |")
print()
print("The paired ratio is the median of the rounds' ratios; in each round the two ran one right "
      "after the other.")
print()
sizes = ["1 MB log", "10 MB log", f"{size / 2**30:.2f} GiB log", f"{size / 2**30:.2f} GiB of NULs"]
peaks = [int(p) for p in peaks]
print("| Peak memory (maximum resident set size) | |")
print("|---|---:|")
for shown, peak in zip(sizes, peaks):
    print(f"| whole run, {shown} | {peak / 1024:.1f} MiB |")
print(f"| line-count pass alone, {size / 2**30:.2f} GiB log | {peak_count / 1024:.1f} MiB |")
print()
pinned_cat = median["cat, pinned"]
many = os.cpu_count() >= 8
cores = "" if many else f" (only {os.cpu_count()} cores here)"
nul_free, nul_pinned = median["whole run, NUL log"], median["whole run, NUL log, pinned"]
# Each goal: what it asks, the figure, the bound, its unit, and whether it needs 8 cores.
goals = [
    ("whole run on the 1 MB log at most 1.8 x cat", paired("whole run, 1 MB", "cat, 1 MB"), 1.8,
     "x", False),
    ("whole run on the 10 MB log at most 1.8 x cat", paired("whole run, 10 MB", "cat, 10 MB"), 1.8,
     "x", False),
    ("both pinned to one core: whole run at most 2.0 x cat",
     median["whole run, pinned"] / pinned_cat, 2.0, "x", False),
    ("whole run at most 0.40 x cat on 8 or more cores" + cores, median["whole run of qxvorn"] / cat,
     0.40, "x", True),
    ("the NUL log on 8 or more cores at most its one-core time" + cores, nul_free / nul_pinned,
     1.0, "x", True),
    ("the NUL log at least 1 GB/s on 8 or more cores" + cores, size / nul_free / 1e9, 1.0, "GB/s",
     True),
    ("pinned to one core: both passes on a terminal at most 3.0 x cat",
     median["terminal run, pinned"] / pinned_cat, 3.0, "x", False),
    ("`qxvorn --version` at most 1.5 x /bin/true", paired("version", "true"), 1.5, "x", False),
    ("peak memory at most 16 MiB at every size", max(peaks) / 1024, 16.0, "MiB", False),
]
for goal, figure, bound, unit, needs_cores in goals:
    at_least = unit == "GB/s"
    met = (figure >= bound if at_least else figure <= bound) and (many or not needs_cores)
    by = "" if met else f", by {abs(figure - bound):.2f} {unit}"
    print(f"{'met   ' if met else 'MISSED'}  {goal}: {figure:.2f} {unit}{by}")
EOF
