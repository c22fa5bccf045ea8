#include "analysis/log_scan.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/area_tally.h"
#include "analysis/lean_windows.h"
#include "analysis/line_blocks.h"
#include "analysis/line_windows.h"
#include "analysis/log_pass.h"
#include "analysis/log_plan.h"
#include "analysis/marker.h"
#include "analysis/run_state.h"
#include "analysis/scan_lines.h"
#include "text/channels.h"
#include "text/run_error.h"

namespace analysis {
namespace {

constexpr int kLogChannel = kFileChannel;

// Gives an error that lies in a log line the number of that line, counted from 1: a line too long
// to read (the reader gives its reason), a number text out of range or with a type mark that
// does not fit. The line number is worked out only here, after the raise, from the lines the pass
// has counted. An error raised for no file (a number text, memory) is one of the log at `path`.
void placeInLine(text::RunError* error, int64_t line, const std::string& path) {
  if (error->path.empty()) error->path = path;
  const bool inALine = error->number == text::kIllegalFunctionCall ||
                       error->number == text::kOverflow || error->number == text::kTypeMismatch;
  if (!inALine || error->line != 0) return;
  error->line = line;
}

// The line-count pass: lines alone. The first two lines are read without looking for the end,
// then at least one more; the lines after the first two are the count.
struct LineCount {
  static constexpr bool kWithParens = false;
  analysis::RunState* state;
  int64_t countBefore = 0;  // lineCount as the pass found it
  int64_t lines = 0;        // every line so far, the first two included

  void record() const { state->lineCount = countBefore + std::max<int64_t>(0, lines - 2); }
  int64_t lookAt(const char* data, size_t from, size_t to) const {
    return leanWindowLines(data, from, to);
  }
  void takeLines(const char*, size_t, size_t, size_t, int64_t count) { lines += count; }
  void takeSegment(const char*, const CleanLines& clean, const ChunkMasks&) {
    lines += clean.lines;
  }
  void takeLine(text::ChannelTable* channels, int channel) {
    record();  // what a line that fails in the reader leaves behind
    text::readLine(channels, channel);
    lines += 1;
  }
  void takeEmptyLine() { lines += 1; }
  void consumed() {}
};

// The scan: every marker of every line into the table, each progress step after its line. The
// markers of clean windows are counted by key in `tally` and handed over to the table before
// every progress step and at the end, and before an error leaves the pass.
struct MarkerScan {
  static constexpr bool kWithParens = true;
  analysis::RunState* state;
  const StepListener* onStep;
  // The "(" bytes of the window looked at last: room for every byte of a window, written before
  // it is read, so never filled in advance.
  std::unique_ptr<size_t[]> positions;
  // The lines the channel has consumed: where a pass that goes on after an error of a number
  // text reads on from.
  int64_t consumedLines = 0;
  std::atomic<int64_t>* linesDone = nullptr;  // processedLines for another thread, or none
  KeyedTally tally{};
  WindowMarkers markers{};
  size_t windowTo = 0;
  StepListener handedStep{};  // onStep, after the tally is handed over

  // Once in its place, before the pass.
  void start() {
    tally.keyFor(numbersRunOn(state->areas.areaCount));
    markers.counts = tally.counts.data();
    markers.special = tally.special;
    markers.specials = positions.get();
    handedStep = [this](int64_t step) {
      tally.handOver(state);
      if (*onStep) (*onStep)(step);
    };
  }
  void handOver() { tally.handOver(state); }

