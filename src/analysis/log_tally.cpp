#include "analysis/log_tally.h"

#include <algorithm>
#include <cstddef>

namespace analysis {
namespace {

// The error of a range with the line it names in the whole log.
text::RunError inTheLog(text::RunError error, int64_t linesBefore) {
  if (error.line != 0) error.line += linesBefore;
  return error;
}

// Adds the tallies of ranges [0, end) to `result`, the last one scanned up to `lastScanned`
// lines; `linesBefore` the lines of the ranges before it.
void addTallies(const std::vector<LogTally>& ranges, size_t end, int64_t linesBefore,
                int64_t lastScanned, LogResult* result) {
  result->processedLines = linesBefore + lastScanned;
  for (size_t k = 0; k < end; ++k) {
    const LogTally& range = ranges[k];
    result->totalDownloads += range.totalDownloads;
    if (result->downloads.size() < range.downloads.size()) {
      result->downloads.resize(range.downloads.size());
    }
    for (size_t row = 0; row < range.downloads.size(); ++row) {
      result->downloads[row] += range.downloads[row];
    }
  }
}

}  // namespace

LogResult mergeTallies(const std::vector<LogTally>& ranges, LogWork work) {
  const bool counts = work != LogWork::scan;
  LogResult result;
  int64_t lines = 0;  // of the ranges before the one looked at
  // The first range whose number text ended its scan, in a read that counts on.
  size_t held = ranges.size();
  int64_t linesBeforeHeld = 0;
  size_t end = ranges.size();
  for (size_t k = 0; k < ranges.size(); ++k) {
    const LogTally& range = ranges[k];
    if (range.failure) {
      result.failure = range.failure;
      return result;
    }
    if (!counts && range.numberError) {
      result.error = inTheLog(*range.numberError, lines);
      result.linesReached = lines + range.processedLines;
      addTallies(ranges, k + 1, lines, range.processedLines, &result);
      return result;
    }
    if (range.lineError) {
      if (counts) result.lineCount = std::max<int64_t>(0, lines + range.lines - 2);
      result.error = inTheLog(*range.lineError, lines);
      result.linesReached = lines + range.lines;
      if (held < ranges.size()) {
        addTallies(ranges, held + 1, linesBeforeHeld, ranges[held].processedLines, &result);
      } else {
        addTallies(ranges, k + 1, lines, range.processedLines, &result);
      }
      return result;
    }
    if (range.numberError && held == ranges.size()) {
      held = k;
      linesBeforeHeld = lines;
    }
    lines += range.lines;
    if (range.endedAtEndOfData) {
      end = k + 1;
      break;
    }
  }
  if (counts) {
    result.lineCount = std::max<int64_t>(0, lines - 2);
    result.fewerThanThreeLines = lines < 3;
  }
  result.linesReached = lines;
  if (held < ranges.size()) {
    if (!result.fewerThanThreeLines) {
      result.error = inTheLog(*ranges[held].numberError, linesBeforeHeld);
    }
    addTallies(ranges, held + 1, linesBeforeHeld, ranges[held].processedLines, &result);
    return result;
  }
  addTallies(ranges, end, lines, 0, &result);
  return result;
}

}  // namespace analysis
