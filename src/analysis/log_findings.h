// What --check tells of the download log besides its errors: the bytes that a run reads past or
// reads in a way the operator may not expect, and the markers that count for no configured area.
// A pass of its own over the log's bytes, beside the run's passes (analysis/log_read.h), which
// leave the tallies it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/run_state.h"

namespace analysis {

// The bytes of the log as a run reads them: up to its first byte 26, lines ended by a CR (which
// takes one LF after it along), a lone LF kept in its line, NULs dropped. Lines counted from 1.
struct LogBytes {
  // A byte 26 before the file's last byte ends the data there: its line and the bytes after it,
  // which no run reads. endOfDataLine 0 when there is none.
  int64_t endOfDataLine = 0;
  int64_t bytesNotRead = 0;
  // Line feeds that end no line (no line-ending CR right before them).
  int64_t loneLineFeeds = 0;
  int64_t firstLoneLineFeedLine = 0;
  // NUL bytes, which vanish from their lines.
  int64_t nulBytes = 0;
  int64_t firstNulLine = 0;
};

// Reads the log at state->config.logPath on channel 1 (opened and closed here) in large blocks,
// in byte ranges side by side by `plan` (by default as the run's passes plan them for the log's
// size), each range after the first starting after a CR that ends its line. Raises what the open
// or a read raises.
LogBytes findLogBytes(analysis::RunState* state, std::optional<RangePlan> plan = std::nullopt);

// The markers for area numbers that no configured area has, out of the tallies a scan left.
struct UnconfiguredMarkers {
  int64_t markers = 0;  // totalDownloads less the configured areas' downloads
  // The numbers of the rows outside 1 to areaCount that collected markers, in order (0 and the
  // rows above areaCount).
  std::vector<int64_t> numbers;
  // Markers whose number has no row at all (below 0, or past the table), counted in
  // totalDownloads alone.
  int64_t withoutRow = 0;
};
UnconfiguredMarkers findUnconfiguredMarkers(const analysis::RunState& state);

}  // namespace analysis
