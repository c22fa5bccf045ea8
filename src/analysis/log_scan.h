// The two passes over the download log: the line count that drives the progress thresholds,
// and the scan that tallies every "(AREA " marker into the area table.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "analysis/run_state.h"
#include "text/run_error.h"

namespace analysis {

// Called with the step number (1 to 50) each time the scan reaches the next threshold.
using StepListener = std::function<void(int64_t step)>;

// Opens logPath on channel 1 and counts the lines after the first two into lineCount.
// Raises 62 for a log of fewer than three lines. An error that lies in a line (5 for a line
// longer than 32766 bytes, 6 and 13 for a number text) carries that line's number, counted from
// 1, and a reason in words.
void countLogLines(analysis::RunState* state);
// thresholds[i] = floor(lineCount * i / 50) for i = 1 to 50.
void computeThresholds(analysis::RunState* state);
// Opens logPath again and tallies every marker of every line into totalDownloads and the
// downloads of the row its number names; numbers without a row count in totalDownloads only.
// Its errors carry their line as countLogLines's do.
void scanLog(analysis::RunState* state, const StepListener& onStep);
// countLogLines and scanLog in one read of the log, for a run that draws no progress: the same
// lineCount, processedLines, tallies and error, and no step taken (progressStep and the
// thresholds stay as they are). As with the two passes, an error of reading
// the lines anywhere in the log (a line too long, a failed read, fewer than three lines) comes
// before an error of a number text (6, 13), which is held while the rest of the log is counted.
// The log is split into byte ranges read side by side when it is large enough for that to pay
// (analysis/log_ranges.h); the outcome is the same.
void countAndScanLog(analysis::RunState* state);

// For the ways countAndScanLog reads (analysis/log_ranges.cpp), with the log open on channel 1 of
// state->channels:
// The lines of `channel` counted and scanned in one read into `state` (lineCount as
// countLogLines leaves it, processedLines, the tallies); returns the lines read. An error of the
// lines is raised at once, one of a number text held in `*held` while the rest is counted; their
// lines are counted from the channel's first line. `bytes` bounds what the channel holds.
// `linesDone`, when given, holds processedLines as the scan goes, for another thread to read.
int64_t readLinesOnce(analysis::RunState* state, text::ChannelTable* channels, int channel,
                      text::RunError* held, int64_t bytes,
                      std::atomic<int64_t>* linesDone = nullptr);
// The lines of `channel` counted alone, as countLogLines counts them (lineCount, errors with their
// lines counted from the channel's first line); returns the lines read.
int64_t countLinesOnce(analysis::RunState* state, text::ChannelTable* channels, int channel);
// Raises 62 as countLogLines does when the log had fewer than three lines.
void requireThreeLines(text::ChannelTable* channels, int64_t lines);
// countLogLines and scanLog on the calling thread alone, with the log already open; each closes
// it.
void countOpenedLogLines(analysis::RunState* state);
void scanOpenedLog(analysis::RunState* state, const StepListener& onStep);
// countAndScanLog on the calling thread alone, then closes the log.
void countAndScanLogOnOneThread(analysis::RunState* state);

}  // namespace analysis
