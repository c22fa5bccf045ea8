#include "console/operator_screens.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "console/page_model.h"
#include "support/colours_printer.h"
#include "support/fake_clock.h"
#include "support/in_child.h"
#include "support/recording_screen.h"
#include "support/test_support.h"
#include "text/clock.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace console {
namespace {

using support::RecordingScreen;

// These codes lie above 127. The cast gives the same char value that textAt returns for such a
// cell, so the comparisons hold whether char is signed or not.
const char kLightShade = static_cast<char>(176);
const char kDarkShade = static_cast<char>(178);
const char kVertical = static_cast<char>(179);
const char kHorizontal = static_cast<char>(196);

std::string repeated(char code, int count) { return std::string(static_cast<size_t>(count), code); }
std::string blanks(int count) { return repeated(' ', count); }

// The date is the same in each reading; the pause cases compare the time of day alone.
text::ClockReading at(int hour, int minute, int second, int hundredths) {
  text::ClockReading reading;
  reading.year = 2026;
  reading.month = 12;
  reading.day = 31;
  reading.hour = hour;
  reading.minute = minute;
  reading.second = second;
  reading.hundredths = hundredths;
  return reading;
}

// Page 1 with whatever a previous screen left on it.
RecordingScreen usedPageOne(bool shown = false) {
  RecordingScreen screen(1, 1, shown);
  screen.selectPages(1, 1);
  // No check expects 15 on 4, so a cell that a later clear misses fails on its colours even where
  // its text would pass.
  screen.setColours(15, 4);
  screen.clearScreen();
  for (int row = 1; row <= kRows; ++row) {
    screen.moveCursor(row, 1, kVisibilityUnchanged);
    // 80 characters from column 1 fill the row and leave its line break pending, so row 25 can be
    // filled too without scrolling the page.
    screen.printText(repeated('#', 80));
  }
  return screen;
}

RecordingScreen welcomed() {
  RecordingScreen screen = usedPageOne();
  // The screen is not shown, so the pause is skipped and the time chosen here plays no part.
  const support::FakeClock clock(at(12, 0, 0, 0));
  // The checks expect the blanks around the welcome text in these colours.
  screen.setColours(7, 0);
  showWelcomeScreen(&screen, clock);
  return screen;
}

RecordingScreen panelled() {
  RecordingScreen screen = welcomed();
  showProgressPanel(&screen);
  return screen;
}

// Checks that every cell of the row outside columns first..last is blank in `colours`.
void expectBlankOutside(const PageModel& screen, int row, int first, int last, Colours colours) {
  // With `first` and `last` both 0 no column is left out, so the whole row must be blank. A failed
  // ASSERT leaves only this helper; the calling test goes on with its next check.
  for (int column = 1; column <= kColumns; ++column) {
    if (column >= first && column <= last) continue;
    ASSERT_EQ(" ", screen.textAt(row, column, 1)) << row << "," << column;
    ASSERT_EQ(colours, screen.coloursAt(row, column)) << row << "," << column;
  }
}

// Both ends are included. Colours also compares the blink flag, so a blinking cell fails against a
// pair given without it.
void expectColours(const PageModel& screen, int row, int first, int last, Colours colours) {
  for (int column = first; column <= last; ++column) {
    ASSERT_EQ(colours, screen.coloursAt(row, column)) << row << "," << column;
  }
}

TEST(PlaceAndColour, MovesWithTheCursorHiddenThenSetsColours) {
  PageModel screen(1, 1);
  // A new model starts with its cursor hidden. It is shown first, so that finding it hidden
  // afterwards proves that the call hid it.
  screen.moveCursor(1, 1, 1);
  placeAndColour(&screen, /*row=*/7, /*column=*/30, 14, 1);
  EXPECT_EQ(7, screen.cursorRow());
  EXPECT_EQ(30, screen.cursorColumn());
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(14, screen.foreground());
  EXPECT_EQ(1, screen.background());
}

TEST(WelcomeScreen, EveryCell) {
  const RecordingScreen recorded = welcomed();
  // The clear made by usedPageOne is taken off, which leaves exactly one for the welcome screen.
  EXPECT_EQ(1, recorded.clearCount() - 1);
  const PageModel& screen = recorded.model();
  struct Element {
    int row;
    int column;
    std::string text;
    Colours colours;
  };
  const Element elements[] = {
      {5, 26, "Welcome to QX VORN Analyzer", {9, 0}},
      {6, 38, "v1.0", {14, 0}},
      {20, 18, repeated(kHorizontal, 45), {7, 0}},
  };
  for (const Element& e : elements) {
    // The last column is column + length - 1: the title's 27 characters from column 26 cover 26 to
    // 52.
    const int length = static_cast<int>(e.text.size());
    EXPECT_EQ(e.text, screen.textAt(e.row, e.column, length)) << "row " << e.row;
    expectColours(screen, e.row, e.column, e.column + length - 1, e.colours);
    expectBlankOutside(screen, e.row, e.column, e.column + length - 1, Colours{7, 0});
  }
  // The notice fills exactly the 45 columns under the rule.
  const std::string notice = screen.textAt(21, 18, 45);
  EXPECT_NE(' ', notice.front());
  EXPECT_NE(' ', notice.back());
  // Codes above 127 fail whichever sign char has, as they are then either negative or too large.
  for (const char code : notice) {
    EXPECT_TRUE(code >= 32 && code < 127) << "notice: " << notice;
  }
  expectColours(screen, 21, 18, 62, Colours{9, 0});
  expectBlankOutside(screen, 21, 18, 62, Colours{7, 0});
  for (const int row : {1, 2, 3, 4, 7, 8, 12, 19, 22, 23, 24, 25}) {
    expectBlankOutside(screen, row, 0, 0, Colours{7, 0});
  }
  EXPECT_FALSE(screen.cursorShown());
  // 9 on 0 stay in force after the notice; the panel test expects the same pair on the cells
  // around the frame.
  EXPECT_EQ(9, screen.foreground());
  EXPECT_EQ(0, screen.background());
}

TEST(ProgressPanel, EveryCellWithGatheringData) {
  const RecordingScreen recorded = panelled();
  // One clear each for the leftovers, the welcome screen and the panel.
  EXPECT_EQ(3, recorded.clearCount());
  const PageModel& screen = recorded.model();
  const char topLeft = static_cast<char>(218), topRight = static_cast<char>(191);
  const char bottomLeft = static_cast<char>(192), bottomRight = static_cast<char>(217);
  const Colours frame{7, 1};
  // Columns 9 to 70 are 62 cells: two corners and 60 line characters.
  EXPECT_EQ(topLeft + repeated(kHorizontal, 60) + topRight, screen.textAt(4, 9, 62));
  EXPECT_EQ(bottomLeft + repeated(kHorizontal, 60) + bottomRight, screen.textAt(14, 9, 62));
  expectColours(screen, 4, 9, 70, frame);
  expectColours(screen, 14, 9, 70, frame);
  for (int row = 4; row <= 14; ++row) {
    expectColours(screen, row, 9, 9, frame);
    expectColours(screen, row, 70, 70, frame);
    expectBlankOutside(screen, row, 9, 70, Colours{9, 0});
  }
  struct Element {
    int row;
    int column;
    std::string text;
    Colours colours;
  };
  // The light bar has 49 cells, columns 15 to 63, although there are 50 steps: the last step draws
  // on column 64, which is plain panel until then.
  const Element elements[] = {
      {6, 28, "QX VORN Analyzer  v1.0", {15, 1}},
      {8, 33, "Gathering data", {14, 1}},
      {10, 15, repeated(kLightShade, 49), {9, 0}},
      {12, 15, "0", {0, 1}},
      {12, 38, "50", {0, 1}},
      {12, 62, "100", {0, 1}},
  };
  for (int row = 5; row <= 13; ++row) {
    EXPECT_EQ(std::string(1, kVertical), screen.textAt(row, 9, 1)) << row;
    EXPECT_EQ(std::string(1, kVertical), screen.textAt(row, 70, 1)) << row;
    // Cells of the interior that no element covers are blank on blue.
    for (int column = 10; column <= 69; ++column) {
      // An element covers its start column up to, but not including, start plus length: "50" at
      // column 38 covers 38 and 39. Covered cells are compared in the loop after this one.
      bool covered = false;
      for (const Element& e : elements) {
        covered = covered || (e.row == row && column >= e.column &&
                              column < e.column + static_cast<int>(e.text.size()));
      }
      if (covered) continue;
      ASSERT_EQ(" ", screen.textAt(row, column, 1)) << row << "," << column;
      ASSERT_EQ(frame, screen.coloursAt(row, column)) << row << "," << column;
    }
  }
  for (const Element& e : elements) {
    const int length = static_cast<int>(e.text.size());
    EXPECT_EQ(e.text, screen.textAt(e.row, e.column, length)) << e.text;
    expectColours(screen, e.row, e.column, e.column + length - 1, e.colours);
  }
  for (const int row : {1, 2, 3, 15, 20, 21, 25}) {
    expectBlankOutside(screen, row, 0, 0, Colours{9, 0});
  }
  EXPECT_EQ(14, screen.foreground());
  EXPECT_EQ(1, screen.background());
}

TEST(ProgressPanel, LabelChangeBlanks17ColumnsAndWritesProgressAt36) {
  // A copy of the model, which outlives the temporary recording and can be drawn on.
  PageModel screen = panelled().model();
  showProgressLabel(&screen);
  // These are columns 33 to 49. "Progress" takes 36 to 43, and the blanks around it wipe out
  // "Gathering data", which ran from 33 to 46.
  EXPECT_EQ(blanks(3) + "Progress" + blanks(6), screen.textAt(8, 33, 17));
  expectColours(screen, 8, 33, 49, Colours{14, 1});
  EXPECT_EQ(std::string(1, kVertical) + blanks(23), screen.textAt(8, 9, 24));
  EXPECT_EQ(blanks(20) + std::string(1, kVertical), screen.textAt(8, 50, 21));
  expectColours(screen, 8, 10, 32, Colours{7, 1});
  expectColours(screen, 8, 50, 69, Colours{7, 1});
  // A scan without steps leaves the bar empty and the labels unlit.
  EXPECT_EQ(repeated(kLightShade, 49), screen.textAt(10, 15, 49));
  EXPECT_EQ(blanks(1), screen.textAt(10, 64, 1));
  EXPECT_EQ((Colours{0, 1}), screen.coloursAt(12, 15));
  EXPECT_EQ((Colours{0, 1}), screen.coloursAt(12, 38));
  EXPECT_EQ((Colours{0, 1}), screen.coloursAt(12, 62));
  EXPECT_EQ(14, screen.foreground());
  EXPECT_EQ(1, screen.background());
}

TEST(ProgressPanel, FiftyStepsWithTheLabelsRelitOnTheirSteps) {
  PageModel screen = panelled().model();
  showProgressLabel(&screen);
  struct Label {
    int step;  // the step that relights it
    int column;
    std::string text;
  };
  // Step n draws on column n + 14, so step 24 reaches column 38, where "50" starts, and step 49
  // reaches column 63, the middle of "100".
  const Label labels[] = {{1, 15, "0"}, {24, 38, "50"}, {49, 62, "100"}};
  for (int step = 1; step <= 50; ++step) {
    const int column = step + 14;
    for (const Label& label : labels) {
      // Before its own step a label is still unlit, hence <= here and < after the draw: during
      // step 24 "50" goes from 0 on 1 to 7 on 1.
      const Colours expected = step <= label.step ? Colours{0, 1} : Colours{7, 1};
      ASSERT_EQ(expected, screen.coloursAt(12, label.column)) << "before step " << step;
    }
    drawProgressStep(&screen, step);
    ASSERT_EQ(std::string(1, kDarkShade), screen.textAt(10, column, 1)) << "step " << step;
    ASSERT_EQ((Colours{9, 0}), screen.coloursAt(10, column)) << "step " << step;
    // After step 49 the next column is 64, which is not part of the light bar, so the look ahead
    // stops at step 48.
    if (step < 49) {
      ASSERT_EQ(std::string(1, kLightShade), screen.textAt(10, column + 1, 1)) << "step " << step;
    }
    for (const Label& label : labels) {
      const Colours expected = step < label.step ? Colours{0, 1} : Colours{7, 1};
      ASSERT_EQ(expected, screen.coloursAt(12, label.column)) << "after step " << step;
      ASSERT_EQ(label.text, screen.textAt(12, label.column, static_cast<int>(label.text.size())));
    }
    // The colours left in force tell the two kinds of step apart: 7 on 1 after relighting a label,
    // otherwise 15 on 0, though the bar cell itself is 9 on 0.
    const bool relit = step == 1 || step == 24 || step == 49;
    ASSERT_EQ(relit ? 7 : 15, screen.foreground()) << "step " << step;
    ASSERT_EQ(relit ? 1 : 0, screen.background()) << "step " << step;
    ASSERT_FALSE(screen.cursorShown()) << "step " << step;
  }
  EXPECT_EQ(repeated(kDarkShade, 50), screen.textAt(10, 15, 50));
  EXPECT_EQ(blanks(5) + std::string(1, kVertical), screen.textAt(10, 65, 6));
  expectColours(screen, 10, 65, 70, Colours{7, 1});
  EXPECT_EQ(std::string(1, kVertical) + blanks(5), screen.textAt(10, 9, 6));
}

// Each screen reaches the display whole: a person sees it change once, when it is drawn, never
// an item at a time.
TEST(OperatorScreens, EachIsShownInOneChange) {
  struct Case {
    const char* name;
    void (*draw)(TextScreen*);
  };
  const Case cases[] = {
      {"welcome screen",
       [](TextScreen* s) { showWelcomeScreen(s, support::FakeClock(at(12, 0, 0, 40))); }},
      {"progress panel", [](TextScreen* s) { showProgressPanel(s); }},
      {"progress label", [](TextScreen* s) { showProgressLabel(s); }},
      {"step 1", [](TextScreen* s) { drawProgressStep(s, 1); }},
      {"step 2", [](TextScreen* s) { drawProgressStep(s, 2); }},
  };
  for (const Case& c : cases) {
    RecordingScreen screen(1, 1, /*shown=*/false);
    screen.selectPages(1, 1);
    const int before = screen.changeCount();
    c.draw(&screen);
    EXPECT_EQ(1, screen.changeCount() - before) << c.name;
  }
}

TEST(WelcomePause, EndsAtTheFirstReadingThatRoundsToThreeSecondsOn) {
  struct Case {
    text::ClockReading start;
    text::ClockReading end;
  };
  // The expected ends follow from rounding seconds with halves going to the even number, then
  // adding 3 to the rounded start. From 0.40, rounded to 0, the end is 2.51, because 2.50 still
  // rounds to 2. From 0.60, rounded to 1, the target is 4, and 3.50 already rounds to it. The last
  // two cases cross midnight: 58.00 aims at 61, which is second 1 of the next day, first reached
  // at 0.51.
  const Case cases[] = {
      {at(12, 0, 0, 40), at(12, 0, 2, 51)}, {at(12, 0, 0, 60), at(12, 0, 3, 50)},
      {at(12, 0, 0, 50), at(12, 0, 2, 51)}, {at(12, 0, 1, 50), at(12, 0, 4, 51)},
      {at(23, 59, 58, 0), at(0, 0, 0, 51)}, {at(23, 59, 59, 60), at(0, 0, 2, 51)},
  };
  for (const Case& c : cases) {
    PageModel screen(1, 1, /*shown=*/true);
    screen.selectPages(1, 1);
    const support::FakeClock clock(c.start);
    showWelcomeScreen(&screen, clock);
    // The clock stands where the last wait left it, so this reading is the moment the pause ended.
    const text::ClockReading end = clock.now();
    EXPECT_EQ(c.end.hour, end.hour) << c.start.second << "." << c.start.hundredths;
    EXPECT_EQ(c.end.minute, end.minute) << c.start.second << "." << c.start.hundredths;
    EXPECT_EQ(c.end.second, end.second) << c.start.second << "." << c.start.hundredths;
    EXPECT_EQ(c.end.hundredths, end.hundredths) << c.start.second << "." << c.start.hundredths;
    EXPECT_EQ("Welcome to QX VORN Analyzer", screen.textAt(5, 26, 27));
  }
}

TEST(WelcomePause, TheScreenIsRefreshedAtEachLookAtTheClock) {
  RecordingScreen screen(1, 1, /*shown=*/true);
  screen.selectPages(1, 1);
  // Each wait of the fake clock moves it on by one hundredth: 2.11 seconds are 211 waits.
  const support::FakeClock clock(at(12, 0, 0, 40));
  showWelcomeScreen(&screen, clock);
  EXPECT_EQ(51, clock.now().hundredths);
  EXPECT_EQ(211, screen.refreshCount());

  // The clock goes on from where the first pause left it; only the refresh count matters for the
  // unseen screen.
  RecordingScreen unseen(1, 1, /*shown=*/false);
  unseen.selectPages(1, 1);
  showWelcomeScreen(&unseen, clock);
  EXPECT_EQ(0, unseen.refreshCount());
}

TEST(WelcomePause, NoPauseWhenNothingIsShown) {
  PageModel screen(1, 1, /*shown=*/false);
  screen.selectPages(1, 1);
  const support::FakeClock clock(at(12, 0, 0, 40));
  showWelcomeScreen(&screen, clock);
  // The clock still reads its start, so there was no wait, yet the screen has been drawn.
  EXPECT_EQ(0, clock.now().second);
  EXPECT_EQ(40, clock.now().hundredths);
  EXPECT_EQ("v1.0", screen.textAt(6, 38, 4));
}

TEST(WelcomePause, AStopRequestEndsThePauseWithTheStop) {
  // Stop requests are process-wide: the stop is requested in a child.
  const int code = support::inChild([] {
    text::prepareStopRequests();
    // The request is made before the screen is drawn, so the result does not depend on when a
    // signal arrives.
    text::requestStop(SIGTERM);
    PageModel screen(1, 1, /*shown=*/true);
    screen.selectPages(1, 1);
    const text::SystemClock clock;
    try {
      showWelcomeScreen(&screen, clock);
    } catch (const text::RunError& error) {
      // 0 reports the expected stop, 3 a run error with another signal or with an error number,
      // and 4 a pause that returned normally.
      return error.signal == SIGTERM && error.number == 0 ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(0, code);
}

}  // namespace
}  // namespace console
