// What a read of the log finds, range by range, and the one merge of the ranges in log order. A
// read on one thread is a single range.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "analysis/log_plan.h"
#include "text/run_error.h"

namespace analysis {

// What one range of the log holds, its lines counted from 1 at its start.
struct LogTally {
  int64_t lines = 0;           // lines read, up to the line that could not be read
  int64_t processedLines = 0;  // lines scanned, up to the line whose number text ended the scan
  int64_t totalDownloads = 0;
  std::vector<int64_t> downloads;  // by row
  // A line that could not be read, a failed read or a stop: it ended the range.
  std::optional<text::RunError> lineError;
  // The first number text that could not be read (6, 13): it ended the scan, and a read that
  // counts went on counting the lines.
  std::optional<text::RunError> numberError;
  bool endedAtEndOfData = false;  // at a byte 26: the data ends here for every range after it
  std::exception_ptr failure;     // anything else that ended the range
};

// The ranges added up in log order, as the read on one thread finds them: for the work of a read
// (log_plan.h), the lines to add to lineCount, the scanned lines, markers and rows to add to the
// table, the first error by the order below, and where the steps of a scan end.
struct LogResult {
  int64_t lineCount = 0;  // lines after the first two
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  std::vector<int64_t> downloads;
  int64_t linesReached = 0;  // the lines the scan went through in log order
  // A read that counts found fewer than 3 lines (62), which comes before a number text's error;
  // the log read says why in words of the log itself.
  bool fewerThanThreeLines = false;
  std::optional<text::RunError> error;
  std::exception_ptr failure;
};

// Merges the ranges of a read of `work` over the log. A line that could not be read comes first
// wherever it is; in a read that counts, then fewer than three lines (fewerThanThreeLines), then
// the first number text; in a scan alone, the first error in log order whatever it is. Each error
// names its line in the whole log. The tallies are those of the lines scanned before the error.
LogResult mergeTallies(const std::vector<LogTally>& ranges, LogWork work);

}  // namespace analysis
