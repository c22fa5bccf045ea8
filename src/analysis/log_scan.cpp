#include "analysis/log_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/line_ends.h"
#include "analysis/line_windows.h"
#include "analysis/marker.h"
#include "analysis/run_state.h"
#include "text/channels.h"
#include "text/run_error.h"

namespace analysis {
namespace {

constexpr int kLogChannel = 1;
constexpr int64_t kProgressSteps = 50;
constexpr size_t kNoLineEnd = static_cast<size_t>(-1);

// When the first window of the bytes left in a block is not taken, the exact path goes on up to
// that window's end before the windows are tried again: amid NULs, LF CRs or bytes 26 every try
// would fail again after a line or two, each after a look at a whole window. Which way the
// bytes go changes nothing in the results, only the time they take.
class WindowRetry {
 public:
  bool worthTrying(std::string_view unsearched) const {
    const auto at = reinterpret_cast<uintptr_t>(unsearched.data());
    // At or before the failed window's start: a new block, read into the same buffer.
    return at <= failedFrom_ || at >= failedTo_;
  }
  void failedAt(std::string_view unsearched) {
    failedFrom_ = reinterpret_cast<uintptr_t>(unsearched.data());
    failedTo_ = failedFrom_ + std::min(kWindowBytes, unsearched.size());
  }

