// What the scan does with the lines the pass loop (analysis/log_pass.h) hands it: every marker
// counted where it stands in the buffer, and each progress step taken right after the line that
// reaches its threshold. Each function that counts markers returns false when a number text ended
// the scan (ScanState::numberError), the lines before the marker's line counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/log_plan.h"
#include "analysis/window_look.h"

namespace analysis {

// Ends one scanned line: counts it, and takes the next progress step when the count reaches its
// threshold (one step at most per line).
void finishLine(ScanState* state, const StepListener& onStep);

// The clean lines at the start of a segment (findCleanLines with the "(" masks).
bool scanSegmentLines(const char* data, const CleanLines& clean, const ChunkMasks& masks,
                      ScanState* state, const StepListener& onStep);

// The lines of a clean window of `data` as takeCleanWindows hands them over: from lineStart (at
// or before windowFrom) to the CR at lastCr, `lines` of them, the window being
// [windowFrom, windowTo).
struct WindowLines {
  const char* data;
  size_t lineStart;
  size_t windowFrom;
  size_t windowTo;
  size_t lastCr;
  int64_t lines;
};

// Scans the lines of `window`. The "(" bytes from windowFrom on are `parens` positions in
// increasing order; those before windowFrom, in the start of the first line, are found here.
bool scanWindowLines(const WindowLines& window, const size_t* positions, size_t parens,
                     ScanState* state, const StepListener& onStep);

// Scans the lines of `window` as the look (windowScan) left them. The markers the look counted
// past lastCr are taken back here (the next stretch counts them); when a progress step falls in
// the window or a marker before lastCr needs the exact reading, all of the window's are taken
// back and its lines scanned as scanWindowLines does, with `positions` (room for the window's
// bytes and 64 more) for its "(" bytes.
bool scanLookedWindowLines(const WindowLines& window, WindowMarkers* markers, size_t* positions,
                           ScanState* state, const StepListener& onStep);

}  // namespace analysis
