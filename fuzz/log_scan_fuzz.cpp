// The two log passes over arbitrary logs, compared with a plain literal scan that reads the log
// with the byte-by-byte model and looks for the marker at every position of every line. Any
// difference in lineCount, thresholds, steps, counts or the error raised is a failure. The one
// read of a run that draws nothing is checked the same way, on one thread and in byte ranges.
//
// Input: two bytes giving areaCount (0 to 1399: past 999, number texts of 3 digits run on over
// the digits after them), then the log. Small inputs keep the target at thousands of runs a
// second; the reader at its block boundaries is line_reader_fuzz's, the scan across blocks the
// unit tests'.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/log_read.h"
#include "analysis/run_state.h"
#include "fuzz_support.h"
#include "reference_number.h"
#include "reference_reader.h"
#include "text/run_error.h"

namespace {

struct ModelScan {
  int error = 0;
  int64_t errorLine = 0;  // the line an error of a line names: 5, 6 and 13
  bool counted = false;   // the line-count pass ended without an error
  int64_t lineCount = 0;
  int64_t thresholds[51] = {};
  std::vector<int64_t> steps;
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  std::vector<int64_t> downloads;
};

bool isMarker(std::string_view window) {
  static constexpr char kMarker[] = "(AREA ";
  if (window.size() != 6) return false;
  for (size_t k = 0; k < 6; ++k) {
    char c = window[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kMarker[k]) return false;
  }
  return true;
}

// The area number after a marker, or the error its number text raises.
int64_t areaNumber(std::string_view numberText, int* error) {
  const fuzz::ModelNumber parsed = fuzz::modelParseNumber(numberText);
  FUZZ_CHECK(!parsed.valueOpen && !parsed.errorOpen, "a three-byte number text left open");
  if (parsed.error != 0) {
    *error = parsed.error;
    return 0;
  }
  const double rounded = std::nearbyint(parsed.value);  // ties to even
  if (rounded < -32768 || rounded > 32767) {
    *error = 6;
    return 0;
  }
  return static_cast<int64_t>(rounded);
}

// The number text after the marker that ends at `start`: 3 bytes, and on a board of more than
// 999 areas the digits right after 3 digits.
std::string_view numberText(std::string_view line, size_t start, int64_t areaCount) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view text = line.substr(std::min(start, line.size()), 3);
  if (areaCount <= 999 || text.size() < 3 || !digit(text[0]) || !digit(text[1]) ||
      !digit(text[2])) {
    return text;
  }
  size_t end = start + 3;
  while (end < line.size() && digit(line[end])) ++end;
  return line.substr(start, end - start);
}

ModelScan modelScan(std::string_view log, size_t rows, int64_t areaCount) {
  ModelScan model;
  model.downloads.assign(rows, 0);
  fuzz::ReferenceReader counting(log);
  int64_t linesRead = 0;
  // The line being read when the error came; 62 (nothing left to read) names none.
  const auto failedAt = [&model](int64_t line) {
    if (model.error != 62) model.errorLine = line;
    return model;
  };
  for (int k = 0; k < 2; ++k) {
    if ((model.error = counting.readLine().error) != 0) return failedAt(linesRead + 1);
    linesRead += 1;
  }
  do {
    if ((model.error = counting.readLine().error) != 0) return failedAt(linesRead + 1);
    linesRead += 1;
    model.lineCount += 1;
  } while (!counting.atEnd());
  for (int i = 1; i <= 50; ++i) model.thresholds[i] = model.lineCount * i / 50;
  model.counted = true;

  fuzz::ReferenceReader scanning(log);
  int64_t progressStep = 1;
  if (scanning.atEnd()) return model;
  for (;;) {
    const fuzz::ModelLine read = scanning.readLine();
    if ((model.error = read.error) != 0) return failedAt(model.processedLines + 1);
    const std::string_view line = std::string_view(read.text).substr(
        std::min(read.text.find_first_not_of(' '), read.text.size()));
    for (size_t j = 0; j + 1 < line.size(); ++j) {
      if (!isMarker(line.substr(j, 6))) continue;
      model.totalDownloads += 1;
      const int64_t area = areaNumber(numberText(line, j + 6, areaCount), &model.error);
      if (model.error != 0) return failedAt(model.processedLines + 1);
      if (area >= 0 && static_cast<size_t>(area) < rows) model.downloads[area] += 1;
    }
    model.processedLines += 1;
    if (progressStep <= 50 && model.processedLines == model.thresholds[progressStep]) {
      model.steps.push_back(progressStep++);
    }
    if (scanning.atEnd()) return model;  // every line is scanned, the last one included
  }
}

