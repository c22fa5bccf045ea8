// Helpers shared by the log analysis tests: logs written to a temporary folder, and one run of
// the two passes with everything they report recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/run_state.h"
#include "support/test_support.h"

namespace analysis {

using support::TempFolder;

// The descriptors the process has open: a read that closes what it opened leaves as many.
inline size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    count += 1;
  }
  return count;
}

// One progress step as the listener saw it, with the counters at that moment.
struct StepSeen {
  int64_t step = 0;
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  bool operator==(const StepSeen&) const = default;
};

// Everything a run of the passes leaves behind; `error` is -1 when none was raised.
struct PassOutcome {
  int error = -1;
  int64_t errorLine = 0;  // the log line the error names, 0 for none
  int64_t lineCount = 0;
  std::vector<int64_t> thresholds;
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  int64_t progressStep = 0;
  std::vector<int64_t> downloads;
  std::vector<StepSeen> steps;
  bool operator==(const PassOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PassOutcome& o) {
  out << "{error " << o.error << " at line " << o.errorLine << ", lineCount " << o.lineCount
      << ", processedLines " << o.processedLines << ", totalDownloads " << o.totalDownloads
      << ", progressStep " << o.progressStep << ", steps " << o.steps.size()
      << ", downloads of nonzero rows:";
  for (size_t row = 0; row < o.downloads.size(); ++row) {
    if (o.downloads[row] != 0) out << " " << row << "=" << o.downloads[row];
  }
  return out << "}";
}

// The three log phases as the driver calls them; each receives the state and a listener.
struct LogPhases {
  std::function<void(analysis::RunState*)> countLines;
  std::function<void(analysis::RunState*)> computeThresholds;
  std::function<void(analysis::RunState*, const std::function<void(int64_t)>&)> scan;
};

// Runs the phases over the log at `path` with a table of `rows` rows for `areaCount` areas and
// records the outcome.
inline PassOutcome runPhases(const LogPhases& phases, const std::string& path,
                             size_t rows = analysis::AreaTable::kMinimumRows,
                             int64_t areaCount = 0) {
  analysis::RunState state;
  state.config.logPath = path;
  state.areas.rows.resize(rows);
  state.areas.areaCount = areaCount;
  PassOutcome outcome;
  const text::RunError error = support::errorOf([&] {
    phases.countLines(&state);
    phases.computeThresholds(&state);
    state.progressStep = 1;
    phases.scan(&state, [&](int64_t step) {
      outcome.steps.push_back({step, state.processedLines, state.totalDownloads});
    });
  });
  outcome.error = error.number;
  outcome.errorLine = error.line;
  outcome.lineCount = state.lineCount;
  outcome.thresholds.assign(state.thresholds.begin(), state.thresholds.end());
  outcome.processedLines = state.processedLines;
  outcome.totalDownloads = state.totalDownloads;
  outcome.progressStep = state.progressStep;
  for (const analysis::AreaEntry& row : state.areas.rows)
    outcome.downloads.push_back(row.downloads);
  return outcome;
}

}  // namespace analysis
