// The one read of a large log in byte ranges, read side by side: each range from its first line
// start on, owning the lines that start in it, read with pread by a worker thread and scanned as
// the one read on one thread scans a whole log; the counts and tallies merged exactly, the first
// byte 26 of the log ending the data for every range after it, the first error in log order
// raised with its exact line, an error of the lines anywhere before an error of a number text.
// A run that draws reads its two passes in the same ranges: the count alone, then the scan,
// whose progress steps the calling thread takes as the one-thread scan takes them.
#pragma once

#include <cstdint>

#include "analysis/log_scan.h"
#include "analysis/run_state.h"

namespace analysis {

// How the one read splits the log: ranges of about rangeBytes, read by `workers` threads.
// rangeBytes 0 reads the whole log on the calling thread.
struct RangePlan {
  int64_t rangeBytes = 0;
  int workers = 1;
};

// One worker per this many bytes of log: on the development machine 2 workers win from 32 MiB
// on, 4 from 64 MiB, and fewer bytes per worker are eaten up by starting them.
inline constexpr int64_t kBytesPerWorker = 16 << 20;
// Logs smaller than this are read on one thread.
inline constexpr int64_t kSmallestSplitLog = 2 * kBytesPerWorker;
// More workers than this stop helping (at 1 GiB: 12 as fast as 15): the copies out of the page
// cache share its bandwidth.
inline constexpr int kMostWorkers = 12;

// The plan for a log of `size` bytes on `processors` processors.
RangePlan planRanges(int64_t size, int processors);
// The processors the process may run on (sched_getaffinity); 1 when that cannot be told.
int processorsAvailable();

// countLogLines (analysis/log_scan.h) by `plan`: the same lineCount and error, the ranges
// counted side by side.
void countLogLines(analysis::RunState* state, const RangePlan& plan);
// scanLog by `plan`: the same processedLines, tallies, error and steps. The workers read the
// ranges; `onStep` is called on the calling thread alone, which takes every step the lines scanned
// so far in log order have passed while it waits, wakes on a stop request, and takes the rest
// once the workers are done, up to where the scan on one thread would have ended.
void scanLog(analysis::RunState* state, const StepListener& onStep, const RangePlan& plan);
// The two passes of a run that draws, each by the plan for the log's size on the processors
// available, as countAndScanLog plans its one read.
void countLogLinesPlanned(analysis::RunState* state);
void scanLogPlanned(analysis::RunState* state, const StepListener& onStep);

// countAndScanLog (analysis/log_scan.h) by `plan`: opens logPath, reads it and closes it.
void countAndScanLog(analysis::RunState* state, const RangePlan& plan);

}  // namespace analysis
