#include "analysis/log_read.h"

#include <optional>

#include "analysis/log_plan.h"
#include "analysis/log_ranges.h"
#include "analysis/log_scan.h"
#include "analysis/run_state.h"
#include "text/channels.h"

namespace analysis {
namespace {

constexpr int kLogChannel = kFileChannel;

// The one open and the one close of the log, and the plan in between: the one given, or the one
// for the opened log's size on the processors the process may run on.
void readLog(analysis::RunState* state, LogWork work, const StepListener& onStep,
             std::optional<RangePlan> plan) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  if (!plan) plan = planRanges(text::fileSize(channels, kLogChannel), processorsAvailable());
  if (plan->rangeBytes <= 0) {
    readLogOnOneThread(state, work, onStep);
  } else {
    readLogInRanges(state, work, onStep, *plan);
  }
  // The line count closes every channel, as it always has; every other read the log alone.
  if (work == LogWork::count) {
    text::closeAllChannels(channels);
  } else {
    text::closeChannel(channels, kLogChannel);
  }
}

}  // namespace

void countLogLines(analysis::RunState* state, std::optional<RangePlan> plan) {
  readLog(state, LogWork::count, {}, plan);
}

void computeThresholds(analysis::RunState* state) {
  for (int64_t i = 1; i <= kProgressSteps; ++i) {
    const int64_t product = state->lineCount * i;
    int64_t quotient = product / kProgressSteps;
    if (product % kProgressSteps != 0 && product < 0) quotient -= 1;  // rounded down
    state->thresholds[i] = quotient;
  }
}

void scanLog(analysis::RunState* state, const StepListener& onStep, std::optional<RangePlan> plan) {
  readLog(state, LogWork::scan, onStep, plan);
}

void countAndScanLog(analysis::RunState* state, std::optional<RangePlan> plan) {
  readLog(state, LogWork::countAndScan, {}, plan);
}

}  // namespace analysis
