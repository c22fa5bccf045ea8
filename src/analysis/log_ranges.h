// The passes over a large log in byte ranges, read side by side: each range from its first line
// start on, owning the lines that start in it, read with pread by a worker thread and counted or
// scanned as the passes on one thread (analysis/log_scan.h) read a whole log; the counts and
// tallies merged exactly, the first byte 26 of the log ending the data for every range after it,
// the first error in log order raised with its exact line. Internal to the log read
// (analysis/log_read.h), which opens and closes the log and, given no plan, asks planRanges.
#pragma once

#include <cstdint>

#include "analysis/log_plan.h"
#include "analysis/run_state.h"

namespace analysis {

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

// The read of `work` over the log open on channel 1 of state->channels, in the ranges of `plan`
// (rangeBytes above 0), with the outcome of readLogOnOneThread; the log is left open. In the
// count and scan in one read, an error of the lines anywhere comes before an error of a number
// text. In a scan, the workers read the ranges and `onStep` is called on the calling thread
// alone, which takes every step the lines scanned so far in log order have passed while it
// waits, wakes on a stop request, and takes the rest once the workers are done, up to where the
// scan on one thread would have ended.
void readLogInRanges(analysis::RunState* state, LogWork work, const StepListener& onStep,
                     const RangePlan& plan);

}  // namespace analysis
