// The one reader of a byte range of the log (the whole log being a single range): the line count,
// the scan that tallies every "(AREA " marker, or the two in one read, each as the pass loop
// (analysis/log_pass.h) hands it the lines. Internal to the log read (analysis/log_read.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "analysis/area_tally.h"
#include "analysis/log_plan.h"
#include "analysis/log_tally.h"
#include "files/read_file.h"

namespace analysis {

// Called with the step number each time a scan that takes steps reaches the next threshold, with
// what the scan has counted by then.
using StepHook = std::function<void(int64_t step, const ScanState& soFar)>;

// What a range is read for and with what.
struct RangeJob {
  LogWork work = LogWork::count;
  int64_t areaCount = 0;  // of the board, which decides how number texts run on
  size_t rows = 0;        // of the table, for a scan
  // A scan takes step s right after line thresholds[s] of the range, from firstStep on, and
  // calls onStep; firstStep 0 takes none.
  std::array<int64_t, kProgressSteps + 1> thresholds{};
  int64_t firstStep = 0;
  StepHook onStep;
  // When given, holds the lines scanned as the scan goes, for another thread to read.
  std::atomic<int64_t>* linesDone = nullptr;
};

// Reads `file` (a whole log or a range of it) to its end for `job`. The errors of the range come
// back in the tally, each naming its line counted from the range's first line; nothing is raised.
// `nextStep`, when given, is left at the step a scan takes next.
LogTally readRange(files::ReadFile* file, const RangeJob& job, int64_t* nextStep = nullptr);
// The same for the bytes [from, to) of `log`, read on a descriptor of their own.
LogTally readRange(const files::ReadFile& log, int64_t from, int64_t to, const RangeJob& job);

}  // namespace analysis