// The one read of a run that draws nothing against the model and the two passes' lineCount.
// With ranges in `plan`, in byte ranges read side by side.
void checkOneRead(const analysis::RunState& state, int64_t areaCount, const ModelScan& expected,
                  const analysis::RangePlan& plan) {
  analysis::RunState once;
  once.config.logPath = state.config.logPath;
  once.areas.areaCount = areaCount;
  once.areas.rows.resize(state.areas.rows.size());
  int onceError = 0;
  int64_t onceLine = 0;
  try {
    analysis::countAndScanLog(&once, plan);
  } catch (const text::RunError& raised) {
    onceError = raised.number;
    onceLine = raised.line;
  }
  FUZZ_CHECK(onceError == expected.error && onceLine == expected.errorLine,
             "the one read raised %d at line %lld, the literal scan %d at %lld", onceError,
             static_cast<long long>(onceLine), expected.error,
             static_cast<long long>(expected.errorLine));
  FUZZ_CHECK(once.lineCount == state.lineCount, "the one read counted %lld lines, the passes %lld",
             static_cast<long long>(once.lineCount), static_cast<long long>(state.lineCount));
  if (onceError != 0) return;
  FUZZ_CHECK(once.processedLines == expected.processedLines &&
                 once.totalDownloads == expected.totalDownloads,
             "the one read scanned %lld lines and %lld markers",
             static_cast<long long>(once.processedLines),
             static_cast<long long>(once.totalDownloads));
  for (size_t row = 0; row < expected.downloads.size(); ++row) {
    FUZZ_CHECK(once.areas.rows[row].downloads == expected.downloads[row],
               "the one read: row %zu, %lld downloads", row,
               static_cast<long long>(once.areas.rows[row].downloads));
  }
  FUZZ_CHECK(once.channels.channels[1] == nullptr, "the one read leaves the log open");
}

