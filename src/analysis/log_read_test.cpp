#include "analysis/log_read.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scan_test_support.h"
#include "text/channels.h"

namespace analysis {
namespace {

using support::errorNumberOf;
using support::errorOf;

// The log read as the driver reads it, by the plan for the log's size.
const LogPhases kPhases{[](analysis::RunState* state) { countLogLines(state); }, computeThresholds,
                        [](analysis::RunState* state, const std::function<void(int64_t)>& onStep) {
                          // The lambda lets the default plan apply: a function pointer carries no
                          // default arguments, so scanLog passed directly would demand a third
                          // one.
                          scanLog(state, onStep);
                        }};

// The lines, each ended by CR LF.
std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string log;
  // Appending a string_view copies by length, so NULs inside a line reach the log.
  for (const std::string_view line : lines) log.append(line).append("\r\n");
  return log;
}

// `count` lines of filler text, each ended by CR LF.
std::string fillerLines(int64_t count) {
  std::string log;
  // Without a marker these lines add to the line count alone; three of them are enough to keep a
  // case clear of error 62.
  for (int64_t i = 0; i < count; ++i) log += "no download here\r\n";
  return log;
}

struct TallyCase {
  const char* name;
  std::string log;
  int64_t totalDownloads;
  std::map<size_t, int64_t> downloads;  // rows not named count nothing
  int error = -1;
};

TEST(ScanLog, MarkersAndTheirNumbers) {
  const std::string filler = fillerLines(3);
  // A number text is at most three bytes after the marker's blank and stops at the line's end:
  // 1234 gives 123, and a blank with 12 gives 12. The search goes on inside that text, so \"(AREA
  // (AREA 5)\" counts row 0 for the text \"(AR\" and then row 5. Halves go to the even number. 1E5
  // is 100000, past 32767, hence error 6 with a total of 2: the marker of area 2 and the failing
  // one, but not the line after it.
  const TallyCase cases[] = {
      {"three lines, the last included",
       crlfLines({"(AREA 1)", "(AREA 1)", "(AREA 1)"}),
       3,
       {{1, 3}}},
      {"small letters", filler + crlfLines({"got it (area 7) ok"}), 1, {{7, 1}}},
      {"mixed case", filler + crlfLines({"(ArEa 9)"}), 1, {{9, 1}}},
      {"no blank after the letters", filler + crlfLines({"(AREA12)"}), 0, {}},
      {"a tab instead of the blank", filler + crlfLines({"(AREA\t12)"}), 0, {}},
      {"two markers on a line", filler + crlfLines({"(AREA 2) and (area 3)"}), 2, {{2, 1}, {3, 1}}},
      {"marker ending its line", filler + crlfLines({"file (AREA "}), 1, {{0, 1}}},
      {"marker ending the log", filler + "x (AREA 4", 1, {{4, 1}}},
      {"number text 12)", filler + crlfLines({"(AREA 12)"}), 1, {{12, 1}}},
      {"number text 7) and a blank", filler + crlfLines({"(AREA 7) x"}), 1, {{7, 1}}},
      {"number text 123", filler + crlfLines({"(AREA 123"}), 1, {{123, 1}}},
      {"fourth digit ignored", filler + crlfLines({"(AREA 1234)"}), 1, {{123, 1}}},
      {"a blank, then 12", filler + crlfLines({"(AREA  12)"}), 1, {{12, 1}}},
      {"letters without digits", filler + crlfLines({"(AREA abc)"}), 1, {{0, 1}}},
      {"2.5 goes to the even 2", filler + crlfLines({"(AREA 2.5)"}), 1, {{2, 1}}},
      {"3.5 goes to the even 4", filler + crlfLines({"(AREA 3.5)"}), 1, {{4, 1}}},
      {"hexadecimal", filler + crlfLines({"(AREA &hF)"}), 1, {{15, 1}}},
      {"a marker right after a marker",
       filler + crlfLines({"(AREA (AREA 5)"}),
       2,
       {{0, 1}, {5, 1}}},
      {"leading blanks", filler + crlfLines({"     (AREA 6)"}), 1, {{6, 1}}},
      {"a NUL vanishes before matching",
       filler + crlfLines({std::string_view("(AR\0EA 8)", 9)}),
       1,
       {{8, 1}}},
      {"a lone LF stays in the line", filler + crlfLines({"(AREA 1\n2)"}), 1, {{12, 1}}},
      {"a CR ends the number text", filler + crlfLines({"(AREA 1", "2)"}), 1, {{1, 1}}},
      {"a CR splits the marker", filler + crlfLines({"(AR", "EA 5)"}), 0, {}},
      {"byte 26 ends the data", filler + crlfLines({"(AREA 1)"}) + "\x1a(AREA 2)\r\n", 1, {{1, 1}}},
      {"empty and blank lines", crlfLines({"", "   ", "", "(AREA 3)"}), 1, {{3, 1}}},
      {"negative number has no row", filler + crlfLines({"(AREA -1)"}), 1, {}},
      {"number past the table has no row", filler + crlfLines({"(AREA 999)"}), 1, {}},
      {"1E5 overflows", filler + crlfLines({"(AREA 2)", "(AREA 1E5)", "(AREA 3)"}), 2, {{2, 1}}, 6},
      {"type mark without a number", filler + crlfLines({"(AREA %)"}), 1, {}, 13},
  };
  const TempFolder folder;
  for (const TallyCase& c : cases) {
    const PassOutcome outcome = runPhases(kPhases, folder.write("log", c.log));
    EXPECT_EQ(c.error, outcome.error) << c.name;
    EXPECT_EQ(c.totalDownloads, outcome.totalDownloads) << c.name;
    // Going through the whole table also catches a tally that landed in a wrong row; a row missing
    // from the map must hold 0.
    for (size_t row = 0; row < outcome.downloads.size(); ++row) {
      const auto wanted = c.downloads.find(row);
      EXPECT_EQ(wanted == c.downloads.end() ? 0 : wanted->second, outcome.downloads[row])
          << c.name << ", row " << row;
    }
  }
}

TEST(ScanLog, ErrorComesAtItsLineWithEverythingBeforeCounted) {
  // 60 lines: steps at every line from 1 on (lineCount 58 gives thresholds 1, 2, 3, ...).
  std::string log;
  for (int line = 1; line <= 60; ++line)
    log += line == 40 ? "(AREA 1) (AREA %)\r\n" : "(AREA 2)\r\n";
  const TempFolder folder;
  const PassOutcome outcome = runPhases(kPhases, folder.write("log", log));
  EXPECT_EQ(13, outcome.error);
  EXPECT_EQ(40, outcome.errorLine);
  // The failing line is not counted as processed, though its markers are in the tallies.
  EXPECT_EQ(39, outcome.processedLines);
  EXPECT_EQ(41, outcome.totalDownloads);  // the failing marker counts before its number is read
  EXPECT_EQ(1, outcome.downloads[1]);
  EXPECT_EQ(39, outcome.downloads[2]);
  // Stops the test here if no step was taken, since back() on an empty vector is undefined.
  ASSERT_FALSE(outcome.steps.empty());
  // lineCount 58 puts step 34 at floor(58 * 34 / 50) = 39, the last line before the error, and
  // step 35 at 40, which is not reached.
  EXPECT_EQ(outcome.steps.back().processedLines, 39);
}

// `count` records of the kind a board writes, each with one marker, ended by CR LF.
std::string recordLines(int64_t count) {
  std::string log;
  for (int64_t i = 0; i < count; ++i) {
    // The markers name areas 0 to 6 only, so tests can use higher rows without these records
    // adding to them.
    log += "12-01-26 00:44 downloaded FILE" + std::to_string(i) + ".ZIP (AREA " +
           std::to_string(i % 7) + ")\r\n";
  }
  return log;
}

TEST(LogPasses, ErrorsNameTheirLineAndReason) {
  // One byte more than the longest line allowed, so the limit itself is tested.
  const std::string tooLong(32767, 'y');
  struct Case {
    const char* name;
    std::string log;
    int number;
    int64_t line;
    std::string reason;
  };
  const Case cases[] = {
      {"out of range amid clean windows", recordLines(1206) + "x (AREA 1E9)\r\n" + recordLines(900),
       6, 1207, "area number \"1E9\" out of range"},
      {"a type mark in the third line", crlfLines({"a", "b", "c (AREA %)", "d"}), 13, 3,
       "area number \"%)\" has a type mark that does not fit it"},
      {"in a line the line reader takes (a NUL)",
       recordLines(500) + std::string("n\0 (AREA %)\r\n", 13) + recordLines(10), 13, 501,
       "area number \"%)\" has a type mark that does not fit it"},
      {"in a line with an LF CR kept", recordLines(3) + "a\n\r(AREA 4E5)\r\n", 6, 4,
       "area number \"4E5\" out of range"},
      {"the second marker of the last line", recordLines(20) + "(AREA 1) (AREA 1E9", 6, 21,
       "area number \"1E9\" out of range"},
      {"a line too long, counted before any scan", recordLines(3) + tooLong + "\r\n(AREA 1E9)\r\n",
       5, 4, "longer than 32766 bytes"},
      {"a line too long after a scan error", "(AREA 1E9)\r\n" + recordLines(40000) + tooLong, 5,
       40002, "longer than 32766 bytes"},
      {"a line too long across read blocks", recordLines(5000) + std::string(300'000, 'z'), 5, 5001,
       "longer than 32766 bytes"},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.write("log", c.log);
    analysis::RunState state;
    state.config.logPath = path;
    const text::RunError error = support::errorOf([&] {
      countLogLines(&state);
      computeThresholds(&state);
      scanLog(&state, nullptr);
    });
    EXPECT_EQ(c.number, error.number) << c.name;
    EXPECT_EQ(c.line, error.line) << c.name;
    EXPECT_EQ(c.reason, error.reason) << c.name;
    // A new state is needed, because a failed read leaves its channels open and its counters
    // partly filled.
    analysis::RunState once;
    once.config.logPath = path;
    const text::RunError inOneRead = support::errorOf([&] { countAndScanLog(&once); });
    EXPECT_EQ(c.number, inOneRead.number) << c.name << ", in one read";
    EXPECT_EQ(c.line, inOneRead.line) << c.name << ", in one read";
    EXPECT_EQ(c.reason, inOneRead.reason) << c.name << ", in one read";
  }
}

TEST(CountAndScanLog, ErrorsOfTheLinesComeBeforeErrorsOfNumberTexts) {
  const std::string tooLong(40'000, 'y');
  struct Case {
    const char* name;
    std::string log;
    int number;
    int64_t line;
    int64_t lineCount;  // as the count leaves it
  };
  const Case cases[] = {
      {"a number text, then too few lines", "(AREA 1E9)\r\nx", 62, 0, 0},
      {"a number text in the last of three lines", "a\r\nb\r\n(AREA 1E9)", 6, 3, 1},
      {"a number text, then a line too long", recordLines(10) + "(AREA %)\r\n" + tooLong, 5, 12, 9},
      {"a line too long, then a number text", recordLines(10) + tooLong + "\r\n(AREA %)\r\n", 5, 11,
       8},
      {"two number texts: the first", recordLines(10) + "(AREA %)\r\n(AREA 1E9)\r\n", 13, 11, 10},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    analysis::RunState state;
    state.config.logPath = folder.write("log", c.log);
    const text::RunError error = support::errorOf([&] { countAndScanLog(&state); });
    EXPECT_EQ(c.number, error.number) << c.name;
    EXPECT_EQ(c.line, error.line) << c.name;
    EXPECT_EQ(c.lineCount, state.lineCount) << c.name;
    EXPECT_EQ(0, state.progressStep) << c.name;  // no step taken
  }
}

TEST(CountAndScanLog, OneReadLeavesWhatTheTwoPassesLeave) {
  const TempFolder folder;
  // The last line has neither a closing bracket nor a line end, and must count the same in both
  // ways of reading.
  const std::string path = folder.write("log", recordLines(30'000) + "(AREA 3");
  const PassOutcome twoPasses = runPhases(kPhases, path);
  analysis::RunState state;
  state.config.logPath = path;
  // Ends the test on an error, since the comparisons below mean something only after a complete
  // read.
  ASSERT_EQ(-1, support::errorNumberOf([&] { countAndScanLog(&state); }));
  EXPECT_EQ(twoPasses.lineCount, state.lineCount);
  EXPECT_EQ(twoPasses.processedLines, state.processedLines);
  EXPECT_EQ(twoPasses.totalDownloads, state.totalDownloads);
  // Rows 0 to 6 take the records' tallies; row 7 must stay empty in both.
  for (size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(twoPasses.downloads[row], state.areas.rows[row].downloads) << row;
  }
  EXPECT_EQ(nullptr, state.channels.channels[1]);  // the log is closed
}

TEST(LogRead, EachReadClosesTheLogAndTheCountEveryChannel) {
  using Read = std::function<void(analysis::RunState*, std::optional<RangePlan>)>;
  struct Case {
    const char* name;
    Read read;
    bool closesEveryChannel;
  };
  const Case cases[] = {
      {"count", [](analysis::RunState* s, std::optional<RangePlan> p) { countLogLines(s, p); },
       true},
      {"scan", [](analysis::RunState* s, std::optional<RangePlan> p) { scanLog(s, {}, p); }, false},
      {"count and scan",
       [](analysis::RunState* s, std::optional<RangePlan> p) { countAndScanLog(s, p); }, false},
  };
  // The three ways readLog can go: it plans by size itself, it is told to use one thread, or it is
  // told to use ranges, here of about ten records each.
  const std::optional<RangePlan> plans[] = {std::nullopt, RangePlan{},
                                            RangePlan{.rangeBytes = 500, .workers = 3}};
  const TempFolder folder;
  const std::string log = folder.write("log", recordLines(300));
  const std::string other = folder.write("other", "x\r\n");
  for (const Case& c : cases) {
    for (const std::optional<RangePlan>& plan : plans) {
      const std::string what = std::string(c.name) + (!plan                  ? ", planned"
                                                      : plan->rangeBytes > 0 ? ", in ranges"
                                                                             : ", one thread");
      analysis::RunState state;
      state.config.logPath = log;
      // The second channel is a witness: only the line count may close it, while the other reads
      // must leave a file that is not theirs open.
      text::openForReading(&state.channels, other, 2);
      EXPECT_EQ(-1, errorNumberOf([&] { c.read(&state, plan); })) << what;
      EXPECT_EQ(nullptr, state.channels.channels[1]) << what;
      EXPECT_EQ(c.closesEveryChannel, state.channels.channels[2] == nullptr) << what;
      // Opened again by the next read, and closed again.
      EXPECT_EQ(-1, errorNumberOf([&] { c.read(&state, plan); })) << what << ", again";
      // Channel 2 is not checked again, because the first count has already closed it.
      EXPECT_EQ(nullptr, state.channels.channels[1]) << what << ", again";
    }
  }
}

TEST(CountLogLines, LinesAfterTheFirstTwo) {
  struct Case {
    const char* name;
    std::string log;
    int error;
    int64_t lineCount;
  };
  // The count is lines less two. A CR ends a line, alone or with an LF after it, while a lone LF
  // does not: \"a\\r\\r\\nb\\r\\n\" holds a, an empty line and b, so 3 - 2 = 1. In \"a\\n\\rb\"
  // the CR follows an LF and stays in the line. Bytes after the last line end make one more line,
  // even a single NUL that is itself dropped.
  const Case cases[] = {
      {"empty file", "", 62, 0},
      {"one line", "a\r\n", 62, 0},
      {"two lines", "a\r\nb\r\n", 62, 0},
      {"two lines, the last unended", "a\r\nb", 62, 0},
      {"LF endings make one line", "a\nb\nc\nd\n", 62, 0},
      {"three lines", "a\r\nb\r\nc\r\n", -1, 1},
      {"three lines, the last unended", "a\r\nb\r\nc", -1, 1},
      {"a NUL after the last line end is one more line", std::string("a\r\nb\r\n\0", 7), -1, 1},
      {"CR alone ends lines", "a\rb\rc\rd\r", -1, 2},
      {"CR CR LF is a line and an empty line", "a\r\r\nb\r\n", -1, 1},
      {"a CR after an LF stays in the line", "a\n\rb\r\nc\r\nd\r\n", -1, 1},
      {"byte 26 ends the data", "a\r\nb\r\nc\r\n\x1a\r\n\r\n\r\n", -1, 1},
      {"many lines", fillerLines(5000), -1, 4998},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    analysis::RunState state;
    state.config.logPath = folder.write("log", c.log);
    EXPECT_EQ(c.error, errorNumberOf([&] { countLogLines(&state); })) << c.name;
    // A log too short leaves 0 and not the bare difference, which would be -2 for the empty file.
    EXPECT_EQ(c.lineCount, state.lineCount) << c.name;
  }
}

// A short log is the usual state of a new board's log and of the first one after a rotation: the
// reason says what a log needs, and names the line ends of a log saved with line feeds alone.
TEST(CountLogLines, AShortLogSaysWhatALogNeeds) {
  const std::string needs = "fewer than 3 lines: the log's two heading lines and at least one more";
  const std::string lineFeeds =
      needs + "; lines end in CR LF, a line feed alone does not end a line";
  struct Case {
    const char* name;
    std::string log;
    std::string reason;
  };
  const Case cases[] = {
      {"empty file", "", needs},
      {"two CR LF lines", "Heading\r\n-------\r\n", needs},
      {"two lines with line feeds alone", "Heading\n-------\n", lineFeeds},
      {"many lines with line feeds alone", "Heading\n-------\na (AREA 1)\nb (AREA 2)\n", lineFeeds},
      {"one line feed, the line unended", "Heading\n-", lineFeeds},
      {"a CR as well: not a file of line feeds", "Heading\r\n-------\nx\n", needs},
      {"a line feed after byte 26 only", "Heading\r\x1a\n\n", needs},
      {"a CR after byte 26 only", "Heading\n\x1a\r\n", lineFeeds},
      {"no line end at all", "Heading", needs},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    analysis::RunState state;
    state.config.logPath = folder.write("log", c.log);
    const text::RunError error = errorOf([&] { countLogLines(&state); });
    EXPECT_EQ(62, error.number) << c.name;
    EXPECT_EQ(c.reason, error.reason) << c.name;
  }
}

TEST(CountLogLines, MissingLogAndEmptyPath) {
  const TempFolder folder;
  analysis::RunState state;
  state.config.logPath = folder.file("absent.log");
  // Both errors come from opening the log, before a plan is made or a line read; the same state
  // then serves for the second try.
  EXPECT_EQ(53, errorNumberOf([&] { countLogLines(&state); }));
  state.config.logPath = "";
  EXPECT_EQ(52, errorNumberOf([&] { countLogLines(&state); }));
}

TEST(ComputeThresholds, FloorOfTheShareOfLines) {
  struct Case {
    int64_t lineCount;
    std::vector<int64_t> firstSix;
    int64_t last;
  };
  // 75 lines give 1.5, 3 and 4.5, rounded down to 1, 3 and 4. The count of 10,000,000,000 needs 64
  // bits both for itself and for its product with the step.
  const Case cases[] = {
      {100, {2, 4, 6, 8, 10, 12}, 100},
      {75, {1, 3, 4, 6, 7, 9}, 75},
      {49, {0, 1, 2, 3, 4, 5}, 49},
      {10, {0, 0, 0, 0, 1, 1}, 10},
      {32767, {655, 1310, 1966, 2621, 3276, 3932}, 32767},
      {10'000'000'000,
       {200'000'000, 400'000'000, 600'000'000, 800'000'000, 1'000'000'000, 1'200'000'000},
       10'000'000'000},
  };
  for (const Case& c : cases) {
    analysis::RunState state;
    state.lineCount = c.lineCount;
    computeThresholds(&state);
    for (size_t i = 0; i < c.firstSix.size(); ++i) {
      // firstSix starts at index 0 but the thresholds at 1, hence the shift by one.
      EXPECT_EQ(c.firstSix[i], state.thresholds[i + 1]) << c.lineCount << ", step " << i + 1;
    }
    // At step 50 the division is exact, so the last threshold is lineCount itself, two lines
    // before the end of the log.
    EXPECT_EQ(c.last, state.thresholds[50]) << c.lineCount;
  }
}

TEST(ScanLog, ProgressSteps) {
  struct Case {
    int64_t lines;
    int64_t linesPerStep;  // 0: no step at all
  };
  // The first threshold is floor((lines - 2) / 50): 52 lines give 1 and 102 give 2. For 51 lines
  // it is floor(49 / 50) = 0, and a log with a first threshold of 0 takes no step at all, not even
  // the later ones.
  const Case cases[] = {{51, 0}, {52, 1}, {102, 2}, {3, 0}};
  const TempFolder folder;
  for (const Case& c : cases) {
    const PassOutcome outcome = runPhases(kPhases, folder.write("log", fillerLines(c.lines)));
    EXPECT_EQ(-1, outcome.error) << c.lines;
    EXPECT_EQ(c.lines, outcome.processedLines) << c.lines;
    std::vector<StepSeen> wanted;
    if (c.linesPerStep > 0) {
      // The last number of each entry is 0 because the filler lines hold no marker.
      for (int64_t step = 1; step <= 50; ++step) wanted.push_back({step, step * c.linesPerStep, 0});
    }
    EXPECT_EQ(wanted, outcome.steps) << c.lines;
    // progressStep names the next step to take, so it ends at 51 after all fifty and stays at 1
    // when none was taken.
    EXPECT_EQ(c.linesPerStep > 0 ? 51 : 1, outcome.progressStep) << c.lines;
  }
}

TEST(ScanLog, OverlongLineFailsAtItsLine) {
  const std::string longest(32766, 'x');
  const std::string tooLong = std::string(32767, 'y') + "(AREA 5)";
  const TempFolder folder;
  struct Case {
    const char* name;
    std::string log;
    int countError;
    int scanError;
    int64_t processedLines;
    int64_t totalDownloads;
  };
  // In the first case 8 bytes give way to a marker of 8 bytes, so the line still has 32766 and its
  // marker ends at the last of them. The 20 NULs are dropped before the length is measured. A line
  // that fails adds nothing: its \"(AREA 5)\" is missing from the totals.
  const Case cases[] = {
      {"32766 bytes are read whole", crlfLines({"(AREA 1)", longest.substr(8) + "(AREA 2)", "z"}),
       -1, -1, 3, 2},
      {"32766 bytes after dropped NULs",
       crlfLines({"(AREA 1)", std::string(20, '\0') + longest, "z"}), -1, -1, 3, 1},
      {"32767 bytes fail", crlfLines({"(AREA 1)", "(AREA 1)", "(AREA 1)", tooLong, "(AREA 1)"}), 5,
       5, 3, 3},
      {"32767 bytes fail on the last line", crlfLines({"(AREA 1)", "a", "b"}) + tooLong, 5, 5, 3,
       1},
  };
  for (const Case& c : cases) {
    const std::string path = folder.write("log", c.log);
    analysis::RunState counted;
    counted.config.logPath = path;
    EXPECT_EQ(c.countError, errorNumberOf([&] { countLogLines(&counted); })) << c.name;
    // The scan runs on its own state with no count before it, to show that it finds a line too
    // long by itself.
    analysis::RunState scanned;
    scanned.config.logPath = path;
    scanned.progressStep = 1;
    EXPECT_EQ(c.scanError, errorNumberOf([&] { scanLog(&scanned, nullptr); })) << c.name;
    EXPECT_EQ(c.processedLines, scanned.processedLines) << c.name;
    EXPECT_EQ(c.totalDownloads, scanned.totalDownloads) << c.name;
  }
}

TEST(ScanLog, AreasPastTheFirst500CountInALargerTable) {
  const TempFolder folder;
  const std::string log = fillerLines(3) + crlfLines({"(AREA 550)", "(AREA 999)", "(AREA 600)"});
  // The table has 600 rows, 0 to 599: 550 has one, while 600, just past the end, and 999 count in
  // the total only.
  const PassOutcome outcome = runPhases(kPhases, folder.write("log", log), 600);
  EXPECT_EQ(-1, outcome.error);
  EXPECT_EQ(3, outcome.totalDownloads);
  EXPECT_EQ(1, outcome.downloads[550]);
  int64_t counted = 0;
  for (const int64_t downloads : outcome.downloads) counted += downloads;
  EXPECT_EQ(1, counted);  // 999 and 600 have no row in a table of rows 0 to 599
}

TEST(ScanLog, NumbersPast999OnABoardOfMoreThan999Areas) {
  // The same markers in lines each path takes: clean windows, segments and the line reader.
  const std::string markers = "(AREA 999) (AREA 1000) x(AREA 1234)(AREA 1300)";
  std::string log = recordLines(2000) + markers + "\r\n" + recordLines(2000);  // windows
  // The length is given because a literal starting with a NUL would otherwise make an empty
  // string.
  log += std::string("\0", 1) + markers + "\r\n";                              // line reader
  log += "a\n\r" + markers + "\r\n" + markers;  // an LF CR kept, and the last line
  struct Case {
    int64_t areaCount;
    std::map<size_t, int64_t> downloads;  // of the rows from 99 on; none counts below
  };
  // The markers stand in four lines, hence 4 per row. Above 999 areas a number text runs on past
  // three digits; with 999 it is cut, so 1000, 1234 and 1300 count for 100, 123 and 130.
  const Case cases[] = {
      {1300, {{999, 4}, {1000, 4}, {1234, 4}, {1300, 4}}},
      {999, {{999, 4}, {100, 4}, {123, 4}, {130, 4}}},  // three bytes of number text, as ever
  };
  const TempFolder folder;
  const std::string path = folder.write("log", log);
  for (const Case& c : cases) {
    const PassOutcome outcome =
        runPhases(kPhases, path, static_cast<size_t>(c.areaCount + 2), c.areaCount);
    EXPECT_EQ(-1, outcome.error) << c.areaCount;
    // Starting at 99 skips the records' own rows. With 999 areas the table has 1001 rows, so row
    // 1000 exists and must stay empty, which shows that the number was cut and not merely without
    // a row.
    for (size_t row = 99; row < outcome.downloads.size(); ++row) {
      const int64_t wanted = c.downloads.contains(row) ? c.downloads.at(row) : 0;
      EXPECT_EQ(wanted, outcome.downloads[row]) << c.areaCount << " areas, row " << row;
    }
  }
}

TEST(ScanLog, RunOnNumbersPast32767FailAtTheirLine) {
  const TempFolder folder;
  const std::string path =
      folder.write("log", recordLines(30) + "(AREA 123456) (AREA 999)\r\n" + recordLines(3));
  // Both runs use the same log and the same 1302 rows; only the area count differs. With 999 the
  // text is cut to 123 and counts in that row.
  const PassOutcome shortTexts = runPhases(kPhases, path, 1302, 999);
  EXPECT_EQ(-1, shortTexts.error);
  EXPECT_EQ(1, shortTexts.downloads[123]);
  // With 1300 areas the digits run on to 123456, past 32767, so the line after the 30 records
  // raises 6.
  const PassOutcome runOn = runPhases(kPhases, path, 1302, 1300);
  EXPECT_EQ(6, runOn.error);
  EXPECT_EQ(31, runOn.errorLine);
}

TEST(ScanLog, AMillionLinesCountExactly) {
  std::string log;
  // The log takes 250,000 * 10 + 750,000 * 11 = 10,750,000 bytes, so the string never has to grow.
  log.reserve(12'000'000);
  for (int line = 0; line < 1'000'000; ++line)
    log += line % 4 == 0 ? "(AREA 1)\r\n" : "(AREA 42)\r\n";
  const TempFolder folder;
  const PassOutcome outcome = runPhases(kPhases, folder.write("log", log));
  EXPECT_EQ(-1, outcome.error);
  EXPECT_EQ(999'998, outcome.lineCount);
  EXPECT_EQ(1'000'000, outcome.processedLines);
  EXPECT_EQ(1'000'000, outcome.totalDownloads);
  EXPECT_EQ(250'000, outcome.downloads[1]);
  EXPECT_EQ(750'000, outcome.downloads[42]);
  ASSERT_EQ(50u, outcome.steps.size());
  EXPECT_EQ((StepSeen{50, 999'998, 999'998}), outcome.steps.back());
}

}  // namespace
}  // namespace analysis
