#include "analysis/scan_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "analysis/area_tally.h"
#include "analysis/line_ends.h"
#include "analysis/line_windows.h"
#include "analysis/marker.h"
#include "text/run_error.h"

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
[[gnu::noinline]] void countMarkerAt(const char* data, size_t at, size_t crAt,
                                     analysis::RunState* state) {
  countMarker(numberTextAt(data, at, nextCarriageReturn(data, at + kMarkerLength, crAt),
                           numbersRunOn(state->areas.areaCount)),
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
// processedLines counts the lines before `linesFrom`; when a number text raises its error, it is
// made to count the lines before the marker's line. Placed on a 64-byte boundary, as
// leanWindowScanAvx2 is.
__attribute__((aligned(64))) void tallyMarkersAt(const char* data, const size_t* positions,
                                                 size_t count, size_t linesFrom, size_t crAt,
                                                 analysis::RunState* state) {
  // Plain markers are added up here and handed over before each one that needs the general
  // reading (and may raise its error) and at the end; the rows are held here as well.
  analysis::AreaEntry* const rows = state->areas.rows.data();
  const size_t rowCount = state->areas.rows.size();
  const bool runOn = numbersRunOn(state->areas.areaCount);
  int64_t plainMarkers = 0;
  size_t k = 0;
  try {
    for (; k < count; ++k) {
      const size_t at = positions[k];
      if (!isMarkerAt(data, at, crAt)) continue;
      if (const int64_t area = plainAreaNumberAt(data, at, crAt, runOn); area >= 0) {
        plainMarkers += 1;
        if (static_cast<uint64_t>(area) < rowCount) rows[area].downloads += 1;
        continue;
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

}  // namespace

void finishLine(analysis::RunState* state, const StepListener& onStep) {
  state->processedLines += 1;
  const int64_t step = state->progressStep;
  if (step >= 0 && step <= kProgressSteps && state->processedLines == state->thresholds[step]) {
    if (onStep) onStep(step);
    state->progressStep = step + 1;
  }
}

// Each "(" where it stands and each CR as the end of its line, in byte order; the byte after
// each CR is in the segment (findCleanLines).
void scanSegmentLines(const char* data, const CleanLines& clean, const ChunkMasks& masks,
                      analysis::RunState* state, const StepListener& onStep) {
  int64_t linesLeft = clean.lines;
  const bool runOn = numbersRunOn(state->areas.areaCount);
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
      if (!isMarkerAt(data, at, lineEnd)) continue;
      if (const int64_t area = plainAreaNumberAt(data, at, lineEnd, runOn); area >= 0) {
        state->totalDownloads += 1;
        countInRow(area, &state->areas);
      } else {
        countMarker(numberTextAt(data, at, lineEnd, runOn), state);
      }
    }
  }
}

// Markers are counted in order, each progress step right after its line.
void scanWindowLines(const char* data, size_t lineStart, size_t windowFrom, size_t lastCr,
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

void scanLeanWindowLines(const char* data, size_t lineStart, size_t windowFrom, size_t windowTo,
                         size_t lastCr, int64_t lines, WindowMarkers* markers, size_t* positions,
                         analysis::RunState* state, const StepListener& onStep) {
  const int64_t step = state->progressStep;
  const int64_t toStep =
      step >= 1 && step <= kProgressSteps ? state->thresholds[step] - state->processedLines : 0;
  // Specials are markers, which hold no CR: one before lastCr lies in a line of the window.
  bool exact = (toStep >= 1 && toStep <= lines) ||
               (markers->specialCount > 0 && markers->specials[0] < lastCr);
  const bool runOn = numbersRunOn(state->areas.areaCount);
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
    scanWindowLines(data, lineStart, windowFrom, lastCr, lines, positions, parens, state, onStep);
    return;
  }
  if (lineStart < windowFrom) {
    try {
      tallyMarkersIn(data, lineStart, windowFrom, lastCr, state);
    } catch (const text::RunError&) {
      uncountMarkers(data, windowFrom, windowTo, markers);
      throw;
    }
  }
  // Plain markers all: nothing here raises.
  tallyMarkersAt(data, markers->tails.data(), markers->tailCount, windowFrom, lastCr, state);
  uncountMarkers(data, lastCr + 1, windowTo, markers);
  state->processedLines += lines;
}

}  // namespace analysis