 private:
  uintptr_t failedFrom_ = 0;
  uintptr_t failedTo_ = 0;
};

// Ends one scanned line: counts it, and takes the next progress step when the count reaches its
// threshold (one step at most per line).
void finishLine(analysis::RunState* state, const StepListener& onStep) {
  state->processedLines += 1;
  const int64_t step = state->progressStep;
  if (step >= 0 && step <= kProgressSteps && state->processedLines == state->thresholds[step]) {
    if (onStep) onStep(step);
    state->progressStep = step + 1;
  }
}

// The position of the first CR in chunks [from, chunks), or kNoLineEnd.
size_t nextLineEnd(const ChunkMasks& masks, size_t from, size_t chunks) {
  for (size_t k = from; k < chunks; ++k) {
    if (masks.carriageReturns[k] != 0) {
      return k * kChunkBytes + static_cast<size_t>(std::countr_zero(masks.carriageReturns[k]));
    }
  }
  return kNoLineEnd;
}

// Scans the complete lines of a clean stretch in byte order: each "(" where it stands, each CR
// as the end of its line. A number text stops at its line's CR.
void scanCleanLines(const char* data, const CleanLines& clean, const ChunkMasks& masks,
                    analysis::RunState* state, const StepListener& onStep) {
  int64_t linesLeft = clean.lines;
  for (size_t k = 0; k < clean.chunks; ++k) {
    uint64_t crs = masks.carriageReturns[k];
    uint64_t parens = masks.parens[k];
    while ((crs | parens) != 0) {
      const uint64_t events = crs | parens;
      const uint64_t first = events & (~events + 1);
      if ((crs & first) != 0) {
        crs ^= first;
        finishLine(state, onStep);
        linesLeft -= 1;
        if (linesLeft == 0) return;
        continue;
      }
      parens ^= first;
      const size_t at = k * kChunkBytes + static_cast<size_t>(std::countr_zero(first));
      const size_t lineEnd = crs != 0 ? k * kChunkBytes + static_cast<size_t>(std::countr_zero(crs))
                                      : nextLineEnd(masks, k + 1, clean.chunks);
      if (lineEnd == kNoLineEnd) return;  // the rest belongs to a line not complete here
      if (isMarkerAt(data, at, lineEnd)) countMarker(numberTextAt(data, at, lineEnd), state);
    }
  }
}

// The position of the first CR in [from, crAt], where crAt is one.
size_t nextCarriageReturn(const char* data, size_t from, size_t crAt) {
  const void* found = std::memchr(data + from, kCarriageReturn, crAt + 1 - from);
  return static_cast<size_t>(static_cast<const char*>(found) - data);
}

// The marker at `at`, in a line that ends at or before the CR at crAt, read with its own line
// end. Kept out of the loop over the plain markers, whose registers it would take.
[[gnu::noinline]] void countMarkerAt(const char* data, size_t at, size_t crAt,
                                     analysis::RunState* state) {
  countMarker(numberTextAt(data, at, nextCarriageReturn(data, at + kMarkerLength, crAt)), state);
}

// Counts the markers whose "(" stands at positions[0, count), in increasing order, all in lines
// of a clean stretch that end at or before the CR at crAt, whose next byte is readable.
// processedLines counts the lines before `linesFrom`; when a number text raises its error, it is
// made to count the lines before the marker's line.
void tallyMarkersAt(const char* data, const size_t* positions, size_t count, size_t linesFrom,
                    size_t crAt, analysis::RunState* state) {
  // Plain markers are added up here and handed over before each one that needs the general
  // reading (and may raise its error) and at the end.
  analysis::AreaEntry* const rows = state->areas.rows.data();
  const size_t rowCount = state->areas.rows.size();
  int64_t plainMarkers = 0;
  size_t k = 0;
  try {
    for (; k < count; ++k) {
      const size_t at = positions[k];
      if (!isMarkerAt(data, at, crAt)) continue;
      // The CR at crAt stands in for the marker's line end. When the line ends sooner, within
      // the 3 bytes of the number text, the text read here runs on past that CR; but a CR does
      // not end a number, so the plain reading does not take the digits before it, and the
      // marker is read exactly below. The 4 bytes the plain reading looks at must end by the
      // byte after crAt, the last one known to be readable.
      if (at + kMarkerLength + kNumberTextLength <= crAt + 1) {
        if (const int64_t area = plainAreaNumber(numberTextAt(data, at, crAt)); area >= 0) {
          plainMarkers += 1;
          if (static_cast<uint64_t>(area) < rowCount) rows[area].downloads += 1;
          continue;
        }
      }
      state->totalDownloads += plainMarkers;
      plainMarkers = 0;
      countMarkerAt(data, at, crAt, state);
    }
  } catch (const text::RunError&) {
    state->processedLines +=
        static_cast<int64_t>(std::count(data + linesFrom, data + positions[k], kCarriageReturn));
    throw;
  }
  state->totalDownloads += plainMarkers;
}

// The same for the "(" bytes in [from, to), found here.
void tallyMarkersIn(const char* data, size_t from, size_t to, size_t crAt,
                    analysis::RunState* state) {
  size_t positions[kParenBatch];
  for (size_t next = from; next < to;) {
    const size_t found = findParens(data, next, to, positions, kParenBatch, &next);
    tallyMarkersAt(data, positions, found, from, crAt, state);
  }
}

// One clean window of the scan: the lines from lineStart to the CR at lastCr, `lines` of them.
// The "(" bytes from windowFrom on are in `positions`; those before it, in the start of the
// first line, are found here. Markers are counted in order, each progress step right after its
// line.
void takeCleanLines(const char* data, size_t lineStart, size_t windowFrom, size_t lastCr,
                    int64_t lines, const size_t* positions, size_t parens,
                    analysis::RunState* state, const StepListener& onStep) {
  if (lineStart < windowFrom) tallyMarkersIn(data, lineStart, windowFrom, lastCr, state);
  const size_t* const end = positions + parens;
  size_t from = lineStart;
  while (lines > 0) {
    const int64_t step = state->progressStep;
    const int64_t toStep =
        step >= 1 && step <= kProgressSteps ? state->thresholds[step] - state->processedLines : 0;
    if (toStep < 1 || toStep > lines) {
      tallyMarkersAt(data, positions, static_cast<size_t>(end - positions), from, lastCr, state);
      state->processedLines += lines;
      return;
    }
    // The step comes after line toStep: its CR ends the markers before the step.
    size_t stepCr = nextCarriageReturn(data, from, lastCr);
    for (int64_t line = 1; line < toStep; ++line) {
      stepCr = nextCarriageReturn(data, stepCr + 1, lastCr);
    }
    const size_t* const beforeStep = std::lower_bound(positions, end, stepCr);
    tallyMarkersAt(data, positions, static_cast<size_t>(beforeStep - positions), from, stepCr,
                   state);
    positions = beforeStep;
    state->processedLines += toStep;
    if (onStep) onStep(step);
    state->progressStep = step + 1;
    lines -= toStep;
    from = stepCr + 1;
  }
}

// Scans the clean 16 KiB windows at the start of `bytes`, which begins a line, each in one pass
// over its bytes. Returns the bytes of the whole lines taken (their line ends included), 0 when
// the first window is not clean or holds no line end. `positions` has room for a window's
// bytes and 64 more.
size_t scanCleanWindows(std::string_view bytes, size_t* positions, analysis::RunState* state,
                        const StepListener& onStep) {
  if (bytes.size() < 2) return 0;
  const char* data = bytes.data();
  const size_t usable = bytes.size() - 1;  // the last byte only tells whether an LF follows a CR
  size_t lineStart = 0;
  for (size_t from = 0; from < usable; from += kWindowBytes) {
    const size_t to = std::min(from + kWindowBytes, usable);
    size_t parens = 0;
    const int64_t lines = cleanWindowLinesAndParens(data, from, to, positions, &parens);
    if (lines == 0) break;
    const size_t lastCr = static_cast<size_t>(
        static_cast<const char*>(memrchr(data + from, kCarriageReturn, to - from)) - data);
    takeCleanLines(data, lineStart, from, lastCr, lines, positions, parens, state, onStep);
    lineStart = afterLineEnd(data, lastCr);
  }
  return lineStart;
}

}  // namespace

void countLogLines(analysis::RunState* state) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  // The first two lines are read without looking for the end, then at least one more; the
  // lines after the first two are the count.
  const int64_t countBefore = state->lineCount;
  ChunkMasks masks;
  int64_t lines = 0;
  WindowRetry windows;
  for (;;) {
    // Clean windows hold no byte 26, so they are taken from the block as read; the channel's
    // search for the end of the data is left for the rest.
    if (const std::string_view unsearched = text::peekUnsearchedBytes(channels, kLogChannel);
        windows.worthTrying(unsearched)) {
      if (const CleanStretch stretch = findCleanStretch(unsearched); stretch.lines > 0) {
        lines += stretch.lines;
        text::consumeCheckedBytes(channels, kLogChannel, stretch.length);
        continue;
      }
      windows.failedAt(unsearched);
    }
    const std::string_view buffered = text::peekBufferedBytes(channels, kLogChannel);
    if (buffered.empty()) break;
    const CleanLines clean = findCleanLines(buffered, /*withParens=*/false, &masks);
    if (clean.lines > 0) {
      lines += clean.lines;
      text::consumeBytes(channels, kLogChannel, clean.length);
    } else {
      state->lineCount = countBefore + std::max<int64_t>(0, lines - 2);
      text::readLine(channels, kLogChannel);
      lines += 1;
    }
  }
  state->lineCount = countBefore + std::max<int64_t>(0, lines - 2);
  if (lines < 3) {
    // Fewer than three lines: the next read is the one past the end.
    text::readLine(channels, kLogChannel);
    text::raiseError(text::kInputPastEnd);
  }
  text::closeAllChannels(channels);
}

