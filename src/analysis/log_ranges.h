// A large log read in byte ranges side by side: each range from its first line start on, owning
// the lines that start in it, read with pread by a worker thread with the one range reader
// (analysis/range_reader.h), the tallies merged exactly (analysis/log_tally.h). The range-start
// rule and the threading of ranges are here once, for the run's read (analysis/log_read.h) and
// the findings of --check (analysis/log_findings.h) alike.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/log_tally.h"
#include "analysis/range_reader.h"
#include "files/read_file.h"

namespace analysis {

// One worker per this many bytes of log: 2 workers win from 32 MiB on, 4 from 64 MiB, and fewer
// bytes per worker are eaten up by starting them.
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

// The starts of the ranges of about `rangeBytes` of `log`, the first 0, each a line start, in
// increasing order below its size: each right after a CR LF whose CR follows a byte that is no
// LF, CR or NUL (such a CR ends its line whatever came before, and takes the LF along). A range
// goes on to the next start, so a long stretch without one makes a longer range. rangeBytes 0 or
// less: the one range of the whole log.
std::vector<int64_t> rangeStarts(const files::ReadFile& log, int64_t rangeBytes);

// The workers of one read while they read, as the calling thread sees them.
class RangeWorkers {
 public:
  explicit RangeWorkers(size_t workers);
  RangeWorkers(const RangeWorkers&) = delete;
  RangeWorkers& operator=(const RangeWorkers&) = delete;

  // Whether some worker still reads and no stop has been requested.
  bool stillReading() const;
  // Waits until the workers end or a while has passed; a stop requested meanwhile is seen at the
  // end of the while.
  void waitAWhile() const;
  // A worker is done (the last one wakes the wait).
  void oneEnded();

 private:
  // How often the calling thread looks again while the workers read.
  static constexpr int kRedrawMilliseconds = 20;
  std::atomic<int> running_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

// Calls read(k) for every range k from 0 on, each once, on `workers` threads that each take the
// next range when done (workers 0 or less: in turn on the calling thread), until a stop is
// requested; `whileReading` runs on the calling thread while they read.
void readEachRange(size_t ranges, int workers, const std::function<void(size_t range)>& read,
                   const std::function<void(const RangeWorkers&)>& whileReading = {});

// The read of `job` over `log` in the ranges of `plan` (rangeBytes above 0), the tallies in log
// order. While the workers read, `reached` is called on the calling thread with the lines scanned
// so far from the log's start without a gap.
std::vector<LogTally> readInRanges(const files::ReadFile& log, const RangeJob& job,
                                   const RangePlan& plan,
                                   const std::function<void(int64_t lines)>& reached = {});

}  // namespace analysis
