#include "run/run_analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/page_model.h"
#include "support/colours_printer.h"
#include "support/fake_clock.h"
#include "support/in_child.h"
#include "support/recording_screen.h"
#include "support/test_support.h"
#include "text/clock.h"
#include "text/stop_request.h"

namespace run {
namespace {

using support::errorNumberOf;
using support::TempFolder;

namespace fs = std::filesystem;
using console::Colours;

// Runs whole analyses in a temporary board folder, on the page model and a fake clock.
class RunAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::current_path(folder_.path()); }
  // The current folder belongs to the whole process, so it is put back for the next test. This
  // happens before folder_ is destroyed, which would otherwise still be the folder the process
  // stands in.
  void TearDown() override { fs::current_path(home_); }

  // Binary mode keeps the CR LF pairs as given. The unnamed stream closes at the end of the
  // statement, so the bytes are in the file before a run opens it.
  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a bulletin that was not written
  // fails the comparison that follows.
  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int run(const std::vector<std::string>& directories = {}) {
    return runAnalysisWith(&screen_, clock_, directories);
  }
  // The message lines the run printed after the trap's lines.
  const std::vector<std::string>& messageLines() const { return model().messageLines(); }
  using Lines = std::vector<std::string>;
  // What the run left on the screen's pages.
  const console::PageModel& model() const { return screen_.model(); }

  // Must be read when the fixture is constructed, before SetUp changes the current folder.
  const fs::path home_ = fs::current_path();
  const TempFolder folder_;
  // The cursor's row decides where the error lines are looked for: row 3 of page 0. With shown
  // true, runPhases counts the log first and then scans it with progress steps, instead of doing
  // both in one read.
  support::RecordingScreen screen_{/*cursorRow=*/3, /*cursorColumn=*/1, /*shown=*/true};
  // The bulletins print this date month first, as 12-09-2026.
  support::FakeClock clock_{text::ClockReading{2026, 12, 9, 12, 0, 0, 40}};
};

// The log, the two bulletins, then two areas: Games is AREA 1 and Utilities is AREA 2 in the log
// lines below.
const char kConfig[] = "board.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n";
const char kMissing[] = "A file(s) specified in QXVORNS.CFG does not exist... aborting...";

// Every third line belongs to area 2 and the others to area 1, so 60 lines give 40 and 20, and 10
// lines give 7 and 3.
std::string logOfLines(int count) {
  std::string log;
  for (int k = 1; k <= count; ++k) log += k % 3 == 0 ? "get (AREA 2)\r\n" : "get (AREA 1)\r\n";
  return log;
}

TEST_F(RunAnalysisTest, CompleteRunWritesBothReportsAndHandsTheConsoleBack) {
  writeFile("qxvorn.cfg", kConfig);
  // Long enough for progress steps to be drawn, which the colour check on page 1 below depends on;
  // ten lines would draw none.
  writeFile("board.log", logOfLines(60));
  EXPECT_EQ(0, run());
  EXPECT_EQ(4, screen_.clearCount());  // welcome, panel, and one before each report
  EXPECT_EQ(0, screen_.toneCount());
  EXPECT_TRUE(screen_.released());
  // The run selects page 1 for its drawing, so the shell's page 0 has to be active and visible
  // again by the end.
  EXPECT_EQ(0, model().activePage());
  EXPECT_EQ(0, model().visiblePage());
  EXPECT_EQ(std::string(80, ' '), model().textAt(3, 1, 80, 0));  // the shell's page untouched
  // Page 1 was cleared before the ranked report in the colours of the last progress step.
  EXPECT_EQ(std::string(80, ' '), model().textAt(10, 1, 80));
  EXPECT_EQ((Colours{15, 0}), model().coloursAt(10, 15));
  const std::string ranked = readFile("ranked.bbs");
  // The shares are cut, not rounded: 40 of 60 is 66.67 percent and shows as 66, and 20 of 60 shows
  // as 33.
  EXPECT_NE(std::string::npos, ranked.find("Games                     40  (66%)"));
  EXPECT_NE(std::string::npos, ranked.find("Utilities                 20  (33%)"));
  EXPECT_NE(std::string::npos,
            readFile("areas.bbs").find("logged:  60   Log processed 12-09-2026"));
  EXPECT_EQ(Lines{}, messageLines());
}

