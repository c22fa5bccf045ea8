#include "analysis/log_read.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/log_ranges.h"
#include "analysis/log_tally.h"
#include "analysis/range_reader.h"
#include "analysis/run_state.h"
#include "files/read_file.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

// The progress steps of a scan in ranges, taken on the calling thread as the scan on one thread
// takes them: step s right after line thresholds[s] when that line comes after the line of the
// step before, each once, in order.
class StepTaker {
 public:
  StepTaker(analysis::RunState* state, const StepListener& onStep)
      : state_(state), onStep_(onStep), linesBefore_(state->processedLines) {}

  // The scan has finished `lines` lines of the log.
  void reach(int64_t lines) {
    const int64_t reachedLine = linesBefore_ + lines;
    for (int64_t step = state_->progressStep;
         step >= 0 && step <= kProgressSteps && state_->thresholds[step] > drawnTo_ &&
         state_->thresholds[step] <= reachedLine;
         step = state_->progressStep) {
      drawnTo_ = state_->thresholds[step];
      if (onStep_) onStep_(step);
      state_->progressStep = step + 1;
    }
    drawnTo_ = std::max(drawnTo_, reachedLine);
  }

 private:
  analysis::RunState* state_;
  const StepListener& onStep_;
  int64_t linesBefore_;
  int64_t drawnTo_ = linesBefore_;
};

// What the run's records held before the read, which its result is added to.
struct Before {
  int64_t lineCount;
  int64_t processedLines;
  int64_t totalDownloads;
};

// Whether the log's data (up to its first byte 26) holds a line feed and no CR: a log saved with
// line feeds alone, whose lines run into one. A log this is asked of has fewer than 3 lines, each
// shorter than a line may be, so the first 256 KiB tell.
bool holdsLineFeedsAlone(const files::ReadFile& log) {
  constexpr size_t kBlock = 64 * 1024;
  constexpr int64_t kLookedAt = 4 * kBlock;
  std::string block(kBlock, '\0');
  bool lineFeed = false;
  for (int64_t offset = 0; offset < kLookedAt;) {
    const size_t read = log.readAt(offset, block.data(), kBlock);
    const std::string_view bytes = std::string_view(block).substr(0, read);
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    if (data.find('\r') != std::string_view::npos) return false;
    lineFeed = lineFeed || data.find('\n') != std::string_view::npos;
    if (data.size() < bytes.size() || read < kBlock) break;
    offset += static_cast<int64_t>(read);
  }
  return lineFeed;
}

// The error of a log of fewer than 3 lines: what a log needs, and how lines end when the log ends
// them in line feeds alone.
text::RunError fewerThanThreeLines(const files::ReadFile& log) {
  std::string reason = "fewer than 3 lines: the log's two heading lines and at least one more";
  if (holdsLineFeedsAlone(log)) {
    reason += "; lines end in CR LF, a line feed alone does not end a line";
  }
  return text::makeError(text::kInputPastEnd, {.path = log.path(), .reason = std::move(reason)});
}

// Stores the result of a read of `log` in the run's records, once, and raises its error.
void store(const LogResult& result, const files::ReadFile& log, LogWork work, const Before& before,
           analysis::RunState* state) {
  if (result.failure) std::rethrow_exception(result.failure);
  if (work != LogWork::scan) state->lineCount = before.lineCount + result.lineCount;
  if (work != LogWork::count) {
    state->processedLines = before.processedLines + result.processedLines;
    state->totalDownloads = before.totalDownloads + result.totalDownloads;
    std::vector<AreaEntry>& rows = state->areas.rows;
    for (size_t row = 0; row < result.downloads.size() && row < rows.size(); ++row) {
      rows[row].downloads += result.downloads[row];
    }
  }
  if (result.fewerThanThreeLines) text::raiseError(fewerThanThreeLines(log));
  if (result.error) text::raiseError(*result.error);
}

// The one open of the log and the plan of its read: the one given, or the one for the log's size
// on the processors the process may run on. A scan on one thread takes its steps as its lines
// go; in ranges, the calling thread takes them while the workers read.
void readLog(analysis::RunState* state, LogWork work, const StepListener& onStep,
             std::optional<RangePlan> plan) {
  const RunConfig& config = state->config;
  files::ReadFile log =
      files::ReadFile::open(config.logPath, {.file = config.pathsFile, .line = config.logPathLine});
  if (!plan) plan = planRanges(log.size(), processorsAvailable());
  const Before before{state->lineCount, state->processedLines, state->totalDownloads};
  RangeJob job;
  job.work = work;
  job.areaCount = state->areas.areaCount;
  if (work != LogWork::count) job.rows = state->areas.rows.size();
  std::vector<LogTally> tallies;
  if (plan->rangeBytes <= 0) {
    if (work == LogWork::scan) {
      for (int64_t s = 0; s <= kProgressSteps; ++s) {
        job.thresholds[s] = state->thresholds[s] - before.processedLines;
      }
      job.firstStep = state->progressStep;
      // A listener sees the counts of the lines before its step.
      job.onStep = [&](int64_t step, const ScanState& soFar) {
        state->processedLines = before.processedLines + soFar.processedLines;
        state->totalDownloads = before.totalDownloads + soFar.totalDownloads;
        state->progressStep = step;
        if (onStep) onStep(step);
      };
    }
    int64_t nextStep = state->progressStep;
    tallies.push_back(readRange(&log, job, &nextStep));
    if (work == LogWork::scan) state->progressStep = nextStep;
  } else if (work == LogWork::scan) {
    StepTaker steps(state, onStep);
    tallies = readInRanges(log, job, *plan, [&](int64_t lines) { steps.reach(lines); });
    text::raiseIfStopRequested();
    const LogResult result = mergeTallies(tallies, work);
    steps.reach(result.linesReached);
    store(result, log, work, before, state);
    return;
  } else {
    tallies = readInRanges(log, job, *plan);
  }
  text::raiseIfStopRequested();
  const LogResult result = mergeTallies(tallies, work);
  store(result, log, work, before, state);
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
