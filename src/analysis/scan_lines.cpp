#include "analysis/scan_lines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "analysis/area_tally.h"
#include "analysis/line_ends.h"
#include "analysis/line_windows.h"
#include "analysis/marker.h"

namespace analysis {
namespace {

constexpr size_t kNoLineEnd = static_cast<size_t>(-1);

// The position of the first CR in chunks [from, chunks), or kNoLineEnd.
size_t nextLineEnd(const ChunkMasks& masks, size_t from, size_t chunks) {
  for (size_t k = from; k < chunks; ++k) {
    if (masks.carriageReturns[k] != 0) {
      return k * kChunkBytes + static_cast<size_t>(std::countr_zero(masks.carriageReturns[k]));
    }
  }
  return kNoLineEnd;
}

// The position of the first CR in [from, crAt], where crAt is one.
size_t nextCarriageReturn(const char* data, size_t from, size_t crAt) {
  const void* found = std::memchr(data + from, kCarriageReturn, crAt + 1 - from);
  return static_cast<size_t>(static_cast<const char*>(found) - data);
}

// The marker at `at`, in a line that ends at or before the CR at crAt, read with its own line
// end. Kept out of the loop over the plain markers, whose registers it would take.
[[gnu::noinline]] std::optional<text::RunError> countMarkerAt(const char* data, size_t at,
                                                              size_t crAt, ScanState* state) {
  return countMarker(numberTextAt(data, at, nextCarriageReturn(data, at + kMarkerLength, crAt),
                                  numbersRunOn(state->areaCount)),
                     state);
}

// The area number of the marker at `at` when its number text is plain digits, read in place;
// else -1. crAt is the CR of the marker's line or a later one, and the byte after it must be
// readable. When the line ends before crAt, within the 3 bytes of the number text, the text read
// here runs on past its CR; but a CR does not end a number, so the plain reading does not take
// the digits before it, and the caller reads the marker exactly. So it does for a text that runs
// on (runOn, numbersRunOn).
int64_t plainAreaNumberAt(const char* data, size_t at, size_t crAt, bool runOn) {
  // The 4 bytes the plain reading looks at must end by the byte after crAt.
  if (at + kMarkerLength + kNumberTextLength > crAt + 1) return -1;
  return plainAreaNumber(numberTextAt(data, at, crAt, false), runOn);
}

// Counts the markers whose "(" stands at positions[0, count), in increasing order, all in lines
// of a clean stretch that end at or before the CR at crAt, whose next byte is readable.
// processedLines counts the lines before `linesFrom`; when a number text ends the scan, it is
// made to count the lines before the marker's line. Placed on a 64-byte boundary, as
// windowScanAvx2 is.
__attribute__((aligned(64))) bool tallyMarkersAt(const char* data, const size_t* positions,
                                                 size_t count, size_t linesFrom, size_t crAt,
                                                 ScanState* state) {
  // Plain markers are added up here and handed over before each one that needs the general
  // reading (and may end the scan) and at the end; the rows are held here as well.
  int64_t* const rows = state->downloads.data();
  const size_t rowCount = state->downloads.size();
  const bool runOn = numbersRunOn(state->areaCount);
  int64_t plainMarkers = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = positions[k];
    if (!isMarkerAt(data, at, crAt)) continue;
    if (const int64_t area = plainAreaNumberAt(data, at, crAt, runOn); area >= 0) {
      plainMarkers += 1;
      if (static_cast<uint64_t>(area) < rowCount) rows[area] += 1;
      continue;
    }
    state->totalDownloads += plainMarkers;
    plainMarkers = 0;
    if (auto error = countMarkerAt(data, at, crAt, state)) {
      state->processedLines +=
          static_cast<int64_t>(std::count(data + linesFrom, data + at, kCarriageReturn));
      state->failAt(std::move(*error), state->processedLines + 1);
      return false;
    }
  }
  state->totalDownloads += plainMarkers;
  return true;
}

// The same for the "(" bytes in [from, to), found here.
bool tallyMarkersIn(const char* data, size_t from, size_t to, size_t crAt, ScanState* state) {
  size_t positions[kParenBatch];
  for (size_t next = from; next < to;) {
    const size_t found = findParens(data, next, to, positions, kParenBatch, &next);
    if (!tallyMarkersAt(data, positions, found, from, crAt, state)) return false;
  }
  return true;
}

}  // namespace

void finishLine(ScanState* state, const StepListener& onStep) {
  state->processedLines += 1;
  const int64_t step = state->progressStep;
  if (step >= 0 && step <= kProgressSteps && state->processedLines == state->thresholds[step]) {
    if (onStep) onStep(step);
    state->progressStep = step + 1;
  }
}

