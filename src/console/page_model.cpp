/*
 * Keeps a paged text screen as one array of cells per page. printText, printLine and
 * printNumberLine go through writeItem, which applies the fit rule, stores characters in the
 * colours in force and calls lineBreak, which scrolls at the foot of the text window. row_ and
 * column_ are the active page's cursor, exchanged with cursors_ when pages are switched. Arguments
 * are checked before any state changes, so a refused call leaves the screen as it was.
 */
#include "console/page_model.h"

#include <cmath>

#include "text/numbers.h"
#include "text/run_error.h"

namespace console {
namespace {

// Rows 1 to 24 scroll; row 25 stays in place.
constexpr int kTextWindowRows = 24;

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

PageModel::PageModel(int cursorRow, int cursorColumn, bool shown, int pageCount)
    : shown_(shown), row_(cursorRow), column_(cursorColumn) {
  // Column 81 is accepted: it stands for a full row whose line break is pending. The check
  // precedes the resizes, where a negative count would become a huge size_t.
  if (pageCount < 1 || !inRange(cursorRow, 1, kRows) || !inRange(cursorColumn, 1, kColumns + 1)) {
    text::raiseError(text::kIllegalFunctionCall);
  }
  pages_.resize(static_cast<size_t>(pageCount));
  cursors_.resize(static_cast<size_t>(pageCount));
}

void PageModel::selectPages(int active, int visible) {
  const bool same = active == active_ && visible == visible_;
  if (!same && (!inRange(active, 0, pageCount() - 1) || !inRange(visible, 0, pageCount() - 1))) {
    text::raiseError(text::kIllegalFunctionCall);
  }
  // Applies to the first accepted selection, even of the pages already selected. Page 0 is still
  // active then, so its text scrolls.
  if (!started_) {
    // The shell's cursor on the bottom row: its text moves up so that the cursor sits in the
    // text window.
    started_ = true;
    if (row_ == kRows) {
      scrollTextWindow();
      row_ = kTextWindowRows;
    }
  }
  if (same) return;
  // The cursor must be saved before active_ changes, or it would land under the new page.
  cursors_[static_cast<size_t>(active_)] = Cursor{row_, column_};
  active_ = active;
  visible_ = visible;
  row_ = cursors_[static_cast<size_t>(active_)].row;
  column_ = cursors_[static_cast<size_t>(active_)].column;
}

void PageModel::clearScreen() {
  activeCells().fill(blankCell());
  row_ = 1;
  column_ = 1;
}

void PageModel::moveCursor(int row, int column, int visibility) {
  if (!inRange(row, 1, kRows) || !inRange(column, 1, kColumns) ||
      !inRange(visibility, kVisibilityUnchanged, 1)) {
    text::raiseError(text::kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
  if (visibility != kVisibilityUnchanged) cursorShown_ = visibility == 1;
}

void PageModel::setColours(int foreground, int background) {
  if (!inRange(foreground, 0, 31) || !inRange(background, 0, 15))
    text::raiseError(text::kIllegalFunctionCall);
  foreground_ = foreground;
  background_ = background;
}

void PageModel::printText(std::string_view text) { writeItem(text); }

void PageModel::printLine(std::string_view text) {
  writeItem(text);
  lineBreak();
}

void PageModel::printNumberLine(int64_t value) {
  writeItem(numberItem(value));
  lineBreak();
}

void PageModel::playTone(int frequency, long double ticks) {
  // NaN needs its own test because its comparisons are false.
  if (!inRange(frequency, 37, 32767) || std::isnan(ticks) || ticks < 0 || ticks >= 65536) {
    text::raiseError(text::kIllegalFunctionCall);
  }
}

void PageModel::releaseConsole() {
  if (active_ != 0 || visible_ != 0) {
    cursors_[static_cast<size_t>(active_)] = Cursor{row_, column_};
    active_ = 0;
    visible_ = 0;
    row_ = cursors_[0].row;
    column_ = cursors_[0].column;
  }
  cursorShown_ = true;
}

// Column 79 leaves 81 - 79 = 2 columns, so 3 characters break first. At column 1 a break would
// gain nothing, and longer items run on.
bool PageModel::breaksBefore(size_t length) const {
  return column_ > 1 && length > static_cast<size_t>(kColumns + 1 - column_);
}

std::string PageModel::numberItem(int64_t value) { return text::renderInt(value) + " "; }

std::string PageModel::textAt(int row, int column, int length, int page) const {
  std::string codes;
  if (!inRange(row, 1, kRows) || !inRange(page, 0, pageCount() - 1)) return codes;
  // A start column outside 1 to 80 gives an empty string.
  for (int at = column; at < column + length && inRange(at, 1, kColumns); ++at) {
    codes.push_back(static_cast<char>(cellAt(row, at, page).code));
  }
  return codes;
}

Colours PageModel::coloursAt(int row, int column, int page) const {
  const ScreenCell& found = cellAt(row, column, page);
  return Colours{found.foreground, found.background, found.blink};
}

const ScreenCell& PageModel::cellAt(int row, int column, int page) const {
  return pages_.at(static_cast<size_t>(page)).at(index(row, column));
}

// Colours 30 on 12 give 14 on 4, blinking.
ScreenCell PageModel::blankCell() const {
  return ScreenCell{32, static_cast<uint8_t>(foreground_ % 16),
                    static_cast<uint8_t>(background_ % 8), foreground_ >= 16};
}

void PageModel::writeItem(std::string_view item) {
  if (breaksBefore(item.size())) lineBreak();
  for (const char code : item) {
    // Breaking only when another character follows keeps a full row plus a line break from moving
    // two rows.
    if (column_ == kColumns + 1) lineBreak();
    ScreenCell written = blankCell();
    written.code = static_cast<uint8_t>(code);
    cell(row_, column_) = written;
    column_ += 1;
  }
}

void PageModel::lineBreak() {
  column_ = 1;
  if (row_ >= kTextWindowRows) {
    scrollTextWindow();
    row_ = kTextWindowRows;
  } else {
    row_ += 1;
  }
}

void PageModel::scrollTextWindow() {
  Page& cells = activeCells();
  // Going top down reads each row before it is overwritten.
  for (int row = 1; row < kTextWindowRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      cells[index(row, column)] = cells[index(row + 1, column)];
    }
  }
  for (int column = 1; column <= kColumns; ++column) {
    cells[index(kTextWindowRows, column)] = blankCell();
  }
}

}  // namespace console