  int64_t lookAt(const char* data, size_t from, size_t to) {
    windowTo = to;
    return leanWindowScan(data, from, to, &markers);
  }
  void takeLines(const char* data, size_t lineStart, size_t from, size_t lastCr, int64_t lines) {
    scanLeanWindowLines(data, lineStart, from, windowTo, lastCr, lines, &markers, positions.get(),
                        state, handedStep);
  }
  void takeSegment(const char* data, const CleanLines& clean, const ChunkMasks& masks) {
    scanSegmentLines(data, clean, masks, state, handedStep);
  }
  void takeLine(text::ChannelTable* channels, int channel) {
    const text::Text line = text::readLine(channels, channel);
    consumedLines = state->processedLines + 1;
    tallyLine(line, state);
    finishLine(state, handedStep);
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

bool isNumberTextError(const text::RunError& error) {
  return error.number == text::kOverflow || error.number == text::kTypeMismatch;
}

void scanLines(analysis::RunState* state, const StepListener& onStep) {
  MarkerScan scan{
      .state = state,
      .onStep = &onStep,
      .positions = std::make_unique_for_overwrite<size_t[]>(kWindowBytes + kChunkBytes)};
  scan.start();
  try {
    runLogPass(&state->channels, kLogChannel, &scan);
    scan.handOver();
  } catch (text::RunError& error) {
    scan.handOver();
    // An error of a line leaves processedLines at the lines before it.
    placeInLine(&error, state->processedLines + 1,
                text::channelPath(&state->channels, kLogChannel));
    throw;
  }
}

}  // namespace

namespace {

// Whether the log's data (up to its first byte 26) holds a line feed and no CR: a log saved with
// line feeds alone, whose lines run into one. A log this is asked of has fewer than 3 lines, each
// shorter than a line may be, so the first 256 KiB tell.
bool holdsLineFeedsAlone(text::ChannelTable* channels) {
  constexpr size_t kBlock = 64 * 1024;
  constexpr int64_t kLookedAt = 4 * kBlock;
  std::string block(kBlock, '\0');
  bool lineFeed = false;
  for (int64_t offset = 0; offset < kLookedAt;) {
    const size_t read = text::readBytesAt(channels, kLogChannel, offset, block.data(), kBlock);
    const std::string_view bytes = std::string_view(block).substr(0, read);
    const std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    if (data.find('\r') != std::string_view::npos) return false;
    lineFeed = lineFeed || data.find('\n') != std::string_view::npos;
    if (data.size() < bytes.size() || read < kBlock) break;
    offset += static_cast<int64_t>(read);
  }
  return lineFeed;
}

}  // namespace

// A log of fewer than 3 lines raises 62, saying what a log needs, and how lines end when the log
// ends them in line feeds alone.
void requireThreeLines(text::ChannelTable* channels, int64_t lines) {
  if (lines >= 3) return;
  std::string reason = "fewer than 3 lines: the log's two heading lines and at least one more";
  if (holdsLineFeedsAlone(channels)) {
    reason += "; lines end in CR LF, a line feed alone does not end a line";
  }
  text::raiseError(text::kInputPastEnd,
                   {.path = text::channelPath(channels, kLogChannel), .reason = std::move(reason)});
}

void readLogOnOneThread(analysis::RunState* state, LogWork work, const StepListener& onStep) {
  text::ChannelTable* channels = &state->channels;
  switch (work) {
    case LogWork::count:
      requireThreeLines(channels, countLines(state, channels, kLogChannel));
      return;
    case LogWork::scan:
      scanLines(state, onStep);
      return;
    case LogWork::countAndScan: {
      text::RunError held;
      requireThreeLines(channels,
                        countAndScanLines(state, channels, kLogChannel, &held, INT64_MAX));
      if (held.number != 0) text::raiseError(std::move(held));
      return;
    }
  }
}

int64_t countLines(analysis::RunState* state, text::ChannelTable* channels, int channel) {
  LineCount count{.state = state, .countBefore = state->lineCount};
  try {
    runLogPass(channels, channel, &count);
  } catch (text::RunError& error) {
    placeInLine(&error, count.lines + 1, text::channelPath(channels, channel));
    throw;
  }
  count.record();
  return count.lines;
}

int64_t countAndScanLines(analysis::RunState* state, text::ChannelTable* channels, int channel,
                          text::RunError* held, int64_t bytes, std::atomic<int64_t>* linesDone) {
  const StepListener noStep;
  const int64_t progressStep = state->progressStep;
  state->progressStep = 0;  // no step: thresholds[0] is no count of lines
  // A window holds at most the bytes of the channel.
  const size_t window = std::min<size_t>(kWindowBytes, static_cast<size_t>(bytes));
  MarkerScan scan{.state = state,
                  .onStep = &noStep,
                  .positions = std::make_unique_for_overwrite<size_t[]>(window + kChunkBytes),
                  .linesDone = linesDone};
  scan.start();
  LineCount count{.state = state, .countBefore = state->lineCount};
  try {
    runLogPass(channels, channel, &scan);
    scan.handOver();
    count.lines = state->processedLines;
  } catch (text::RunError& error) {
    scan.handOver();
    placeInLine(&error, state->processedLines + 1, text::channelPath(channels, channel));
    if (!isNumberTextError(error)) {
      count.lines = state->processedLines;  // the lines before the one that failed to be read
      count.record();
      throw;
    }
    // Held while the rest of the log is counted: an error of the lines anywhere comes first.
    *held = std::move(error);
    count.lines = scan.consumedLines;
    try {
      runLogPass(channels, channel, &count);
    } catch (text::RunError& error) {
      placeInLine(&error, count.lines + 1, text::channelPath(channels, channel));
      throw;
    }
  }
  state->progressStep = progressStep;
  count.record();
  return count.lines;
}

}  // namespace analysis
