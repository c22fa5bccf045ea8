// The one read of a large log in byte ranges, read side by side: each range from its first line
// start on, owning the lines that start in it, read with pread by a worker thread and scanned as
// the one read on one thread scans a whole log; the counts and tallies merged exactly, the first
// byte 26 of the log ending the data for every range after it, the first error in log order
// raised with its exact line, an error of the lines anywhere before an error of a number text.
#pragma once

#include <cstdint>

#include "analysis/run_state.h"

namespace analysis {

// How the one read splits the log: ranges of about rangeBytes, read by `workers` threads.
// rangeBytes 0 reads the whole log on the calling thread.
struct RangePlan {
  int64_t rangeBytes = 0;
  int workers = 1;
};

// Logs smaller than this are read on one thread: starting threads costs more than they win.
inline constexpr int64_t kSmallestSplitLog = 64 << 20;
// More workers than this stop helping: the copies out of the page cache share its bandwidth.
inline constexpr int kMostWorkers = 8;

// The plan for a log of `size` bytes on `processors` processors.
RangePlan planRanges(int64_t size, int processors);
// The processors the process may run on (sched_getaffinity); 1 when that cannot be told.
int processorsAvailable();

// countAndScanLog (analysis/log_scan.h) by `plan`: opens logPath, reads it and closes it.
void countAndScanLog(analysis::RunState* state, const RangePlan& plan);

}  // namespace analysis