// The two passes of a run that draws, each in the byte ranges of `plan`, against the model: the
// same error and line, the same count, and the same steps taken in the same order.
void checkDrawnInRanges(const std::string& logPath, size_t rows, int64_t areaCount,
                        const ModelScan& expected, const analysis::RangePlan& plan) {
  analysis::RunState drawn;
  drawn.config.logPath = logPath;
  drawn.areas.areaCount = areaCount;
  drawn.areas.rows.resize(rows);
  std::vector<int64_t> steps;
  int error = 0;
  int64_t errorLine = 0;
  try {
    analysis::countLogLines(&drawn, plan);
    analysis::computeThresholds(&drawn);
    drawn.progressStep = 1;
    analysis::scanLog(
        &drawn, [&steps](int64_t step) { steps.push_back(step); }, plan);
  } catch (const text::RunError& raised) {
    error = raised.number;
    errorLine = raised.line;
  }
  FUZZ_CHECK(error == expected.error && errorLine == expected.errorLine,
             "the passes in ranges raised %d at line %lld, the literal scan %d at %lld", error,
             static_cast<long long>(errorLine), expected.error,
             static_cast<long long>(expected.errorLine));
  FUZZ_CHECK(!expected.counted || drawn.lineCount == expected.lineCount,
             "the passes in ranges counted %lld lines", static_cast<long long>(drawn.lineCount));
  FUZZ_CHECK(steps == expected.steps, "the passes in ranges took %zu steps, the literal scan %zu",
             steps.size(), expected.steps.size());
  if (error != 0) return;
  FUZZ_CHECK(drawn.processedLines == expected.processedLines &&
                 drawn.totalDownloads == expected.totalDownloads,
             "the passes in ranges scanned %lld lines and %lld markers",
             static_cast<long long>(drawn.processedLines),
             static_cast<long long>(drawn.totalDownloads));
  for (size_t row = 0; row < expected.downloads.size(); ++row) {
    FUZZ_CHECK(drawn.areas.rows[row].downloads == expected.downloads[row],
               "the passes in ranges: row %zu, %lld downloads", row,
               static_cast<long long>(drawn.areas.rows[row].downloads));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Tape tape(data, size);
  const int64_t areaCount = tape.word() % 1400;
  const std::string log(tape.rest());

  analysis::RunState state;
  state.config.logPath = fuzz::writeScratchFile("download.log", log);
  state.areas.areaCount = areaCount;
  if (state.areas.rows.size() < static_cast<size_t>(areaCount + 2)) {
    state.areas.rows.resize(static_cast<size_t>(areaCount + 2));
  }
  const ModelScan expected = modelScan(log, state.areas.rows.size(), areaCount);

  std::vector<int64_t> steps;
  int error = 0;
  int64_t errorLine = 0;
  try {
    const analysis::RangePlan oneThread;
    analysis::countLogLines(&state, oneThread);
    analysis::computeThresholds(&state);
    state.progressStep = 1;
    analysis::scanLog(
        &state, [&steps](int64_t step) { steps.push_back(step); }, oneThread);
  } catch (const text::RunError& raised) {
    error = raised.number;
    errorLine = raised.line;
  }
  FUZZ_CHECK(error == expected.error, "the passes raised %d, the literal scan %d", error,
             expected.error);
  FUZZ_CHECK(errorLine == expected.errorLine, "error %d named line %lld, the literal scan %lld",
             error, static_cast<long long>(errorLine), static_cast<long long>(expected.errorLine));
  if (expected.counted) {
    FUZZ_CHECK(state.lineCount == expected.lineCount, "lineCount %lld, the literal scan %lld",
               static_cast<long long>(state.lineCount), static_cast<long long>(expected.lineCount));
    for (int i = 1; i <= 50; ++i) {
      FUZZ_CHECK(state.thresholds[i] == expected.thresholds[i], "threshold %d differs", i);
    }
  }
  FUZZ_CHECK(steps == expected.steps, "%zu steps taken, the literal scan took %zu", steps.size(),
             expected.steps.size());
  FUZZ_CHECK(state.progressStep == 1 + static_cast<int64_t>(steps.size()) || !expected.counted,
             "progressStep %lld after %zu steps", static_cast<long long>(state.progressStep),
             steps.size());
  checkOneRead(state, areaCount, expected, analysis::RangePlan{});
  // Ranges from 1 byte on (at most some 8 of them) on 1 or 2 workers: range ends fall anywhere.
  // Each input reads them one way, as the run that draws nothing or as the one that draws, so
  // that an input costs a few passes only.
  const auto rangeBytes = static_cast<int64_t>(1 + size % 61 + log.size() / 8);
  const analysis::RangePlan ranges{.rangeBytes = rangeBytes,
                                   .workers = 1 + static_cast<int>(size / 2 % 2)};
  if (size % 2 == 0) {
    checkOneRead(state, areaCount, expected, ranges);
  } else {
    checkDrawnInRanges(state.config.logPath, state.areas.rows.size(), areaCount, expected, ranges);
  }
  if (error != 0) return 0;
  FUZZ_CHECK(state.processedLines == expected.processedLines, "processedLines %lld, expected %lld",
             static_cast<long long>(state.processedLines),
             static_cast<long long>(expected.processedLines));
  FUZZ_CHECK(state.totalDownloads == expected.totalDownloads, "totalDownloads %lld, expected %lld",
             static_cast<long long>(state.totalDownloads),
             static_cast<long long>(expected.totalDownloads));
  FUZZ_CHECK(state.areas.rows.size() == expected.downloads.size(), "the table changed size");
  for (size_t row = 0; row < expected.downloads.size(); ++row) {
    FUZZ_CHECK(state.areas.rows[row].downloads == expected.downloads[row],
               "row %zu: %lld downloads, expected %lld", row,
               static_cast<long long>(state.areas.rows[row].downloads),
               static_cast<long long>(expected.downloads[row]));
  }
  FUZZ_CHECK(state.channels.channels[1] == nullptr, "the log stays open");

  return 0;
}
