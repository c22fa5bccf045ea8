#include "analysis/log_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/log_read.h"
#include "support/scan_test_support.h"

namespace analysis {
namespace {

// What a read of the log leaves that a run can show: the error and its line, or the counts.
struct ReadOutcome {
  int error = -1;
  int64_t errorLine = 0;
  int64_t lineCount = 0;
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  std::vector<int64_t> downloads;
  bool operator==(const ReadOutcome&) const = default;
};

// Shown when a comparison fails. The downloads are left out, so two outcomes that print alike can
// still differ in the tally of a row.
std::ostream& operator<<(std::ostream& out, const ReadOutcome& o) {
  return out << "{error " << o.error << " at line " << o.errorLine << ", lineCount " << o.lineCount
             << ", processedLines " << o.processedLines << ", totalDownloads " << o.totalDownloads
             << "}";
}

// What a complete read leaves: the counters and the tallies.
template <typename Outcome>
void keepTallies(const analysis::RunState& state, Outcome* outcome) {
  outcome->processedLines = state.processedLines;
  outcome->totalDownloads = state.totalDownloads;
  for (const analysis::AreaEntry& row : state.areas.rows) {
    outcome->downloads.push_back(row.downloads);
  }
}

ReadOutcome readBy(const std::string& path, const RangePlan& plan) {
  analysis::RunState state;
  state.config.logPath = path;
  const size_t descriptors = openDescriptors();
  const text::RunError error = support::errorOf([&] { countAndScanLog(&state, plan); });
  EXPECT_EQ(descriptors, openDescriptors()) << "the log or a range stays open";
  ReadOutcome outcome;
  outcome.error = error.number;
  outcome.errorLine = error.line;
  outcome.lineCount = state.lineCount;
  if (error.number == -1) keepTallies(state, &outcome);
  return outcome;
}

std::string records(int count, int from = 0) {
  std::string log;
  for (int k = from; k < from + count; ++k) {
    // The markers go round areas 0 to 8. A record takes 16 to 18 bytes for k below 1000, so
    // records(300) is 10 * 16 + 90 * 17 + 200 * 18 = 5290 bytes, and even ranges of 4096 bytes
    // split it.
    log += "file" + std::to_string(k) + " (AREA " + std::to_string(k % 9) + ")\r\n";
  }
  return log;
}

TEST(CountAndScanLogInRanges, EveryBoundaryCaseAsOnOneThread) {
  const std::string tooLong(33'000, 'L');
  struct Case {
    const char* name;
    std::string log;
    int error;  // on one thread, which the ranges must match
  };
  // Errors of the lines win over those of number texts: two lines give 62 although the first holds
  // 1E9, and the line of 33,000 bytes gives 5 although a bad number stands before it. The text
  // with NULs is built with its length, 16, because a bare literal would end at its first NUL.
  const Case cases[] = {
      {"records", records(300), -1},
      {"CR and LF apart", records(20) + "a\r" + records(1) + "\r\n\r\n\r" + records(20), -1},
      {"LF CR kept", records(20) + "x\n\r(AREA 3)\n\r\n\r\r\n" + records(20), -1},
      {"NULs", records(20) + std::string("a\0\r\0\n(AR\0EA 4)\r\n", 16) + records(20), -1},
      {"byte 26 early", records(3) + "\x1a" + records(200), -1},
      {"byte 26 late", records(200) + "x (AREA 7\x1a" + records(20) + "(AREA 1E9)", -1},
      {"byte 26 before a line too long", records(30) + "\x1a" + tooLong, -1},
      {"a line too long across ranges", records(30) + tooLong + "\r\n" + records(30), 5},
      {"a line too long after a number's error",
       records(5) + "(AREA %)\r\n" + records(50) + tooLong, 5},
      {"errors in two ranges", records(40) + "(AREA 1E9)\r\n" + records(40) + "(AREA %)\r\n", 6},
      {"a line longer than a segment", records(10) + std::string(20'000, 's') + "\r\n", -1},
      {"two lines", "(AREA 1)\r\n(AREA 2)", 62},
      {"a number's error in a log of two lines", "(AREA 1E9)\r\n(AREA 2)\r\n", 62},
      {"three lines", "a\r\nb\r\n(AREA 3)", -1},
      {"no line end at the end", records(50) + "(AREA 5", -1},
      {"empty", "", 62},
  };
  const support::TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.write("log", c.log);
    const ReadOutcome oneThread = readBy(path, RangePlan{});
    EXPECT_EQ(c.error, oneThread.error) << c.name;
    // Ranges of 1 to 3 bytes cut between CR and LF and inside markers, and many of them hold no
    // line start at all; 31 bytes span one or two records.
    for (const int64_t rangeBytes : {1, 2, 3, 7, 31, 100, 4096}) {
      // With rangeBytes above 0 the read goes through readLogInRanges even for 0 or 1 workers, so
      // these counts must give the same outcome too.
      for (const int workers : {0, 1, 2, 8}) {
        EXPECT_EQ(oneThread, readBy(path, RangePlan{.rangeBytes = rangeBytes, .workers = workers}))
            << c.name << ", ranges of " << rangeBytes << " bytes, " << workers << " workers";
      }
    }
  }
}

// What the two passes of a run that draws leave: the error and its line, the count, the steps
// taken in order, and the tallies when no error ended the scan.
struct DrawnOutcome {
  int error = -1;
  int64_t errorLine = 0;
  int64_t lineCount = 0;
  int64_t processedLines = 0;
  int64_t totalDownloads = 0;
  int64_t progressStep = 0;
  std::vector<int64_t> downloads;
  // Filled while the scan runs, so the steps taken before an error are compared as well.
  std::vector<int64_t> steps;
  bool operator==(const DrawnOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnOutcome& o) {
  return out << "{error " << o.error << " at line " << o.errorLine << ", lineCount " << o.lineCount
             << ", processedLines " << o.processedLines << ", totalDownloads " << o.totalDownloads
             << ", progressStep " << o.progressStep << ", steps " << o.steps.size() << "}";
}

DrawnOutcome drawnBy(const std::string& path, const RangePlan& plan) {
  analysis::RunState state;
  state.config.logPath = path;
  DrawnOutcome outcome;
  const text::RunError error = support::errorOf([&] {
    // The order matters: the thresholds are computed from lineCount, and the scan takes its steps
    // by the thresholds. An error in the count skips the rest, leaving no steps.
    countLogLines(&state, plan);
    computeThresholds(&state);
    // The thresholds are filled from index 1, so the first step to wait for is 1.
    state.progressStep = 1;
    // The plain push_back needs no lock, because the listener is called on this thread and not on
    // the workers.
    scanLog(
        &state, [&](int64_t step) { outcome.steps.push_back(step); }, plan);
  });
  outcome.error = error.number;
  outcome.errorLine = error.line;
  outcome.lineCount = state.lineCount;
  outcome.progressStep = state.progressStep;
  if (error.number == -1) keepTallies(state, &outcome);
  return outcome;
}

TEST(PassesInRangesOfARunThatDraws, EveryCaseAsOnOneThreadWithTheSameSteps) {
  const std::string tooLong(33'000, 'L');
  struct Case {
    const char* name;
    std::string log;
    int error;  // on one thread, which the ranges must match
    // The last step taken on one thread, 0 for none: the last s with floor(lineCount * s / 50)
    // at most the lines before the error, or before the end.
    int64_t lastStep;
  };
  // Halfway: 201 lines give lineCount 199, and 100 lines precede the error; floor(199 * 25 / 50) =
  // 99 is reached, floor(199 * 26 / 50) = 103 is not, so the last step is 25. In two ranges:
  // lineCount 190 with 150 lines before the error gives 148 for step 39 and 152 for step 40. With
  // 20 records the first threshold is floor(18 / 50) = 0, and no step is expected.
  const Case cases[] = {
      {"records", records(300), -1, 50},
      {"CR and LF apart", records(60) + "a\r" + records(1) + "\r\n\r\n\r" + records(60), -1, 50},
      {"LF CR kept", records(60) + "x\n\r(AREA 3)\n\r\n\r\r\n" + records(60), -1, 50},
      {"NULs", records(60) + std::string("a\0\r\0\n(AR\0EA 4)\r\n", 16) + records(60), -1, 50},
      {"byte 26 early", records(3) + "\x1a" + records(200), -1, 0},
      {"byte 26 late", records(200) + "x (AREA 7\x1a" + records(20) + "(AREA 1E9)", -1, 50},
      {"a number's error halfway", records(100) + "(AREA 1E9)\r\n" + records(100), 6, 25},
      {"errors in two ranges", records(150) + "(AREA %)\r\n" + records(40) + "(AREA 1E9)\r\n", 13,
       39},
      {"a number's error on the first line", "(AREA 1E9)\r\n" + records(100), 6, 0},
      {"a line too long across ranges", records(30) + tooLong + "\r\n" + records(30), 5, 0},
      {"fewer lines than steps", records(20), -1, 0},
      {"two lines", "(AREA 1)\r\n(AREA 2)", 62, 0},
      {"no line end at the end", records(80) + "(AREA 5", -1, 50},
  };
  const support::TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.write("log", c.log);
    const DrawnOutcome oneThread = drawnBy(path, RangePlan{});
    EXPECT_EQ(c.error, oneThread.error) << c.name;
    EXPECT_EQ(c.lastStep, oneThread.steps.empty() ? 0 : oneThread.steps.back()) << c.name;
    // Steps must run 1, 2, 3 and so on without a gap or a repeat; the check of the last step alone
    // would miss one.
    for (size_t k = 0; k < oneThread.steps.size(); ++k) {
      EXPECT_EQ(static_cast<int64_t>(k) + 1, oneThread.steps[k]) << c.name;
    }
    for (const int64_t rangeBytes : {1, 2, 3, 7, 31, 100, 4096}) {
      for (const int workers : {0, 1, 2, 8}) {
        EXPECT_EQ(oneThread, drawnBy(path, RangePlan{.rangeBytes = rangeBytes, .workers = workers}))
            << c.name << ", ranges of " << rangeBytes << " bytes, " << workers << " workers";
      }
    }
  }
}

TEST(CountAndScanLogInRanges, TheFirstErrorInLogOrderWithItsLine) {
  const std::string log = records(100) + "(AREA 1E9)\r\n" + records(100) + "(AREA %)\r\n";
  const support::TempFolder folder;
  // Ranges of 50 bytes put the two bad lines, 101 and 202, far apart, so different workers may
  // meet them in either order; the earlier one must still be raised.
  const ReadOutcome outcome = readBy(folder.write("log", log), {.rangeBytes = 50, .workers = 8});
  EXPECT_EQ(6, outcome.error);
  // A range starting inside the log cannot number its lines by itself: 101 takes the line counts
  // of the ranges before it.
  EXPECT_EQ(101, outcome.errorLine);
}

TEST(PlanRanges, SmallLogsAndOneProcessorStayOnOneThread) {
  struct Case {
    int64_t size;
    int processors;
    int workers;  // 1 with no ranges
  };
  // One worker per 16 MiB: 32 MiB gives 2 and 64 MiB gives 4. At 1 GiB the quotient of 64 is cut
  // to kMostWorkers, or to the 4 processors.
  const Case cases[] = {
      {kSmallestSplitLog - 1, 15, 1}, {kSmallestSplitLog, 1, 1},     {kSmallestSplitLog, 15, 2},
      {4 * kBytesPerWorker, 15, 4},   {1LL << 30, 15, kMostWorkers}, {1LL << 30, 4, 4},
  };
  for (const Case& c : cases) {
    const RangePlan plan = planRanges(c.size, c.processors);
    EXPECT_EQ(c.workers, plan.workers) << c.size << " bytes, " << c.processors << " processors";
    EXPECT_EQ(c.workers > 1, plan.rangeBytes > 0) << c.size;
    if (plan.rangeBytes > 0) {
      // Bounds the plan to about four ranges per worker: 1 GiB on 12 workers needs ranges of at
      // least 22,369,622 bytes.
      EXPECT_GE(plan.rangeBytes * plan.workers * 4, c.size) << c.size;
    }
  }
  // The number depends on the machine, so only its lower bound can be checked.
  EXPECT_GE(processorsAvailable(), 1);
}

}  // namespace
}  // namespace analysis
