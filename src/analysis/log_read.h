// Reading the download log: the line count that drives the progress thresholds, the thresholds,
// the scan that tallies every "(AREA " marker into the area table, and the count and the scan in
// one read for a run that draws no progress. The only way into the log passes.
//
// Each read opens logPath as a file of its own (files::ReadFile), reads it by its plan and closes
// it, also when it raises. Without a plan, a log large enough for it to
// pay is read in byte ranges side by side on the processors available, else on the calling
// thread; whatever the plan, the outcome is the same: the counts, the tallies, the steps in
// order, and the first error in log order with its line.
#pragma once

#include <optional>

#include "analysis/log_plan.h"
#include "analysis/run_state.h"

namespace analysis {

// Counts the lines after the first two into lineCount. Raises 62 for a log of fewer than three
// lines. An error that lies in a line (5 for a line longer than 32766 bytes, 6 and 13 for a
// number text) carries that line's number, counted from 1, and a reason in words.
void countLogLines(analysis::RunState* state, std::optional<RangePlan> plan = std::nullopt);

// thresholds[i] = floor(lineCount * i / kProgressSteps) for i = 1 to kProgressSteps.
void computeThresholds(analysis::RunState* state);

// Tallies every marker of every line into totalDownloads and the downloads of the row its number
// names; numbers without a row count in totalDownloads only. Calls `onStep` on the calling thread
// for each progress step taken, in order, each right after its line as processedLines goes. Its
// errors carry their line as countLogLines's do.
void scanLog(analysis::RunState* state, const StepListener& onStep = {},
             std::optional<RangePlan> plan = std::nullopt);

// countLogLines and scanLog in one read of the log: the same lineCount, processedLines, tallies
// and error, and no step taken (progressStep and the thresholds stay as they are). As with the
// two reads, an error of reading the lines anywhere in the log (a line too long, a failed read,
// fewer than three lines) comes before an error of a number text (6, 13), which is held while the
// rest of the log is counted.
void countAndScanLog(analysis::RunState* state, std::optional<RangePlan> plan = std::nullopt);

}  // namespace analysis
