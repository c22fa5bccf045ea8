/*
 * Checks the rules of PageModel by bringing a screen to a known state, calling it and reading back
 * cells, cursor and colours. Tests that count clears or tones, or ask whether the console was
 * released, go through a RecordingScreen and read its model. The row labels make scrolling
 * visible: after one scroll "row 2" stands on row 1, while "row 25" has not moved. errorNumberOf
 * gives the number of the error a call raises, and -1 is expected where the calls are accepted.
 */
#include "console/page_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/colours_printer.h"
#include "support/recording_screen.h"
#include "support/test_support.h"

namespace console {
namespace {

using support::errorNumberOf;
using support::RecordingScreen;

std::string blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// Page 1, cleared, as a run leaves it after its first selection.
void startOnPageOne(TextScreen* screen) {
  // The selection comes first, because clearScreen fills the active page; the other way round it
  // would wipe page 0.
  screen->selectPages(1, 1);
  screen->clearScreen();
}

PageModel pageOneModel() {
  PageModel screen;
  startOnPageOne(&screen);
  return screen;
}

// Leaves the cursor just after the last label. printText makes no line break, so a label on row 25
// does not scroll the rows above it.
void writeRowLabels(TextScreen* screen, int firstRow, int lastRow) {
  for (int row = firstRow; row <= lastRow; ++row) {
    screen->moveCursor(row, 1, kVisibilityUnchanged);
    screen->printText("row " + std::to_string(row));
  }
}

TEST(PageModelPages, PageZeroComesBackAsItWasFound) {
  // Row 7 is not the bottom row, so the first selection leaves page 0 unscrolled. The 10
  // characters from column 12 put the cursor at column 22, where it must be found again.
  PageModel screen(/*cursorRow=*/7, /*cursorColumn=*/12);
  screen.printText("shell text");
  EXPECT_EQ("shell text", screen.textAt(7, 12, 10, /*page=*/0));

  screen.selectPages(1, 1);
  EXPECT_EQ(1, screen.activePage());
  EXPECT_EQ(1, screen.visiblePage());
  screen.setColours(14, 1);
  screen.clearScreen();
  writeRowLabels(&screen, 1, 25);
  screen.printLine("more");
  screen.selectPages(0, 0);

  EXPECT_EQ(0, screen.activePage());
  EXPECT_EQ(0, screen.visiblePage());
  EXPECT_EQ(7, screen.cursorRow());
  EXPECT_EQ(22, screen.cursorColumn());
  EXPECT_EQ("shell text", screen.textAt(7, 12, 10, 0));
  // Row 1 of page 0 is still blank in 7 on 0, although page 1 was cleared in 14 on 1 and written
  // on from its first row.
  EXPECT_EQ(blanks(80), screen.textAt(1, 1, 80, 0));
  EXPECT_EQ((Colours{7, 0}), screen.coloursAt(1, 1, 0));
  // The colours set on page 1 stay in force on page 0.
  EXPECT_EQ(14, screen.foreground());
  EXPECT_EQ(1, screen.background());
  // Page 1 keeps what was drawn on it: "more" on row 25 scrolled the rows above.
  EXPECT_EQ("row 2", screen.textAt(1, 1, 5, 1));
  EXPECT_EQ("row 25more", screen.textAt(25, 1, 10, 1));
}

TEST(PageModelPages, EachPageKeepsItsOwnCursor) {
  PageModel screen(3, 4);
  screen.selectPages(1, 1);
  // A page that has not been active yet starts with its cursor at row 1, column 1, not at the
  // shell's position.
  EXPECT_EQ(1, screen.cursorRow());
  EXPECT_EQ(1, screen.cursorColumn());
  screen.moveCursor(20, 30, kVisibilityUnchanged);
  screen.selectPages(0, 0);
  EXPECT_EQ(3, screen.cursorRow());
  EXPECT_EQ(4, screen.cursorColumn());
  screen.selectPages(1, 1);
  EXPECT_EQ(20, screen.cursorRow());
  EXPECT_EQ(30, screen.cursorColumn());
}

TEST(PageModelPages, SelectingTheSelectedPagesChangesNothing) {
  RecordingScreen screen;
  startOnPageOne(&screen);
  screen.moveCursor(9, 40, 1);
  screen.setColours(15, 1);
  screen.selectPages(1, 1);
  const PageModel& model = screen.model();
  EXPECT_EQ(9, model.cursorRow());
  EXPECT_EQ(40, model.cursorColumn());
  EXPECT_TRUE(model.cursorShown());
  EXPECT_EQ(15, model.foreground());
  EXPECT_EQ(1, model.background());
  // The one clear is that of startOnPageOne; selecting the same pages again must not add another.
  EXPECT_EQ(1, screen.clearCount());
}

TEST(PageModelPages, SelectionKeepsColoursAndCursorVisibility) {
  PageModel screen = pageOneModel();
  screen.moveCursor(1, 1, 1);
  // Both values are above what a cell can hold. The model reports them as they were set, 30 and 9,
  // not reduced to 14 and 1.
  screen.setColours(30, 9);
  screen.selectPages(0, 0);
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_EQ(30, screen.foreground());
  EXPECT_EQ(9, screen.background());
}

TEST(PageModelStart, ShellCursorOnTheBottomRowMovesTheShellTextUp) {
  PageModel screen(25, 1);
  writeRowLabels(&screen, 1, 25);
  // The column is set to 5 so that the test can tell a cursor that only moved up to row 24 from
  // one sent back to column 1.
  screen.moveCursor(25, 5, kVisibilityUnchanged);

  screen.selectPages(1, 1);
  screen.clearScreen();
  screen.printLine("page one");
  screen.selectPages(0, 0);

  EXPECT_EQ(24, screen.cursorRow());
  EXPECT_EQ(5, screen.cursorColumn());
  // Page 0 scrolled once at the selection: "row 1" is gone, "row 24" moved to row 23, and row 24
  // is blank. Row 25 lies outside the text window and keeps its label.
  EXPECT_EQ("row 2", screen.textAt(1, 1, 5, 0));
  EXPECT_EQ("row 24", screen.textAt(23, 1, 6, 0));
  EXPECT_EQ(blanks(80), screen.textAt(24, 1, 80, 0));
  EXPECT_EQ("row 25", screen.textAt(25, 1, 6, 0));
}

TEST(PageModelStart, ShellCursorElsewhereLeavesPageZeroAlone) {
  // 24 is the edge case: it is the last row of the text window, but the start rule applies to row
  // 25 alone.
  for (const int row : {1, 23, 24}) {
    PageModel screen(row, 1);
    writeRowLabels(&screen, 1, 25);
    screen.moveCursor(row, 3, kVisibilityUnchanged);
    screen.selectPages(1, 1);
    screen.selectPages(0, 0);
    EXPECT_EQ(row, screen.cursorRow()) << "row " << row;
    EXPECT_EQ("row 1 ", screen.textAt(1, 1, 6, 0)) << "row " << row;
    EXPECT_EQ("row 24", screen.textAt(24, 1, 6, 0)) << "row " << row;
  }
}

TEST(PageModelStart, OnlyTheFirstSelectionAppliesTheStartRule) {
  PageModel screen(25, 1);
  writeRowLabels(&screen, 1, 3);
  screen.moveCursor(25, 1, kVisibilityUnchanged);
  screen.selectPages(1, 1);
  screen.selectPages(0, 0);
  // The cursor goes back to the bottom row, so a second start rule would have something to act on.
  // It would put "row 3" on row 1 and the cursor on row 24.
  screen.moveCursor(25, 1, kVisibilityUnchanged);
  screen.selectPages(1, 1);
  screen.selectPages(0, 0);
  EXPECT_EQ(25, screen.cursorRow());
  EXPECT_EQ("row 2", screen.textAt(1, 1, 5, 0));
}

TEST(PageModelLines, LineBreakOnRow24ScrollsTheTextWindowOnly) {
  PageModel screen = pageOneModel();
  writeRowLabels(&screen, 1, 25);
  screen.setColours(14, 1);
  // "row 24" ends at column 6, so "end" from column 10 leaves three blanks between them. The whole
  // text must turn up on row 23 after the scroll.
  screen.moveCursor(24, 10, kVisibilityUnchanged);
  screen.printLine("end");

  EXPECT_EQ(24, screen.cursorRow());
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ("row 2", screen.textAt(1, 1, 5));
  EXPECT_EQ("row 24   end", screen.textAt(23, 1, 12));
  EXPECT_EQ(blanks(80), screen.textAt(24, 1, 80));
  // The row that scrolls in is blank in the colours in force at the break, 14 on 1, while row 25
  // keeps the 7 on 0 it was written in.
  for (int column = 1; column <= kColumns; ++column) {
    ASSERT_EQ((Colours{14, 1}), screen.coloursAt(24, column)) << "column " << column;
  }
  EXPECT_EQ("row 25", screen.textAt(25, 1, 6));
  EXPECT_EQ((Colours{7, 0}), screen.coloursAt(25, 1));
}

TEST(PageModelLines, LineBreakOnRow25ScrollsAndStaysOnRow24) {
  PageModel screen = pageOneModel();
  writeRowLabels(&screen, 1, 25);
  // "row 25" ends at column 6, so column 7 stays blank and "!" lands on column 8. The text stays
  // on row 25 while the rows above scroll, and the cursor goes up to row 24.
  screen.moveCursor(25, 8, kVisibilityUnchanged);
  screen.printLine("!");
  EXPECT_EQ(24, screen.cursorRow());
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ("row 2", screen.textAt(1, 1, 5));
  EXPECT_EQ(blanks(80), screen.textAt(24, 1, 80));
  EXPECT_EQ("row 25 !", screen.textAt(25, 1, 8));
}

TEST(PageModelLines, LineBreakAboveRow24MovesDownOneRow) {
  PageModel screen = pageOneModel();
  screen.moveCursor(5, 30, kVisibilityUnchanged);
  screen.printLine("x");
  EXPECT_EQ(6, screen.cursorRow());
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ("x", screen.textAt(5, 30, 1));
}

TEST(PageModelLines, FitRule) {
  struct Case {
    const char* name;
    int column;
    int length;
    int firstRow;  // where the item's first character lands
    int firstColumn;
    int endRow;  // the cursor after the item
    int endColumn;
  };
  // The space left is 81 minus the column. At column 79 that is 2, so 3 characters move to row 11
  // whole while 2 stay. 80 characters at column 2 have 79 columns and move as well. An item at
  // column 1 does not break first: 100 characters put 80 on row 10 and 20 on row 11, ending at
  // column 21. An end column of 81 means that the row is full and its break is pending.
  const Case cases[] = {
      {"3 characters at column 79 break first", 79, 3, 11, 1, 11, 4},
      {"2 characters at column 79 fill the row", 79, 2, 10, 79, 10, 81},
      {"80 characters at column 1", 1, 80, 10, 1, 10, 81},
      {"80 characters at column 2 break first", 2, 80, 11, 1, 11, 81},
      {"100 characters at column 1 run on", 1, 100, 10, 1, 11, 21},
      {"1 character at column 80", 80, 1, 10, 80, 10, 81},
      {"empty item at column 80", 80, 0, 10, 80, 10, 80},
  };
  for (const Case& c : cases) {
    PageModel screen = pageOneModel();
    screen.moveCursor(10, c.column, kVisibilityUnchanged);
    std::string item;
    // The item starts with "a", which marks where its first character landed.
    for (int at = 0; at < c.length; ++at) item += static_cast<char>('a' + at % 26);
    screen.printText(item);
    EXPECT_EQ(c.endRow, screen.cursorRow()) << c.name;
    EXPECT_EQ(c.endColumn, screen.cursorColumn()) << c.name;
    if (c.length > 0) {
      EXPECT_EQ("a", screen.textAt(c.firstRow, c.firstColumn, 1)) << c.name;
    }
    // An item that breaks first must leave nothing behind on row 10, or it would have been split.
    if (c.firstRow == 11) {
      EXPECT_EQ(blanks(80), screen.textAt(10, 1, 80)) << c.name;
    }
  }
}

TEST(PageModelLines, ColumnEightyThenLineBreakMovesOneRow) {
  PageModel screen = pageOneModel();
  screen.moveCursor(3, 1, kVisibilityUnchanged);
  // The 80 characters leave the cursor at column 81. The line break of printLine uses up that
  // pending break, so the cursor goes to row 4, not row 5.
  screen.printLine(std::string(80, '#'));
  EXPECT_EQ(4, screen.cursorRow());
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(std::string(80, '#'), screen.textAt(3, 1, 80));
  EXPECT_EQ(blanks(80), screen.textAt(4, 1, 80));
}

TEST(PageModelLines, PrintNumberLine) {
  struct Case {
    int64_t value;
    std::string written;
  };
  // A number is followed by one blank, and zero and positive numbers also have a blank where the
  // minus sign would stand.
  const Case cases[] = {{62, " 62 "}, {-5, "-5 "}, {0, " 0 "}, {32767, " 32767 "}};
  for (const Case& c : cases) {
    PageModel screen = pageOneModel();
    screen.moveCursor(2, 41, kVisibilityUnchanged);
    screen.printNumberLine(c.value);
    // One column more than the item is read, to show that nothing follows it.
    EXPECT_EQ(c.written + " ", screen.textAt(2, 41, static_cast<int>(c.written.size()) + 1))
        << c.value;
    EXPECT_EQ(3, screen.cursorRow()) << c.value;
    EXPECT_EQ(1, screen.cursorColumn()) << c.value;
  }
}

TEST(PageModelLines, NumberItemFollowsTheFitRule) {
  PageModel screen = pageOneModel();
  screen.moveCursor(2, 1, kVisibilityUnchanged);
  // 77 dots leave columns 78 to 80 free. The item " 62 " needs 4, so it moves to row 3. Its
  // trailing blank counts: without it the item would fit on row 2.
  screen.printText(std::string(77, '.'));
  screen.printNumberLine(62);
  EXPECT_EQ(" 62 ", screen.textAt(3, 1, 4));
  EXPECT_EQ(4, screen.cursorRow());
}

TEST(PageModelColours, ClearFillsThePageInTheColoursInForce) {
  struct Case {
    int foreground;
    int background;
    Colours cell;
  };
  // A foreground of 16 or more sets blink and loses 16, and a background of 8 or more loses 8, so
  // 16 on 8 becomes blinking 0 on 0.
  const Case cases[] = {
      {9, 0, {9, 0}}, {14, 1, {14, 1}}, {30, 12, {14, 4, true}}, {16, 8, {0, 0, true}}};
  for (const Case& c : cases) {
    RecordingScreen screen;
    startOnPageOne(&screen);
    writeRowLabels(&screen, 1, 25);
    screen.setColours(c.foreground, c.background);
    screen.moveCursor(9, 9, kVisibilityUnchanged);
    screen.clearScreen();
    const PageModel& model = screen.model();
    EXPECT_EQ(1, model.cursorRow());
    EXPECT_EQ(1, model.cursorColumn());
    // One clear comes from startOnPageOne and one from the call being tested.
    EXPECT_EQ(2, screen.clearCount());
    for (int row = 1; row <= kRows; ++row) {
      ASSERT_EQ(blanks(80), model.textAt(row, 1, 80)) << c.foreground << " row " << row;
      for (int column = 1; column <= kColumns; ++column) {
        ASSERT_EQ(c.cell, model.coloursAt(row, column))
            << c.foreground << " on " << c.background << " at " << row << "," << column;
      }
    }
  }
}

TEST(PageModelColours, CellsKeepTheColoursTheyWereWrittenIn) {
  PageModel screen = pageOneModel();
  screen.moveCursor(1, 1, kVisibilityUnchanged);
  screen.setColours(31, 15);
  screen.printText("a");
  screen.setColours(9, 1);
  screen.printText("b");
  // Setting colours must not repaint cells already written. Column 3 was not written after the
  // clear, so it still has the clear's 7 on 0.
  screen.setColours(7, 0);
  EXPECT_EQ((Colours{15, 7, true}), screen.coloursAt(1, 1));
  EXPECT_EQ((Colours{9, 1, false}), screen.coloursAt(1, 2));
  EXPECT_EQ((Colours{7, 0}), screen.coloursAt(1, 3));
}

TEST(PageModelCursor, VisibilityFollowsTheThirdArgument) {
  PageModel screen = pageOneModel();
  EXPECT_FALSE(screen.cursorShown());
  screen.moveCursor(1, 1, 1);
  EXPECT_TRUE(screen.cursorShown());
  // kVisibilityUnchanged is tried while the cursor is shown; with a hidden cursor, a call that
  // wrongly hid it would go unnoticed.
  screen.moveCursor(2, 2, kVisibilityUnchanged);
  EXPECT_TRUE(screen.cursorShown());
  screen.moveCursor(3, 3, 0);
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(3, screen.cursorRow());
  EXPECT_EQ(3, screen.cursorColumn());
}

TEST(PageModelErrors, OutOfRangeArgumentsRaise5AndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(TextScreen*)> call;
  };
  // Each call has at least one value just outside its range. "active page 2" and "visible page 2"
  // pair a bad page with a good one, so both arguments must be checked.
  const Case cases[] = {
      {"page 2", [](TextScreen* s) { s->selectPages(2, 2); }},
      {"active page 2", [](TextScreen* s) { s->selectPages(2, 1); }},
      {"visible page 2", [](TextScreen* s) { s->selectPages(1, 2); }},
      {"page -1", [](TextScreen* s) { s->selectPages(-1, 0); }},
      {"row 0", [](TextScreen* s) { s->moveCursor(0, 1, 0); }},
      {"row 26", [](TextScreen* s) { s->moveCursor(26, 1, 0); }},
      {"column 0", [](TextScreen* s) { s->moveCursor(1, 0, 0); }},
      {"column 81", [](TextScreen* s) { s->moveCursor(1, 81, 0); }},
      {"visibility 2", [](TextScreen* s) { s->moveCursor(1, 1, 2); }},
      {"visibility -2", [](TextScreen* s) { s->moveCursor(1, 1, -2); }},
      {"foreground 32", [](TextScreen* s) { s->setColours(32, 0); }},
      {"foreground -1", [](TextScreen* s) { s->setColours(-1, 0); }},
      {"background 16", [](TextScreen* s) { s->setColours(7, 16); }},
      {"background -1", [](TextScreen* s) { s->setColours(7, -1); }},
      {"frequency 36", [](TextScreen* s) { s->playTone(36, 3); }},
      {"frequency 32768", [](TextScreen* s) { s->playTone(32768, 3); }},
      {"duration -1", [](TextScreen* s) { s->playTone(1200, -1); }},
      {"duration 65536", [](TextScreen* s) { s->playTone(1200, 65536); }},
  };
  for (const Case& c : cases) {
    RecordingScreen screen;
    startOnPageOne(&screen);
    // This state differs from a new model's in page, cursor, visibility and colours, so a call
    // that resets or half applies its arguments before raising the error is caught.
    screen.moveCursor(5, 6, 1);
    screen.setColours(14, 1);
    EXPECT_EQ(5, errorNumberOf([&] { c.call(&screen); })) << c.name;
    const PageModel& model = screen.model();
    EXPECT_EQ(1, model.activePage()) << c.name;
    EXPECT_EQ(1, model.visiblePage()) << c.name;
    EXPECT_EQ(5, model.cursorRow()) << c.name;
    EXPECT_EQ(6, model.cursorColumn()) << c.name;
    EXPECT_TRUE(model.cursorShown()) << c.name;
    EXPECT_EQ(14, model.foreground()) << c.name;
    EXPECT_EQ(1, model.background()) << c.name;
    EXPECT_EQ(0, screen.toneCount()) << c.name;
  }
}

TEST(PageModelErrors, ArgumentsAtTheEdgesOfTheirRanges) {
  PageModel screen = pageOneModel();
  // These values lie on or just inside the limits that the previous test oversteps, such as
  // 65535.99 ticks against the refused 65536. Pages 0 and 1 show that the active and the visible
  // page may differ.
  EXPECT_EQ(-1, errorNumberOf([&] {
    screen.moveCursor(25, 80, 0);
    screen.moveCursor(1, 1, 1);
    screen.setColours(31, 15);
    screen.setColours(0, 0);
    screen.playTone(37, 0);
    screen.playTone(32767, 65535.99L);
    screen.selectPages(0, 1);
  }));
}

TEST(PageModelErrors, SinglePageConsoleRefusesPageOne) {
  // With one page the valid numbers end at 0, so page 1 is refused and the cursor stays on row 4.
  // Selecting page 0 must still work afterwards.
  PageModel screen(4, 1, false, /*pageCount=*/1);
  EXPECT_EQ(5, errorNumberOf([&] { screen.selectPages(1, 1); }));
  EXPECT_EQ(0, screen.activePage());
  EXPECT_EQ(4, screen.cursorRow());
  screen.selectPages(0, 0);
  EXPECT_EQ(0, screen.activePage());
}

TEST(PageModelTone, CountsTonesWithADuration) {
  RecordingScreen screen;
  startOnPageOne(&screen);
  screen.playTone(1200, 3);
  // A tone of 0 ticks is accepted but not counted, while half a tick is, which makes 2 out of 3
  // calls.
  screen.playTone(1200, 0);
  screen.playTone(440, 0.5L);
  EXPECT_EQ(2, screen.toneCount());
}

TEST(PageModelRelease, ShowsPageZeroWithItsCursorVisible) {
  RecordingScreen screen(12, 3);
  screen.selectPages(1, 1);
  screen.clearScreen();
  // The cursor is hidden and far from its place on page 0, so the release has to restore the
  // position, row 12 and column 3, and show the cursor as well.
  screen.moveCursor(20, 20, 0);
  EXPECT_FALSE(screen.released());
  screen.releaseConsole();
  EXPECT_TRUE(screen.released());
  const PageModel& model = screen.model();
  EXPECT_EQ(0, model.activePage());
  EXPECT_EQ(0, model.visiblePage());
  EXPECT_EQ(12, model.cursorRow());
  EXPECT_EQ(3, model.cursorColumn());
  EXPECT_TRUE(model.cursorShown());
  EXPECT_EQ(blanks(80), model.textAt(20, 1, 80, 0));
}

TEST(PageModelShown, ReportsWhatItWasBuiltWith) {
  EXPECT_FALSE(PageModel().isShown());
  EXPECT_TRUE(PageModel(1, 1, true).isShown());
}

}  // namespace
}  // namespace console