void computeThresholds(analysis::RunState* state) {
  for (int64_t i = 1; i <= kProgressSteps; ++i) {
    const int64_t product = state->lineCount * i;
    int64_t quotient = product / kProgressSteps;
    if (product % kProgressSteps != 0 && product < 0) quotient -= 1;  // rounded down
    state->thresholds[i] = quotient;
  }
}

void scanLog(analysis::RunState* state, const StepListener& onStep) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  ChunkMasks masks;
  std::vector<size_t> positions(kWindowBytes + kChunkBytes);
  WindowRetry windows;
  for (;;) {
    if (const std::string_view unsearched = text::peekUnsearchedBytes(channels, kLogChannel);
        windows.worthTrying(unsearched)) {
      if (const size_t taken = scanCleanWindows(unsearched, positions.data(), state, onStep);
          taken > 0) {
        text::consumeCheckedBytes(channels, kLogChannel, taken);
        continue;
      }
      windows.failedAt(unsearched);
    }
    const std::string_view buffered = text::peekBufferedBytes(channels, kLogChannel);
    if (buffered.empty()) break;
    const CleanLines clean = findCleanLines(buffered, /*withParens=*/true, &masks);
    if (clean.lines > 0) {
      scanCleanLines(buffered.data(), clean, masks, state, onStep);
      text::consumeBytes(channels, kLogChannel, clean.length);
    } else {
      // A line the buffer alone cannot tell: the line reader delivers it exactly.
      tallyLine(text::readLine(channels, kLogChannel), state);
      finishLine(state, onStep);
    }
  }
  text::closeChannel(channels, kLogChannel);
}

}  // namespace analysis
