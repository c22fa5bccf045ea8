// The fast passes against a plain reading of the log, line by line and position by position, over
// many random logs: every count, every step and every error must agree.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/log_read.h"
#include "files/channels.h"
#include "support/scan_test_support.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace analysis {
namespace {

constexpr int kChannel = 1;

// ---- The passes as their steps read, one line text at a time ----

// An error of the line being read (a line too long, a number text) names that line.
void raiseAtLine(text::RunError error, int64_t line) {
  if (error.number == 5 || error.number == 6 || error.number == 13) error.line = line;
  throw error;
}

void literalCountLogLines(analysis::RunState* state) {
  files::ChannelTable channels;
  files::openForReading(&channels, state->config.logPath, kChannel);
  int64_t linesRead = 0;
  try {
    files::readLine(&channels, kChannel);
    linesRead += 1;
    files::readLine(&channels, kChannel);
    linesRead += 1;
    do {
      files::readLine(&channels, kChannel);
      linesRead += 1;
      state->lineCount += 1;
    } while (files::atEndOfFile(&channels, kChannel) == 0);
  } catch (const text::RunError& error) {
    raiseAtLine(error, linesRead + 1);
  }
  files::closeAllChannels(&channels);
}

void literalComputeThresholds(analysis::RunState* state) {
  for (int64_t i = 1; i <= 50; ++i) {
    const text::Real quotient = static_cast<text::Real>(state->lineCount * i) / 50;
    state->thresholds[i] = text::roundToInt32(std::floor(quotient));
  }
}

// At most `count` bytes of `line` from byte `start` on (counted from 1); none past its end.
text::Text piece(const text::Text& line, int64_t start, int64_t count) {
  const auto from = static_cast<size_t>(start - 1);
  return from < line.size() ? line.substr(from, static_cast<size_t>(count)) : text::Text();
}

void literalScanLines(files::ChannelTable* channels, analysis::RunState* state,
                      const std::function<void(int64_t)>& onStep) {
  if (files::atEndOfFile(channels, kChannel) != 0) return;
  do {
    const text::Text line = text::trimLeading(files::readLine(channels, kChannel));
    const int64_t last = text::textLength(line) - 1;
    for (int64_t j = 1; j <= last; ++j) {
      const text::Text window = text::upperCase(piece(line, j, 6));
      if (!text::textEquals(window, "(AREA ")) continue;
      state->totalDownloads += 1;
      text::Text number = piece(line, j + 6, 3);
      // On a board of more than 999 areas, three digits take the digits after them along.
      if (state->areas.areaCount > 999 && number.size() == 3 &&
          number.find_first_not_of("0123456789") == text::Text::npos) {
        for (int64_t k = j + 9; k <= text::textLength(line) &&
                                std::isdigit(static_cast<unsigned char>(line[k - 1])) != 0;
             ++k) {
          number += line[k - 1];
        }
      }
      // Past 32767 areas such a run of digits is its number as it stands.
      const bool plainDigits = state->areas.areaCount > 32767 && number.size() > 3;
      const int64_t area = !plainDigits         ? text::roundToInt16(text::parseNumber(number))
                           : number.size() > 18 ? -1
                                                : std::stoll(number);
      if (area >= 0 && area < std::ssize(state->areas.rows)) state->areas.rows[area].downloads += 1;
    }
    state->processedLines += 1;
    if (state->progressStep <= 50 &&
        text::compareInt32(state->processedLines, state->thresholds[state->progressStep]) == 0) {
      onStep(state->progressStep);
      state->progressStep += 1;
    }
  } while (files::atEndOfFile(channels, kChannel) == 0);
}

void literalScanLog(analysis::RunState* state, const std::function<void(int64_t)>& onStep) {
  files::ChannelTable channels;
  files::openForReading(&channels, state->config.logPath, kChannel);
  try {
    literalScanLines(&channels, state, onStep);
  } catch (const text::RunError& error) {
    raiseAtLine(error, state->processedLines + 1);
  }
  files::closeChannel(&channels, kChannel);
}

const LogPhases kLiteral{literalCountLogLines, literalComputeThresholds, literalScanLog};
// The two passes on one thread.
const LogPhases kFast{[](analysis::RunState* state) { countLogLines(state, RangePlan{}); },
                      computeThresholds,
                      [](analysis::RunState* state, const std::function<void(int64_t)>& onStep) {
                        scanLog(state, onStep, RangePlan{});
                      }};
// The one read of a run that draws nothing: the count and the scan together, no step.
const LogPhases kOneRead{[](analysis::RunState* state) { countAndScanLog(state, RangePlan{}); },
                         computeThresholds,
                         [](analysis::RunState*, const std::function<void(int64_t)>&) {}};
// The same in byte ranges read side by side, the ranges a few bytes to a few KiB, so that every
// boundary case meets a range end: a CR and its LF, LF CR, NULs, bytes 26, long lines, errors.
LogPhases inRanges(int64_t rangeBytes, int workers) {
  return {[rangeBytes, workers](analysis::RunState* state) {
            countAndScanLog(state, RangePlan{.rangeBytes = rangeBytes, .workers = workers});
          },
          computeThresholds, [](analysis::RunState*, const std::function<void(int64_t)>&) {}};
}

// The two passes of a run that draws, each in ranges as the one read; the steps taken on this
// thread while the workers read.
LogPhases drawnInRanges(int64_t rangeBytes, int workers) {
  const RangePlan plan{.rangeBytes = rangeBytes, .workers = workers};
  return {[plan](analysis::RunState* state) { countLogLines(state, plan); }, computeThresholds,
          [plan](analysis::RunState* state, const std::function<void(int64_t)>& onStep) {
            scanLog(state, onStep, plan);
          }};
}

// What the passes in ranges must leave as the passes on one thread do: everything, and each
// step in the same order, though not the lines and downloads seen at the moment it is taken,
// which depend on how far the workers have got. After an error only the error, its line, the
// count and the steps taken are seen.
PassOutcome withStepNumbersOnly(PassOutcome outcome) {
  for (StepSeen& step : outcome.steps) step = {.step = step.step};
  if (outcome.error != -1) {
    outcome.processedLines = 0;
    outcome.totalDownloads = 0;
    outcome.downloads.clear();
  }
  return outcome;
}

// What the one read must leave as the two passes do: all but the steps, and the thresholds and
// progressStep, which it does not reach when it raises the error the scan would raise. After an
// error, which ends the run with no bulletin, only the error and its line are seen: the one read
// has tallied lines that the two passes never scanned when the count fails.
PassOutcome withoutSteps(PassOutcome outcome) {
  outcome.steps.clear();
  outcome.thresholds.clear();
  outcome.progressStep = 0;
  if (outcome.error != -1) {
    outcome.processedLines = 0;
    outcome.totalDownloads = 0;
    outcome.downloads.clear();
  }
  return outcome;
}

// Runs the literal passes and both fast ways over the log at `path`; every outcome must agree.
PassOutcome expectPassesAgree(const std::string& path, const std::string& what,
                              size_t rows = analysis::AreaTable::kMinimumRows,
                              int64_t areaCount = 0) {
  const PassOutcome literal = runPhases(kLiteral, path, rows, areaCount);
  EXPECT_EQ(literal, runPhases(kFast, path, rows, areaCount)) << what;
  EXPECT_EQ(withoutSteps(literal), withoutSteps(runPhases(kOneRead, path, rows, areaCount)))
      << what << ", in one read";
  // Range sizes that change from log to log, from 1 byte on.
  static int round = 0;
  constexpr int64_t kRangeBytes[] = {1, 2, 3, 5, 17, 64, 300, 4096, 20'000};
  constexpr int kWorkers[] = {8, 3, 1, 2, 8};
  const int64_t rangeBytes = kRangeBytes[round % std::size(kRangeBytes)];
  const int workers = kWorkers[round % std::size(kWorkers)];
  round += 1;
  EXPECT_EQ(withoutSteps(literal),
            withoutSteps(runPhases(inRanges(rangeBytes, workers), path, rows, areaCount)))
      << what << ", in ranges of " << rangeBytes << " bytes on " << workers << " workers";
  EXPECT_EQ(
      withStepNumbersOnly(literal),
      withStepNumbersOnly(runPhases(drawnInRanges(rangeBytes, workers), path, rows, areaCount)))
      << what << ", drawn, in ranges of " << rangeBytes << " bytes on " << workers << " workers";
  return literal;
}

// ---- Random logs ----

// Pieces a log is put together from. Errors (6 and 13) come from the last ones only.
const std::vector<std::string> kPieces = {
    "(AREA ", "(area ", "(ArEa ", "(aReA ", "(AREA", "(AREA\t", "(AR", "EA ", "(", "(AREA 12)",
    "(AREA 7) ", "(area 3)", "1", "2", "5", "12)", "123", "1234)", "499", "500", "501", "999",
    " 12", "-1)", "+5)", "--5", "2.5", "3.5", "1e)", "E5)", "&H1", "&hF", "&17", "& 1", "5%)", "#",
    "!", "1,2", "-.5", ".", " ", "  ", "\t", "x", "abc", "file.zip ", "\r\n", "\r\n", "\r\n",
    "\r\n", "\r", "\n", "\n\r", "\r\r\n", "\r\n\r\n", std::string(1, '\0'), std::string(90, 'q'),
    std::string(200, 'w'),
    // Pieces that raise an error when they follow a marker.
    "1E5", "%)", ".5%", "1.&", "99999&"};
constexpr size_t kErrorPieces = 5;

// A log of about `size` bytes; `withErrors` lets the error pieces in, rarely.
std::string randomLog(std::mt19937_64* random, size_t size, bool withErrors, bool withEndOfData) {
  std::string log;
  std::uniform_int_distribution<size_t> ordinary(0, kPieces.size() - kErrorPieces - 1);
  std::uniform_int_distribution<size_t> failing(kPieces.size() - kErrorPieces, kPieces.size() - 1);
  std::uniform_int_distribution<int> percent(0, 999);
  while (log.size() < size) {
    const int roll = percent(*random);
    if (withErrors && roll < 2) {
      log += "(AREA " + kPieces[failing(*random)];
    } else if (withEndOfData && roll == 999) {
      log += '\x1a';
    } else if (roll < 300) {
      log += "(AREA " + std::to_string(percent(*random) % 40) + ")\r\n";  // a plain record
    } else {
      log += kPieces[ordinary(*random)];
    }
  }
  return log;
}

void expectSameOutcome(const TempFolder& folder, const std::string& log, const std::string& what) {
  const std::string path = folder.write("log", log);
  expectPassesAgree(path, what);
}

TEST(ScanLogAgainstPlainReading, SmallRandomLogs) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<size_t> sizes(0, 12'000);
  const TempFolder folder;
  int failed = 0;
  int scanned = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string log = randomLog(&random, sizes(random), round % 2 == 1, round % 5 == 4);
    const std::string path = folder.write("log", log);
    const PassOutcome literal = expectPassesAgree(path, "round " + std::to_string(round));
    failed += literal.error != -1 ? 1 : 0;
    scanned += literal.processedLines > 50 ? 1 : 0;
  }
  // The random logs must exercise both the errors and long scans with their steps.
  EXPECT_GT(failed, 50);
  EXPECT_GT(scanned, 100);
}

TEST(ScanLogAgainstPlainReading, NumbersThatRunOnPast999AndPast32767Areas) {
  std::mt19937_64 random(1300);
  std::uniform_int_distribution<size_t> sizes(0, 40'000);
  const TempFolder folder;
  for (int round = 0; round < 120; ++round) {
    std::string log = randomLog(&random, sizes(random), round % 2 == 1, round % 5 == 4);
    // Long runs of digits after markers, some past 32767.
    for (size_t at = log.find("(AREA "); at != std::string::npos; at = log.find("(AREA ", at + 1)) {
      if (random() % 3 == 0)
        log.insert(at + 6, std::to_string(random() % (round % 3 == 0 ? 99999 : 1400)) +
                               (round % 30 == 15 ? "0000000000000000000" : ""));
    }
    const std::string path = folder.write("log", log);
    // Past 32767 areas no run of digits is out of range: each counts, in its row or past them.
    const bool wide = round % 15 == 0;
    for (const int64_t areaCount : {int64_t{999}, int64_t{1000}, wide ? int64_t{40000} : 1300}) {
      const size_t rows = static_cast<size_t>(areaCount + 2);
      expectPassesAgree(
          path, "round " + std::to_string(round) + ", " + std::to_string(areaCount) + " areas",
          rows, areaCount);
    }
  }
}

TEST(ScanLogAgainstPlainReading, LogsAcrossReadBlocks) {
  std::mt19937_64 random(77);
  const TempFolder folder;
  for (int round = 0; round < 4; ++round) {
    expectSameOutcome(folder, randomLog(&random, 300'000 + 150'000 * round, false, false),
                      "block round " + std::to_string(round));
  }
  // An overlong line that begins in one read block and ends in the next.
  std::string log = randomLog(&random, 250'000, false, false);
  log += "\r\n" + std::string(40'000, 'z') + "(AREA 3)\r\n(AREA 4)\r\n";
  expectSameOutcome(folder, log, "overlong line across blocks");
  // Runs of NULs, skipped where a line starts and read through within one; at the end of the
  // log they leave a last line, empty.
  const std::string nuls(300'000, '\0');
  const std::string records = randomLog(&random, 60'000, false, false);
  for (const std::string& withNuls :
       {records + nuls + records, records + "(AREA" + nuls + " 7)\r\n" + records, records + nuls,
        nuls + records + nuls + "\x1a" + records, nuls}) {
    expectSameOutcome(folder, withNuls, "NUL runs");
  }
}

TEST(ScanLogAgainstPlainReading, EveryByteAtEveryChunkOffset) {
  // A clean run of records, then one special byte sequence, placed at each offset around the
  // 64-byte chunks and the 8 KiB segments.
  const std::string special[] = {std::string("(AR\0EA 5)", 9),
                                 "\n\r",
                                 "\r\n\r\n",
                                 "\r\r",
                                 "(AREA \r\n",
                                 "(AREA 1\n2)",
                                 "\x1a"};
  const TempFolder folder;
  std::string records;
  while (records.size() < 8400) records += "(AREA 1) ok\r\n";
  for (const std::string& piece : special) {
    for (size_t offset = 8100; offset < 8260; offset += 3) {
      std::string log = records.substr(0, offset) + piece + records.substr(0, 600);
      expectSameOutcome(folder, log, "offset " + std::to_string(offset));
    }
  }
}

// Logs as a board writes them: records of 60 to 120 bytes, nearly all clean, so that the passes
// take whole 16 KiB windows at once, with a special piece now and then that sends one window to
// the line reader. `specialsPerMille` of the records get one.
std::string recordLog(std::mt19937_64* random, size_t size, int specialsPerMille, bool withErrors) {
  static const std::vector<std::string> kMarkers = {"(AREA ", "(AREA ", "(area ", "(Area ",
                                                    "(aREa "};
  static const std::vector<std::string> kNumbers = {
      "1)",  "7)",  "12)", "39)", "123", "1234)", "0)", "499)",     "500)", "501)", " 12)",
      "  3", "2.5", "+5)", "-1)", "&H1", "x)",    "",   "(AREA 5)", "5\n)", "9"};
  static const std::vector<std::string> kSpecials = {std::string(1, '\0'),
                                                     "\n\r",
                                                     "\r\n\r\n",
                                                     "\r\r\n",
                                                     "\n",
                                                     "(AREA \r\n",
                                                     "(AREA 1\n2)",
                                                     std::string("(AR\0EA 5)", 9),
                                                     "\r",
                                                     "\n\n\r\n",
                                                     "\x1a",
                                                     std::string(20'000, 'L'),
                                                     std::string(33'000, 'M') + "(AREA 2)"};
  static const std::vector<std::string> kFailing = {"(AREA 1E5)", "(AREA %)", "(AREA 99999&"};
  std::uniform_int_distribution<size_t> lengths(60, 120);
  std::uniform_int_distribution<int> perMille(0, 999);
  std::string log = "Download log\r\n============\r\n";
  std::string record;
  while (log.size() < size) {
    record = "12-01-26 00:44  CAROL WEISS     ";
    if (perMille(*random) < 900) {
      record += "downloaded FILE.ZIP  " + kMarkers[(*random)() % kMarkers.size()] +
                kNumbers[(*random)() % kNumbers.size()];
    } else {
      record += "logged on";
    }
    const size_t length = lengths(*random) - 2;
    if (record.size() < length) record.append(length - record.size(), '.');
    record += "\r\n";
    const int roll = perMille(*random);
    if (roll < specialsPerMille) {
      record.insert((*random)() % record.size(), kSpecials[(*random)() % kSpecials.size()]);
    } else if (withErrors && roll >= 998) {
      record.insert(20, kFailing[(*random)() % kFailing.size()]);
    }
    log += record;
  }
  return log;
}

TEST(ScanLogAgainstPlainReading, CleanRecordLogsAcrossWindowsAndBlocks) {
  std::mt19937_64 random(4096);
  const TempFolder folder;
  // Around one window, around the first read block, and several read blocks.
  for (const size_t size : {6'000u, 16'380u, 16'390u, 40'000u, 262'100u, 262'200u, 700'000u}) {
    const std::string log = recordLog(&random, size, 0, false);
    const std::string path = folder.write("log", log);
    const PassOutcome literal = expectPassesAgree(path, "size " + std::to_string(size));
    EXPECT_EQ(-1, literal.error);
    EXPECT_EQ(50u, literal.steps.size()) << "size " << size;
  }
}

TEST(ScanLogAgainstPlainReading, RecordLogsWithRareSpecialBytes) {
  std::mt19937_64 random(1213);
  std::uniform_int_distribution<size_t> sizes(5'000, 300'000);
  const TempFolder folder;
  int failed = 0;
  for (int round = 0; round < 24; ++round) {
    const std::string log = recordLog(&random, sizes(random), 1 + round % 4, round % 2 == 1);
    const std::string path = folder.write("log", log);
    const PassOutcome literal = expectPassesAgree(path, "round " + std::to_string(round));
    failed += literal.error != -1 ? 1 : 0;
  }
  EXPECT_GT(failed, 8);  // errors (6, 13 and 5 for the overlong lines) must come up too
}

}  // namespace
}  // namespace analysis
