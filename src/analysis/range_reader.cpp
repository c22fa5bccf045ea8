#include "analysis/range_reader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/line_windows.h"
#include "analysis/log_pass.h"
#include "analysis/scan_lines.h"
#include "analysis/window_look.h"
#include "files/read_file.h"
#include "text/run_error.h"

namespace analysis {
namespace {

// The line-count pass: lines alone.
struct LineCount {
  static constexpr bool kWithParens = false;
  int64_t lines = 0;  // every line so far

  int64_t lookAt(const char* data, size_t from, size_t to) const {
    return windowLines(data, from, to);
  }
  bool takeLines(const char*, size_t, size_t, size_t, int64_t count) {
    lines += count;
    return true;
  }
  bool takeSegment(const char*, const CleanLines& clean, const ChunkMasks&) {
    lines += clean.lines;
    return true;
  }
  bool takeLine(files::ReadFile* file) {
    file->readLine(lines + 1);
    lines += 1;
    return true;
  }
  void takeEmptyLine() { lines += 1; }
  void consumed() {}
  bool ended() const { return false; }
};

// The scan: every marker of every line into `state`, each progress step after its line. The
// markers of clean windows are counted by key in `tally` and handed over to the state before
// every progress step and at the end.
struct MarkerScan {
  static constexpr bool kWithParens = true;
  ScanState* state;
  const StepHook* onStep;
  // The "(" bytes of the window looked at last: room for every byte of a window, written before
  // it is read, so never filled in advance.
  std::unique_ptr<size_t[]> positions;
  // The lines the file has consumed: where a read that goes on after a number text counts on.
  int64_t consumedLines = 0;
  std::atomic<int64_t>* linesDone = nullptr;  // processedLines for another thread, or none
  KeyedTally tally{};
  WindowMarkers markers{};
  size_t windowTo = 0;
  StepListener handedStep{};  // onStep, after the tally is handed over

  // Once in its place, before the pass.
  void start() {
    tally.keyFor(numbersRunOn(state->areaCount));
    markers.counts = tally.counts.data();
    markers.special = tally.special;
    markers.specials = positions.get();
    handedStep = [this](int64_t step) {
      tally.handOver(state);
      if (*onStep) (*onStep)(step, *state);
    };
  }
  void handOver() { tally.handOver(state); }
  bool ended() const { return state->numberError.has_value(); }

  int64_t lookAt(const char* data, size_t from, size_t to) {
    windowTo = to;
    return windowScan(data, from, to, &markers);
  }
  bool takeLines(const char* data, size_t lineStart, size_t from, size_t lastCr, int64_t lines) {
    return scanLookedWindowLines({.data = data,
                                  .lineStart = lineStart,
                                  .windowFrom = from,
                                  .windowTo = windowTo,
                                  .lastCr = lastCr,
                                  .lines = lines},
                                 &markers, positions.get(), state, handedStep);
  }
  bool takeSegment(const char* data, const CleanLines& clean, const ChunkMasks& masks) {
    return scanSegmentLines(data, clean, masks, state, handedStep);
  }
  bool takeLine(files::ReadFile* file) {
    const int64_t line = state->processedLines + 1;
    const text::Text text = file->readLine(line);
    consumedLines = line;
    if (!tallyLine(text, line, state)) return false;
    finishLine(state, handedStep);
    return true;
  }
  void takeEmptyLine() {
    consumedLines = state->processedLines + 1;
    finishLine(state, handedStep);
  }
  void consumed() {
    consumedLines = state->processedLines;
    if (linesDone != nullptr) linesDone->store(consumedLines, std::memory_order_relaxed);
  }
};

// One read of a range: the passes it runs and what they leave.
class RangeRead {
 public:
  explicit RangeRead(const RangeJob& job) : job_(job) {
    state_.areaCount = job.areaCount;
    state_.thresholds = job.thresholds;
    state_.progressStep = job.firstStep;
  }

  // Reads `file` to its end; raises what the file raises.
  void run(files::ReadFile* file) {
    state_.path = file->path();
    if (!scans()) {
      runLogPass(file, &count_);
      return;
    }
    state_.downloads.assign(job_.rows, 0);
    // A window holds at most the bytes of the file.
    const size_t window = std::min<size_t>(
        kWindowBytes, static_cast<size_t>(std::max<int64_t>(0, file->size() - file->offset())));
    scan_.emplace(
        MarkerScan{.state = &state_,
                   .onStep = &job_.onStep,
                   .positions = std::make_unique_for_overwrite<size_t[]>(window + kChunkBytes),
                   .linesDone = job_.linesDone});
    scan_->start();
    const bool whole = runLogPass(file, &*scan_);
    scan_->handOver();
    if (!whole && job_.work == LogWork::countAndScan) {
      // Counted on: a line that cannot be read anywhere comes before the number text.
      count_.lines = scan_->consumedLines;
      countingOn_ = true;
      runLogPass(file, &count_);
    }
  }

  // What the read left, with `lineError` or `failure` when it ended it.
  LogTally tally(std::optional<text::RunError> lineError, std::exception_ptr failure,
                 bool endedAtEndOfData, int64_t* nextStep) {
    if (scan_) scan_->handOver();
    LogTally tally;
    tally.lineError = std::move(lineError);
    tally.failure = std::move(failure);
    tally.endedAtEndOfData = endedAtEndOfData;
    tally.lines = !scans() || countingOn_ ? count_.lines : state_.processedLines;
    tally.processedLines = state_.processedLines;
    tally.totalDownloads = state_.totalDownloads;
    tally.downloads = std::move(state_.downloads);
    tally.numberError = std::move(state_.numberError);
    if (nextStep != nullptr) *nextStep = state_.progressStep;
    return tally;
  }

 private:
  bool scans() const { return job_.work != LogWork::count; }

  const RangeJob& job_;
  ScanState state_;
  LineCount count_;
  std::optional<MarkerScan> scan_;
  bool countingOn_ = false;  // the scan ended at a number text and the count went on
};

// The worker boundary: what the file raises (a line too long, a failed read, a stop) ends the
// range and comes back in the tally, with the lines before it; anything else is kept whole.
template <class Body>
LogTally guarded(RangeRead* read, const Body& body, int64_t* nextStep) {
  bool endedAtEndOfData = false;
  try {
    endedAtEndOfData = body();
  } catch (const text::RunError& error) {
    return read->tally(error, nullptr, false, nextStep);
  } catch (const std::exception&) {
    return read->tally(std::nullopt, std::current_exception(), false, nextStep);
  }
  return read->tally(std::nullopt, nullptr, endedAtEndOfData, nextStep);
}

}  // namespace

LogTally readRange(files::ReadFile* file, const RangeJob& job, int64_t* nextStep) {
  RangeRead read(job);
  return guarded(
      &read,
      [&] {
        read.run(file);
        return file->endedAtEndOfData();
      },
      nextStep);
}

LogTally readRange(const files::ReadFile& log, int64_t from, int64_t to, const RangeJob& job) {
  RangeRead read(job);
  return guarded(
      &read,
      [&] {
        files::ReadFile range = log.range(from, to);
        read.run(&range);
        return range.endedAtEndOfData();
      },
      nullptr);
}

}  // namespace analysis
