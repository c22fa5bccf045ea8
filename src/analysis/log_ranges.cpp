#include "analysis/log_ranges.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/range_reader.h"
#include "files/read_file.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

// How far past a nominal range start the first line start is looked for; a range whose start is
// not found there joins the range before it.
constexpr size_t kStartWindow = 64 * 1024;
// Ranges per worker, so that a worker that finishes early takes another.
constexpr int64_t kRangesPerWorker = 4;

// A byte that may make the CR after it one that does not end its line, or is part of a line end.
bool mayKeepACarriageReturn(char byte) { return byte == '\n' || byte == '\r' || byte == '\0'; }

// Where the search for a line start from `nominal` on ended: the start found, or -1 with the end
// of the bytes looked at (the file's end when fewer than a window were there).
struct StartSearch {
  int64_t start = -1;
  int64_t searchedTo = 0;
  bool atEndOfFile = false;
};

// The first line start at or after `nominal` within a window.
StartSearch lineStartAfter(const files::ReadFile& log, int64_t nominal, std::vector<char>* window) {
  const int64_t from = nominal - 1;
  const size_t got = log.readAt(from, window->data(), window->size());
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

// What the workers of a scan show the calling thread while they read.
struct ScanProgress {
  explicit ScanProgress(size_t ranges) : linesDone(ranges), finishedClean(ranges) {}
  std::vector<std::atomic<int64_t>> linesDone;  // lines scanned of each range so far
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

std::vector<int64_t> rangeStarts(const files::ReadFile& log, int64_t rangeBytes) {
  std::vector<int64_t> starts = {0};
  if (rangeBytes <= 0) return starts;
  const int64_t size = log.size();
  std::vector<char> window(kStartWindow);
  int64_t nominal = rangeBytes;
  while (nominal < size) {
    const StartSearch found = lineStartAfter(log, nominal, &window);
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

RangeWorkers::RangeWorkers(size_t workers) : running_(static_cast<int>(workers)) {}

void RangeWorkers::oneEnded() {
  if (running_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Under the lock, so that a waiter between its check and its wait does not miss it.
  const std::lock_guard<std::mutex> lock(mutex_);
  ended_.notify_all();
}

bool RangeWorkers::stillReading() const {
  return running_.load(std::memory_order_acquire) != 0 && text::stopSignal() == 0;
}

void RangeWorkers::waitAWhile() const {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait_for(lock, std::chrono::milliseconds(kRedrawMilliseconds),
                  [this] { return running_.load(std::memory_order_acquire) == 0; });
}

void readEachRange(size_t ranges, int workers, const std::function<void(size_t range)>& read,
                   const std::function<void(const RangeWorkers&)>& whileReading) {
  const size_t count = std::min(ranges, static_cast<size_t>(std::max(1, workers)));
  RangeWorkers running(count);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t k = next.fetch_add(1); k < ranges && text::stopSignal() == 0;
         k = next.fetch_add(1)) {
      read(k);
    }
    running.oneEnded();
  };
  if (workers <= 0) {
    work();
    if (whileReading) whileReading(running);
    return;
  }
  std::vector<std::jthread> threads;
  for (size_t w = 0; w < count; ++w) threads.emplace_back(work);
  if (whileReading) whileReading(running);
}  // joined here

std::vector<LogTally> readInRanges(const files::ReadFile& log, const RangeJob& job,
                                   const RangePlan& plan,
                                   const std::function<void(int64_t lines)>& reached) {
  const int64_t size = log.size();
  const std::vector<int64_t> starts = rangeStarts(log, plan.rangeBytes);
  std::vector<LogTally> tallies(starts.size());
  ScanProgress progress(starts.size());
  const auto read = [&](size_t k) {
    const int64_t to = k + 1 < starts.size() ? starts[k + 1] : size;
    RangeJob rangeJob = job;
    rangeJob.linesDone = &progress.linesDone[k];
    LogTally* tally = &tallies[k];
    *tally = readRange(log, starts[k], to, rangeJob);
    // A range that ends in an error or at byte 26 stays at the lines its scan took.
    if (!tally->lineError && !tally->failure && !tally->numberError && !tally->endedAtEndOfData) {
      progress.linesDone[k].store(tally->lines, std::memory_order_relaxed);
      progress.finishedClean[k].store(true, std::memory_order_release);
    }
  };
  // The calling thread keeps the screen up to date while the workers read: a change of the
  // window's size is drawn at the next wait, as the read on one thread draws it at each block.
  readEachRange(starts.size(), plan.workers, read, [&](const RangeWorkers& workers) {
    while (workers.stillReading()) {
      if (reached) reached(progress.linesInOrder());
      text::redrawIfWindowChanged();
      workers.waitAWhile();
    }
  });
  return tallies;
}

}  // namespace analysis
