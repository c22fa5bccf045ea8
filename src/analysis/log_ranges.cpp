#include "analysis/log_ranges.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/log_scan.h"
#include "analysis/run_state.h"
#include "text/channels.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

constexpr int kLogChannel = kFileChannel;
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
  // From CR to CR: a stretch without one (a log of NULs) is passed over at memchr's speed.
  for (size_t i = 1; i + 1 < got; ++i) {
    const void* cr = std::memchr(bytes + i, '\r', got - 1 - i);
    if (cr == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(cr) - bytes);
    if (bytes[i + 1] == '\n' && !mayKeepACarriageReturn(bytes[i - 1])) {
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
               LogWork work, std::atomic<int64_t>* linesDone, RangeOutcome* outcome) {
  analysis::RunState range;
  // A count needs no rows; a scan, as many as the table.
  if (work != LogWork::count) range.areas.rows.resize(areas.rows.size());
  range.areas.areaCount = areas.areaCount;
  try {
    text::openRangeForReading(log, kLogChannel, &range.channels, kLogChannel, from, to);
    if (work == LogWork::count) {
      outcome->lines = countLines(&range, &range.channels, kLogChannel);
    } else {
      outcome->lines = countAndScanLines(&range, &range.channels, kLogChannel, &outcome->held,
                                         to - from, linesDone);
    }
    outcome->endedAtEndOfData = text::endedAtEndOfData(&range.channels, kLogChannel);
  } catch (const text::RunError& error) {
    outcome->failed = true;
    outcome->error = error;
    outcome->lines = std::max<int64_t>(0, error.line - 1);  // the lines before the failing one
  } catch (...) {
    outcome->otherFailure = std::current_exception();
  }
  if (work == LogWork::count) return;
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

// Told the lines a scan has finished before it ends or raises its error: the lines the scan on
// one thread would have scanned by then.
using LinesReached = std::function<void(int64_t lines)>;

// The outcomes in log order, as the pass on one thread would leave them: the one read (both
// counts, an error of the lines anywhere first), the count alone (lineCount), or the scan alone
// (processedLines and the tallies, the first error in log order whatever it is).
void merge(const std::vector<RangeOutcome>& outcomes, LogWork work, analysis::RunState* state,
           const LinesReached& reached = {}) {
  text::raiseIfStopRequested();
  const bool counts = work != LogWork::scan;
  const bool scans = work != LogWork::count;
  int64_t lines = 0;
  const RangeOutcome* firstHeld = nullptr;
  int64_t linesBeforeHeld = 0;
  size_t ranges = outcomes.size();
  for (size_t k = 0; k < outcomes.size(); ++k) {
    const RangeOutcome& range = outcomes[k];
    if (range.otherFailure) std::rethrow_exception(range.otherFailure);
    if (work == LogWork::scan && range.held.number != 0) {
      // Held before anything after it in the range went wrong.
      if (reached) reached(lines + range.held.line - 1);
      text::raiseError(inTheLog(range.held, lines));
    }
    if (range.failed) {
      if (counts) state->lineCount += std::max<int64_t>(0, lines + range.lines - 2);
      if (reached) reached(lines + range.lines);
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
  if (counts) {
    state->lineCount += std::max<int64_t>(0, lines - 2);
    requireThreeLines(&state->channels, lines);
  }
  if (firstHeld != nullptr) text::raiseError(inTheLog(firstHeld->held, linesBeforeHeld));
  if (!scans) return;
  if (reached) reached(lines);
  state->processedLines += lines;
  for (size_t k = 0; k < ranges; ++k) {
    state->totalDownloads += outcomes[k].totalDownloads;
    for (size_t row = 0; row < outcomes[k].downloads.size(); ++row) {
      state->areas.rows[row].downloads += outcomes[k].downloads[row];
    }
  }
}

// The progress steps of a scan in ranges, taken on the drawing thread as the scan on one thread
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

// What the workers of a scan show the drawing thread while they read.
struct ScanProgress {
  explicit ScanProgress(size_t ranges) : linesDone(ranges), finishedClean(ranges) {}
  std::vector<std::atomic<int64_t>> linesDone;  // processedLines of each range so far
  // Set once a range has read all its lines with no error and no byte 26: the ranges after it
  // count on.
  std::vector<std::atomic<bool>> finishedClean;

  // The lines scanned from the log's start on without a gap: every line the scan on one thread
  // would also have scanned by now.
  int64_t linesInOrder() const {
    int64_t lines = 0;
    for (size_t k = 0; k < linesDone.size(); ++k) {
      const bool clean = finishedClean[k].load(std::memory_order_acquire);
      lines += linesDone[k].load(std::memory_order_relaxed);
      if (!clean) break;
    }
    return lines;
  }
};

// The workers' end, which the last worker to end signals to the waiting thread.
class WorkersEnded {
 public:
  explicit WorkersEnded(size_t workers) : running_(static_cast<int>(workers)) {}

  void oneEnded() {
    if (running_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Under the lock, so that a waiter between its check and its wait does not miss it.
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
  bool allEnded() const { return running_.load(std::memory_order_acquire) == 0; }
  // Waits until the workers end or a while has passed; a stop requested meanwhile is seen at the
  // end of the while.
  void waitAWhile() const {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(kRedrawMilliseconds),
                    [this] { return allEnded(); });
  }

 private:
  // How often the steps are brought up to date while the workers read.
  static constexpr int kRedrawMilliseconds = 20;
  std::atomic<int> running_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

// The lines of the open log read in ranges by `work`; the outcomes in log order. `whileReading`
// runs on the calling thread while the workers read, with the workers' progress.
std::vector<RangeOutcome> readInRanges(
    analysis::RunState* state, const RangePlan& plan, LogWork work,
    const std::function<void(const ScanProgress&, const WorkersEnded&)>& whileReading = {}) {
  text::ChannelTable* channels = &state->channels;
  const int64_t size = text::fileSize(channels, kLogChannel);
  const std::vector<int64_t> starts = rangeStarts(channels, size, plan.rangeBytes);
  std::vector<RangeOutcome> outcomes(starts.size());
  ScanProgress progress(starts.size());
  const size_t count = std::min(starts.size(), static_cast<size_t>(std::max(1, plan.workers)));
  WorkersEnded ended(count);
  std::atomic<size_t> next{0};
  const auto read = [&] {
    for (size_t k = next.fetch_add(1); k < starts.size() && text::stopSignal() == 0;
         k = next.fetch_add(1)) {
      const int64_t to = k + 1 < starts.size() ? starts[k + 1] : size;
      RangeOutcome* outcome = &outcomes[k];
      readRange(channels, state->areas, starts[k], to, work, &progress.linesDone[k], outcome);
      // A range that ends in an error or at byte 26 stays at the lines its scan took.
      if (!outcome->failed && !outcome->otherFailure && outcome->held.number == 0 &&
          !outcome->endedAtEndOfData) {
        progress.linesDone[k].store(outcome->lines, std::memory_order_relaxed);
        progress.finishedClean[k].store(true, std::memory_order_release);
      }
    }
    ended.oneEnded();
  };
  if (plan.workers <= 0) {
    read();
    if (whileReading) whileReading(progress, ended);
  } else {
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < count; ++w) workers.emplace_back(read);
    if (whileReading) whileReading(progress, ended);
  }  // joined here
  return outcomes;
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
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
#else
  // Hosts without sched_getaffinity: the processors there are.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#endif
}

void readLogInRanges(analysis::RunState* state, LogWork work, const StepListener& onStep,
                     const RangePlan& plan) {
  // The calling thread keeps the screen up to date while the workers read: a change of the
  // window's size is drawn at the next wait, as the passes on one thread draw it at each block.
  if (work != LogWork::scan) {
    merge(readInRanges(state, plan, work,
                       [](const ScanProgress&, const WorkersEnded& ended) {
                         while (!ended.allEnded() && text::stopSignal() == 0) {
                           text::redrawIfWindowChanged();
                           ended.waitAWhile();
                         }
                       }),
          work, state);
    return;
  }
  StepTaker steps(state, onStep);
  const std::vector<RangeOutcome> outcomes =
      readInRanges(state, plan, work, [&](const ScanProgress& progress, const WorkersEnded& ended) {
        while (!ended.allEnded() && text::stopSignal() == 0) {
          steps.reach(progress.linesInOrder());
          text::redrawIfWindowChanged();
          ended.waitAWhile();
        }
      });
  merge(outcomes, work, state, [&](int64_t lines) { steps.reach(lines); });
}

}  // namespace analysis
