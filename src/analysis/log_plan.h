// How a read of the download log is asked for: what it reads the log for, in which byte ranges,
// and who hears its progress steps. The entry (analysis/log_read.h) and the passes it calls, on
// one thread (analysis/log_scan.h) or in ranges (analysis/log_ranges.h), share these words.
#pragma once

#include <cstdint>
#include <functional>

namespace analysis {

// The steps of the progress bar: thresholds 1 to kProgressSteps.
inline constexpr int64_t kProgressSteps = 50;

// Called with the step number (1 to kProgressSteps) each time the scan reaches the next
// threshold.
using StepListener = std::function<void(int64_t step)>;

// What a read of the log is for: the line count, the scan, or both in one read.
enum class LogWork { count, scan, countAndScan };

// How a read splits the log: ranges of about rangeBytes, read by `workers` threads.
// rangeBytes 0 reads the whole log on the calling thread; workers 0 reads the ranges in turn on
// the calling thread, which takes the progress steps once they are read (what the tests and the
// fuzz targets use to try many range ends without starting threads).
struct RangePlan {
  int64_t rangeBytes = 0;
  int workers = 1;
};

}  // namespace analysis