// Each "(" where it stands and each CR as the end of its line, in byte order; the byte after
// each CR is in the segment (findCleanLines).
bool scanSegmentLines(const char* data, const CleanLines& clean, const ChunkMasks& masks,
                      ScanState* state, const StepListener& onStep) {
  int64_t linesLeft = clean.lines;
  const bool runOn = numbersRunOn(state->areaCount);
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
        if (linesLeft == 0) return true;
        continue;
      }
      parens ^= first;
      const size_t at = k * kChunkBytes + static_cast<size_t>(std::countr_zero(first));
      const size_t lineEnd = crs != 0 ? k * kChunkBytes + static_cast<size_t>(std::countr_zero(crs))
                                      : nextLineEnd(masks, k + 1, clean.chunks);
      if (lineEnd == kNoLineEnd) return true;  // the rest belongs to a line not complete here
      if (!isMarkerAt(data, at, lineEnd)) continue;
      if (const int64_t area = plainAreaNumberAt(data, at, lineEnd, runOn); area >= 0) {
        state->totalDownloads += 1;
        countInRow(area, state);
      } else if (auto error = countMarker(numberTextAt(data, at, lineEnd, runOn), state)) {
        state->failAt(std::move(*error), state->processedLines + 1);
        return false;
      }
    }
  }
  return true;
}

// Markers are counted in order, each progress step right after its line.
bool scanWindowLines(const WindowLines& window, const size_t* positions, size_t parens,
                     ScanState* state, const StepListener& onStep) {
  const char* const data = window.data;
  const size_t lineStart = window.lineStart;
  const size_t windowFrom = window.windowFrom;
  const size_t lastCr = window.lastCr;
  int64_t lines = window.lines;
  if (lineStart < windowFrom && !tallyMarkersIn(data, lineStart, windowFrom, lastCr, state)) {
    return false;
  }
  const size_t* const end = positions + parens;
  size_t from = lineStart;
  while (lines > 0) {
    const int64_t step = state->progressStep;
    const int64_t toStep =
        step >= 1 && step <= kProgressSteps ? state->thresholds[step] - state->processedLines : 0;
    if (toStep < 1 || toStep > lines) {
      if (!tallyMarkersAt(data, positions, static_cast<size_t>(end - positions), from, lastCr,
                          state)) {
        return false;
      }
      state->processedLines += lines;
      return true;
    }
    // The step comes after line toStep: its CR ends the markers before the step.
    size_t stepCr = nextCarriageReturn(data, from, lastCr);
    for (int64_t line = 1; line < toStep; ++line) {
      stepCr = nextCarriageReturn(data, stepCr + 1, lastCr);
    }
    const size_t* const beforeStep = std::lower_bound(positions, end, stepCr);
    if (!tallyMarkersAt(data, positions, static_cast<size_t>(beforeStep - positions), from, stepCr,
                        state)) {
      return false;
    }
    positions = beforeStep;
    state->processedLines += toStep;
    if (onStep) onStep(step);
    state->progressStep = step + 1;
    lines -= toStep;
    from = stepCr + 1;
  }
  return true;
}

bool scanLookedWindowLines(const WindowLines& window, WindowMarkers* markers, size_t* positions,
                           ScanState* state, const StepListener& onStep) {
  const char* const data = window.data;
  const size_t lineStart = window.lineStart;
  const size_t windowFrom = window.windowFrom;
  const size_t windowTo = window.windowTo;
  const size_t lastCr = window.lastCr;
  const int64_t lines = window.lines;
  const int64_t step = state->progressStep;
  const int64_t toStep =
      step >= 1 && step <= kProgressSteps ? state->thresholds[step] - state->processedLines : 0;
  // Specials are markers, which hold no CR: one before lastCr lies in a line of the window.
  bool exact = (toStep >= 1 && toStep <= lines) ||
               (markers->specialCount > 0 && markers->specials[0] < lastCr);
  const bool runOn = numbersRunOn(state->areaCount);
  for (size_t k = 0; k < markers->tailCount && !exact; ++k) {
    const size_t at = markers->tails[k];
    exact = isMarkerAt(data, at, lastCr) && plainAreaNumberAt(data, at, lastCr, runOn) < 0;
  }
  if (exact) {
    // The positions take the place of the specials, which are not looked at again.
    size_t next = windowFrom;
    const size_t parens = findParens(data, windowFrom, windowTo, positions,
                                     windowTo - windowFrom + kChunkBytes, &next);
    uncountMarkersAt(data, positions, parens, markers);
    return scanWindowLines(window, positions, parens, state, onStep);
  }
  if (lineStart < windowFrom && !tallyMarkersIn(data, lineStart, windowFrom, lastCr, state)) {
    uncountMarkers(data, windowFrom, windowTo, markers);
    return false;
  }
  // Plain markers all: none ends the scan.
  [[maybe_unused]] const bool plain =
      tallyMarkersAt(data, markers->tails.data(), markers->tailCount, windowFrom, lastCr, state);
  assert(plain);
  uncountMarkers(data, lastCr + 1, windowTo, markers);
  state->processedLines += lines;
  return true;
}

}  // namespace analysis
