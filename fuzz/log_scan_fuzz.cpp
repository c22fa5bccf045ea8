// The reads of the download log over arbitrary logs, compared with a plain literal scan that reads
// the log with the byte-by-byte model and looks for the marker at every position of every line.
// Any difference in lineCount, thresholds, steps, counts or the error raised is a failure. Each
// input is read one way: by the two passes of a run that draws or the one read of a run that
// draws nothing, on one thread or in byte ranges.
//
// Input: two bytes, the word W; areaCount is W % 1400 (past 999, number texts of 3 digits run on
// over the digits after them) and W / 1400 % 8 picks the way of reading (kWays). Then the log.
// One read per input, of a small log, keeps the target at thousands of runs a second; the reader
// at its block boundaries is line_reader_fuzz's, the scan across blocks the unit tests'.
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
  // A number text of digits alone, or of three bytes, has one right error: no type mark after
  // a run of digits, no overflow of the radix form in three bytes.
  FUZZ_CHECK(!parsed.errorOpen && parsed.otherError < 0, "a number text's error left open");
  // Past some 308 digits the value is infinite, left open, and the error is 6: the value is
  // never used.
  if (parsed.error != 0) {
    *error = parsed.error;
    return 0;
  }
  FUZZ_CHECK(!parsed.valueOpen, "a number text's value left open");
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

// The ways an input is read, by W / 1400 % 8: the passes on one thread (the run that draws on
// a log too small to split) twice as often as the rest; the one read whole; each of the two in
// byte ranges read in turn on this thread; and one in 8 on 1 or 2 worker threads, the one read
// or the passes by the input's size. Ranges run from 1 byte on (at most some 4 of them), so that
// range ends fall anywhere.
enum class Way { passes, oneRead, oneReadInRanges, passesInRanges, onWorkers };
constexpr Way kWays[8] = {Way::passes,          Way::passes,          Way::oneRead,
                          Way::oneReadInRanges, Way::oneReadInRanges, Way::passesInRanges,
                          Way::passesInRanges,  Way::onWorkers};

// What a read left: the state, the error it raised and the steps it took.
struct Read {
  analysis::RunState state;
  int error = 0;
  int64_t errorLine = 0;
  std::vector<int64_t> steps;
};

// The two passes of a run that draws, or the one read of a run that draws nothing, in `plan`.
void readLog(Read* read, bool passes, const analysis::RangePlan& plan) {
  analysis::RunState* state = &read->state;
  try {
    if (passes) {
      analysis::countLogLines(state, plan);
      analysis::computeThresholds(state);
      state->progressStep = 1;
      analysis::scanLog(
          state, [read](int64_t step) { read->steps.push_back(step); }, plan);
    } else {
      analysis::countAndScanLog(state, plan);
    }
  } catch (const text::RunError& raised) {
    read->error = raised.number;
    read->errorLine = raised.line;
  }
}

// The read against the literal scan: the same error and line; the lines counted so far (every
// line before the first one the reader fails on, less the first two); for the passes the
// thresholds and the same steps in the same order; after no error the same counts and the log
// closed.
void checkRead(const char* how, const Read& read, bool passes, const ModelScan& expected) {
  const analysis::RunState& state = read.state;
  FUZZ_CHECK(read.error == expected.error && read.errorLine == expected.errorLine,
             "%s raised %d at line %lld, the literal scan %d at %lld", how, read.error,
             static_cast<long long>(read.errorLine), expected.error,
             static_cast<long long>(expected.errorLine));
  FUZZ_CHECK(state.lineCount == expected.lineCount, "%s counted %lld lines, the literal scan %lld",
             how, static_cast<long long>(state.lineCount),
             static_cast<long long>(expected.lineCount));
  if (passes) {
    if (expected.counted) {
      for (int i = 1; i <= 50; ++i) {
        FUZZ_CHECK(state.thresholds[i] == expected.thresholds[i], "%s: threshold %d differs", how,
                   i);
      }
      FUZZ_CHECK(state.progressStep == 1 + static_cast<int64_t>(read.steps.size()),
                 "%s: progressStep %lld after %zu steps", how,
                 static_cast<long long>(state.progressStep), read.steps.size());
    }
    FUZZ_CHECK(read.steps == expected.steps, "%s took %zu steps, the literal scan %zu", how,
               read.steps.size(), expected.steps.size());
  }
  if (read.error != 0) return;  // the trap closes what an error leaves open
  FUZZ_CHECK(state.channels.channels[1] == nullptr, "%s leaves the log open", how);
  FUZZ_CHECK(state.processedLines == expected.processedLines &&
                 state.totalDownloads == expected.totalDownloads,
             "%s scanned %lld lines and %lld markers, the literal scan %lld and %lld", how,
             static_cast<long long>(state.processedLines),
             static_cast<long long>(state.totalDownloads),
             static_cast<long long>(expected.processedLines),
             static_cast<long long>(expected.totalDownloads));
  FUZZ_CHECK(state.areas.rows.size() == expected.downloads.size(), "%s changed the table's size",
             how);
  for (size_t row = 0; row < expected.downloads.size(); ++row) {
    FUZZ_CHECK(state.areas.rows[row].downloads == expected.downloads[row],
               "%s: row %zu, %lld downloads, the literal scan %lld", how, row,
               static_cast<long long>(state.areas.rows[row].downloads),
               static_cast<long long>(expected.downloads[row]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Tape tape(data, size);
  const uint16_t word = tape.word();
  const int64_t areaCount = word % 1400;
  const Way way = kWays[word / 1400 % 8];
  const std::string log(tape.rest());

  Read read;
  analysis::RunState& state = read.state;
  state.config.logPath = fuzz::writeScratchFile("download.log", log);
  state.areas.areaCount = areaCount;
  if (state.areas.rows.size() < static_cast<size_t>(areaCount + 2)) {
    state.areas.rows.resize(static_cast<size_t>(areaCount + 2));
  }
  const ModelScan expected = modelScan(log, state.areas.rows.size(), areaCount);

  const analysis::RangePlan ranges{
      .rangeBytes = static_cast<int64_t>(1 + size % 61 + log.size() / 4), .workers = 0};
  switch (way) {
    case Way::passes:
      readLog(&read, true, analysis::RangePlan{});
      checkRead("the passes", read, true, expected);
      break;
    case Way::oneRead:
      readLog(&read, false, analysis::RangePlan{});
      checkRead("the one read", read, false, expected);
      break;
    case Way::oneReadInRanges:
      readLog(&read, false, ranges);
      checkRead("the one read in ranges", read, false, expected);
      break;
    case Way::passesInRanges:
      readLog(&read, true, ranges);
      checkRead("the passes in ranges", read, true, expected);
      break;
    case Way::onWorkers: {
      const bool passes = size % 2 != 0;
      readLog(&read, passes,
              {.rangeBytes = ranges.rangeBytes, .workers = 1 + static_cast<int>(size / 2 % 2)});
      checkRead(passes ? "the passes on workers" : "the one read on workers", read, passes,
                expected);
      break;
    }
  }
  return 0;
}
