#include "analysis/log_ranges.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "analysis/log_scan.h"
#include "text/channels.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

constexpr int kLogChannel = 1;
// How far past a nominal range start the first line start is looked for; a range whose start is
// not found there joins the range before it.
constexpr size_t kStartWindow = 64 * 1024;
// Ranges per worker, so that a worker that finishes early takes another.
constexpr int64_t kRangesPerWorker = 4;

// What one range leaves for the merge.
struct RangeOutcome {
  int64_t lines = 0;
  int64_t totalDownloads = 0;
  std::vector<int64_t> downloads;
  bool endedAtEndOfData = false;
  bool failed = false;  // `error` ended the range: an error of its lines (or a stop)
  text::RunError error;
  text::RunError held;  // the first error of a number text, number 0 for none
  std::exception_ptr otherFailure;
};

// A byte that may make the CR after it one that does not end its line, or is part of a line end.
bool mayKeepACarriageReturn(char byte) { return byte == '\n' || byte == '\r' || byte == '\0'; }

// Where the search for a line start from `nominal` on ended: the start found, or -1 with the end
// of the bytes looked at (the file's end when fewer than a window were there).
struct StartSearch {
  int64_t start = -1;
  int64_t searchedTo = 0;
  bool atEndOfFile = false;
};

// The first line start at or after `nominal` within a window: right after a CR LF whose CR
// follows a byte that is no LF, CR or NUL. Such a CR ends its line whatever came before (only an
// LF kept in its line, NULs being invisible, keeps a CR), and takes the LF along.
StartSearch lineStartAfter(text::ChannelTable* channels, int64_t nominal,
                           std::vector<char>* window) {
  const int64_t from = nominal - 1;
  const size_t got = text::readBytesAt(channels, kLogChannel, from, window->data(), window->size());
  const char* bytes = window->data();
  for (size_t i = 1; i + 1 < got; ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] == '\n' && !mayKeepACarriageReturn(bytes[i - 1])) {
      return {.start = from + static_cast<int64_t>(i) + 2};
    }
  }
  return {.searchedTo = from + static_cast<int64_t>(got), .atEndOfFile = got < window->size()};
}

// The starts of the ranges, the first 0, each a line start, in increasing order below `size`.
// A range goes on to the next start, so a long stretch without one makes a longer range.
std::vector<int64_t> rangeStarts(text::ChannelTable* channels, int64_t size, int64_t rangeBytes) {
  std::vector<int64_t> starts = {0};
  std::vector<char> window(kStartWindow);
  int64_t nominal = rangeBytes;
  while (nominal < size) {
    const StartSearch found = lineStartAfter(channels, nominal, &window);
    if (found.start >= 0) {
      if (found.start >= size) break;
      starts.push_back(found.start);
      nominal = std::max(nominal + rangeBytes, found.start);
    } else {
      if (found.atEndOfFile) break;
      nominal = found.searchedTo - 1;  // the last two bytes looked at once more, for a CR LF
    }
  }
  return starts;
}

void readRange(text::ChannelTable* log, const analysis::AreaTable& areas, int64_t from, int64_t to,
               RangeOutcome* outcome) {
  analysis::RunState range;
  range.areas.rows.resize(areas.rows.size());
  range.areas.areaCount = areas.areaCount;
  try {
    text::openRangeForReading(log, kLogChannel, &range.channels, kLogChannel, from, to);
    outcome->lines = readLinesOnce(&range, &range.channels, kLogChannel, &outcome->held, to - from);
    outcome->endedAtEndOfData = text::endedAtEndOfData(&range.channels, kLogChannel);
  } catch (const text::RunError& error) {
    outcome->failed = true;
    outcome->error = error;
    outcome->lines = std::max<int64_t>(0, error.line - 1);  // the lines before the failing one
  } catch (...) {
    outcome->otherFailure = std::current_exception();
  }
  outcome->totalDownloads = range.totalDownloads;
  outcome->downloads.resize(range.areas.rows.size());
  for (size_t row = 0; row < range.areas.rows.size(); ++row) {
    outcome->downloads[row] = range.areas.rows[row].downloads;
  }
}

