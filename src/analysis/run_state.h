// The records of one run: its configuration, the area table and the counters of the log passes.
// The files the run has open, locks and protects are the driver's (run/), not these records'.
// They sit at the foot of the analysis layer, where the passes, the report and the driver meet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "text/text_ops.h"

namespace analysis {

// The one channel a run opens its files on, one file at a time: qxvorn.cfg and each bulletin (also
// the bulletin that --show reads).
inline constexpr int kFileChannel = 1;

// The three paths of the configuration file, each trimmed of blanks.
struct RunConfig {
  text::Text logPath;
  text::Text areaReportPath;
  text::Text rankedReportPath;
  // Where the paths were read, for the error of an empty one to name: the file, and the log's
  // line in it (0 when they were not read from a file).
  std::string pathsFile;
  int64_t logPathLine = 0;
};

struct AreaEntry {
  text::Text name;        // 0 to 24 bytes, never trimmed
  int64_t downloads = 0;  // markers that named this row's area number
  int64_t share = 0;      // whole percent of totalDownloads
};

// Rows 0 to at least 500. Row k is area k until the ranking reorders rows 1 to areaCount;
// row 0 and the rows above areaCount have empty names and only collect counts.
struct AreaTable {
  static constexpr int64_t kMinimumRows = 501;
  AreaTable() : rows(kMinimumRows) {}
  std::vector<AreaEntry> rows;
  int64_t areaCount = 0;
};

// Everything one run knows; created once, handed to each phase explicitly.
struct RunState {
  RunConfig config;
  AreaTable areas;
  int64_t lineCount = 0;                 // log lines after the first two
  std::array<int64_t, 51> thresholds{};  // entries 1 to 50
  int64_t progressStep = 0;              // next progress step, 1 to 51
  int64_t processedLines = 0;            // log lines scanned so far
  int64_t totalDownloads = 0;            // area markers found in the log
  // The folder the run works in as named from where the command was typed (the -C folders
  // joined); empty for that folder itself. Messages name relative paths from there.
  std::string folderAsTyped;
};

}  // namespace analysis
