// The passes over the download log on the calling thread: the line count, the scan that tallies
// every "(AREA " marker, and the two in one read. Internal to the log read (analysis/log_read.h),
// which opens and closes the log; the passes in ranges (analysis/log_ranges.h) read each range
// with the same line functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "analysis/log_plan.h"
#include "analysis/run_state.h"
#include "text/channels.h"
#include "text/run_error.h"

namespace analysis {

// The read of `work` over the log open on channel 1 of state->channels, as log_read.h describes
// it; the log is left open. Steps are taken for a scan alone.
void readLogOnOneThread(analysis::RunState* state, LogWork work, const StepListener& onStep);

// The lines of `channel` counted alone into `state` (lineCount as countLogLines leaves it);
// returns the lines read. Errors carry their line counted from the channel's first line.
int64_t countLines(analysis::RunState* state, text::ChannelTable* channels, int channel);
// The lines of `channel` counted and scanned in one read into `state` (lineCount as
// countLogLines leaves it, processedLines, the tallies); returns the lines read. An error of the
// lines is raised at once, one of a number text held in `*held` while the rest is counted; their
// lines are counted from the channel's first line. `bytes` bounds what the channel holds.
// `linesDone`, when given, holds processedLines as the scan goes, for another thread to read.
int64_t countAndScanLines(analysis::RunState* state, text::ChannelTable* channels, int channel,
                          text::RunError* held, int64_t bytes,
                          std::atomic<int64_t>* linesDone = nullptr);

// Raises 62, saying so, when the log had fewer than three lines.
void requireThreeLines(text::ChannelTable* channels, int64_t lines);

}  // namespace analysis