// Gives the error of a range the line it names in the whole log.
text::RunError inTheLog(text::RunError error, int64_t linesBefore) {
  if (error.line != 0) error.line += linesBefore;
  return error;
}

// The outcomes in log order, as the one read of the whole log would leave them.
void merge(const std::vector<RangeOutcome>& outcomes, analysis::RunState* state) {
  text::raiseIfStopRequested();
  int64_t lines = 0;
  const RangeOutcome* firstHeld = nullptr;
  int64_t linesBeforeHeld = 0;
  size_t ranges = outcomes.size();
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const RangeOutcome& range = outcomes[k];
    if (range.otherFailure) std::rethrow_exception(range.otherFailure);
    if (range.failed) {
      state->lineCount += std::max<int64_t>(0, lines + range.lines - 2);
      text::raiseError(inTheLog(range.error, lines));
    }
    if (range.held.number != 0 && firstHeld == nullptr) {
      firstHeld = &range;
      linesBeforeHeld = lines;
    }
    lines += range.lines;
    if (range.endedAtEndOfData) {
      ranges = k + 1;  // the data ends here for every range after it
      break;
    }
  }
  state->lineCount += std::max<int64_t>(0, lines - 2);
  if (lines < 3) text::raiseError(text::kInputPastEnd);
  if (firstHeld != nullptr) text::raiseError(inTheLog(firstHeld->held, linesBeforeHeld));
  state->processedLines += lines;
  for (size_t k = 0; k < ranges; ++k) {
    state->totalDownloads += outcomes[k].totalDownloads;
    for (size_t row = 0; row < outcomes[k].downloads.size(); ++row) {
      state->areas.rows[row].downloads += outcomes[k].downloads[row];
    }
  }
}

void countAndScanLogInRanges(analysis::RunState* state, const RangePlan& plan) {
  text::ChannelTable* channels = &state->channels;
  const int64_t size = text::fileSize(channels, kLogChannel);
  const std::vector<int64_t> starts = rangeStarts(channels, size, plan.rangeBytes);
  std::vector<RangeOutcome> outcomes(starts.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t k = next.fetch_add(1); k < starts.size(); k = next.fetch_add(1)) {
      const int64_t to = k + 1 < starts.size() ? starts[k + 1] : size;
      readRange(channels, state->areas, starts[k], to, &outcomes[k]);
    }
  };
  {
    std::vector<std::jthread> workers;
    const size_t count = std::min(starts.size(), static_cast<size_t>(std::max(1, plan.workers)));
    for (size_t w = 0; w < count; ++w) workers.emplace_back(work);
  }  // joined here
  merge(outcomes, state);
  text::closeChannel(channels, kLogChannel);
}

void readOpenedLog(analysis::RunState* state, const RangePlan& plan) {
  if (plan.rangeBytes <= 0) {
    countAndScanLogOnOneThread(state);
  } else {
    countAndScanLogInRanges(state, plan);
  }
}

}  // namespace

RangePlan planRanges(int64_t size, int processors) {
  const int64_t byBytes = size / kBytesPerWorker;
  const int workers = static_cast<int>(std::min<int64_t>({processors, kMostWorkers, byBytes}));
  if (size < kSmallestSplitLog || workers < 2) return {};
  const int64_t ranges = workers * kRangesPerWorker;
  return {.rangeBytes = (size + ranges - 1) / ranges, .workers = workers};
}

int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

void countAndScanLog(analysis::RunState* state, const RangePlan& plan) {
  text::openForReading(&state->channels, state->config.logPath, kLogChannel);
  readOpenedLog(state, plan);
}

void countAndScanLog(analysis::RunState* state) {
  text::openForReading(&state->channels, state->config.logPath, kLogChannel);
  readOpenedLog(state,
                planRanges(text::fileSize(&state->channels, kLogChannel), processorsAvailable()));
}

}  // namespace analysis