TEST_F(RunAnalysisTest, MissingConfigurationShowsOneLineInTheShellColours) {
  EXPECT_EQ(53, run());
  EXPECT_EQ(0, screen_.clearCount());  // the welcome screen never came
  EXPECT_EQ(1, screen_.toneCount());
  EXPECT_EQ(kMissing, model().textAt(3, 1, 64, 0));
  EXPECT_EQ((Colours{7, 0}), model().coloursAt(3, 1, 0));
  // Error 53 has a single line; the advice on a second line comes with the other errors, as with
  // 62 below.
  EXPECT_EQ(std::string(80, ' '), model().textAt(4, 1, 80, 0));
  EXPECT_EQ(Lines{"qxvorn: qxvorn.cfg: No such file or directory"}, messageLines());
  EXPECT_TRUE(screen_.released());
  EXPECT_FALSE(fs::exists("areas.bbs"));
}

// The configuration is good here, so the welcome screen and the panel clear the screen once each
// before the missing log ends the run. The two clears that come before the bulletins are not
// reached.
TEST_F(RunAnalysisTest, MissingLogFailsAfterThePanelInTheLabelColours) {
  writeFile("qxvorn.cfg", kConfig);
  EXPECT_EQ(53, run());
  EXPECT_EQ(2, screen_.clearCount());
  EXPECT_EQ("QX VORN Analyzer  v1.0", model().textAt(6, 28, 22));  // the panel stays on page 1
  EXPECT_EQ("Gathering data", model().textAt(8, 33, 14));
  EXPECT_EQ(kMissing, model().textAt(3, 1, 64, 0));
  // The error line on page 0 takes the colours last used for drawing on page 1. Without a
  // configuration nothing had been drawn, and the line kept the shell's 7 on 0.
  EXPECT_EQ((Colours{14, 1}), model().coloursAt(3, 1, 0));
  EXPECT_EQ(Lines{"qxvorn: board.log: No such file or directory"}, messageLines());
  EXPECT_FALSE(fs::exists("areas.bbs"));
}

TEST_F(RunAnalysisTest, OtherErrorsShowTheNumberAndTheAdvice) {
  // Three lines name the log and both bulletins but leave out the fourth, where the areas start;
  // that is error 62.
  writeFile("qxvorn.cfg", "board.log\r\nareas.bbs\r\nranked.bbs\r\n");
  EXPECT_EQ(62, run());
  EXPECT_EQ("Unspecified error has occurred.... Error  62 ", model().textAt(3, 1, 45, 0));
  // The message fills columns 1 to 45, its closing space included, and the remaining 35 of the 80
  // columns must be blank.
  EXPECT_EQ(std::string(35, ' '), model().textAt(3, 46, 35, 0));
  EXPECT_EQ("Please check the location of all files, and whether the drive is ready.",
            model().textAt(4, 1, 71, 0));
  EXPECT_EQ(Lines{"qxvorn: qxvorn.cfg: fewer than 4 lines"}, messageLines());
}

// The pair is checked before either is written: a ranked bulletin that cannot be written leaves
// the first one as it was, and nothing beside it.
TEST_F(RunAnalysisTest, FailedRankedReportLeavesTheFirstOneAsItWas) {
  // Only the ranked path is bad. The paths are checked after the log has been scanned and before
  // the first bulletin is written, so the good areas.bbs must not be replaced either.
  writeFile("qxvorn.cfg", "board.log\r\nareas.bbs\r\nno/such/dir.bbs\r\nGames\r\n");
  writeFile("board.log", logOfLines(10));
  writeFile("areas.bbs", "old\r\n");
  EXPECT_EQ(76, run());
  EXPECT_EQ("old\r\n", readFile("areas.bbs"));
  EXPECT_EQ(std::vector<std::string>({"areas.bbs", "board.log", "qxvorn.cfg"}),
            support::entriesOf(folder_.path()));
  // A short log draws no progress step: the last colours are the label's.
  EXPECT_EQ((Colours{14, 1}), model().coloursAt(3, 1, 0));
  EXPECT_EQ(Lines{"qxvorn: no/such/dir.bbs: No such file or directory"}, messageLines());
}

// The empty fourth line meets the minimum of four lines that the three-line file above misses, yet
// it names no area. The run must then complete, although the log still mentions areas 1 and 2.
TEST_F(RunAnalysisTest, ConfigurationWithoutAreasStillWritesBothReports) {
  writeFile("qxvorn.cfg", "board.log\r\nareas.bbs\r\nranked.bbs\r\n\r\n");
  writeFile("board.log", logOfLines(5));
  EXPECT_EQ(0, run());
  for (const char* name : {"areas.bbs", "ranked.bbs"}) {
    const std::string report = readFile(name);
    EXPECT_EQ(10, std::count(report.begin(), report.end(), '\n')) << name;
  }
}

TEST_F(RunAnalysisTest, TheDirectoriesAreEnteredFirstEachFromTheOneBefore) {
  fs::create_directories("boards/main");
  writeFile("boards/main/qxvorn.cfg", kConfig);
  writeFile("boards/main/board.log", logOfLines(6));
  // A decoy: if the folders were not entered first, this one-line file would be read and the run
  // would fail instead of returning 0.
  writeFile("qxvorn.cfg", "a qxvorn.cfg that must not be read\r\n");
  EXPECT_EQ(0, run({"boards", "main"}));
  // The run leaves the process in the last folder entered, so the relative "ranked.bbs" below
  // means the one in boards/main.
  EXPECT_EQ(folder_.path() / "boards/main", fs::current_path());
  EXPECT_TRUE(fs::exists("ranked.bbs"));
  EXPECT_FALSE(fs::exists(folder_.path() / "ranked.bbs"));
  EXPECT_EQ(Lines{}, messageLines());
}

TEST_F(RunAnalysisTest, ADirectoryThatCannotBeEnteredIs76BeforeAnythingIsRead) {
  struct Case {
    std::vector<std::string> directories;
    std::string messageLine;
  };
  fs::create_directories("boards");
  writeFile("boards/notes.txt", "");
  const Case cases[] = {
      {{"nowhere"}, "qxvorn: nowhere: No such file or directory"},
      // A folder in a folder -C entered is named from where the command was typed.
      {{"boards", "nowhere"}, "qxvorn: boards/nowhere: No such file or directory"},
      {{"boards", "notes.txt"}, "qxvorn: boards/notes.txt: Not a directory"},
      {{"boards", folder_.path().string() + "/gone"},
       "qxvorn: " + folder_.path().string() + "/gone: No such file or directory"},
      {{""}, "qxvorn: -C '': an empty directory name"},
  };
  for (const Case& c : cases) {
    fs::current_path(folder_.path());
    support::RecordingScreen screen(/*cursorRow=*/3, /*cursorColumn=*/1, /*shown=*/true);
    EXPECT_EQ(76, runAnalysisWith(&screen, clock_, c.directories)) << c.messageLine;
    EXPECT_EQ("Unspecified error has occurred.... Error  76 ", screen.model().textAt(3, 1, 45, 0))
        << c.messageLine;
    EXPECT_EQ(Lines{c.messageLine}, screen.model().messageLines());
    EXPECT_EQ(0, screen.clearCount()) << c.messageLine << ": nothing drawn";
    EXPECT_EQ(1, screen.toneCount()) << c.messageLine;
  }
}

TEST_F(RunAnalysisTest, AStopPrintsNoMessageLine) {
  writeFile("qxvorn.cfg", kConfig);
  writeFile("board.log", logOfLines(6));
  // The stop stays with the child that asks for it.
  const std::string blankRow(80, ' ');
  const int status = support::inChild([this, &blankRow] {
    // The stop is already pending when the run starts, with a configuration and a log that would
    // otherwise let it finish. The child returns the run's status only if no message line and no
    // error line appeared, and 1 otherwise, so 143 proves both the status and the silence.
    text::prepareStopRequests();
    text::requestStop(15);
    const int stopped = run();
    const bool silent = messageLines().empty() && model().textAt(3, 1, 80, 0) == blankRow;
    return silent ? stopped : 1;
  });
  EXPECT_EQ(128 + 15, status);
}

TEST_F(RunAnalysisTest, ASecondRunOnTheBoardEndsAt70AndTouchesNothing) {
  writeFile("qxvorn.cfg", kConfig);
  writeFile("board.log", logOfLines(10));
  writeFile("areas.bbs", "old areas\r\n");
  // The run that holds the board: the lock on its folder.
  const int holder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, flock(holder, LOCK_EX));
  EXPECT_EQ(70, run());
  EXPECT_EQ(0, screen_.clearCount());  // ended before the welcome screen
  EXPECT_EQ("Unspecified error has occurred.... Error  70 ", model().textAt(3, 1, 45, 0));
  std::string name = readFile("/proc/self/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  EXPECT_EQ(Lines{"qxvorn: qxvorn.cfg: another process holds the board's lock (process " +
                  std::to_string(getpid()) + ", " + name + ")"},
            messageLines());
  EXPECT_EQ("old areas\r\n", readFile("areas.bbs"));
  EXPECT_FALSE(fs::exists("ranked.bbs"));
  close(holder);
  EXPECT_EQ(0, run()) << "the board is free again";
  EXPECT_TRUE(fs::exists("ranked.bbs"));
}

}  // namespace
}  // namespace run
