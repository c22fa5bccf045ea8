// The text screen held in memory: every cell of every page, the cursor of each page, the
// console's colours and cursor visibility. It is the exact behaviour of a TextScreen; the
// consoles run one through a ModelScreen and show what it holds, and tests read its cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

namespace console {

// One character cell: a code page 437 code, foreground 0 to 15, background 0 to 7, blink.
struct ScreenCell {
  uint8_t code = 32;
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool blink = false;
  bool operator==(const ScreenCell&) const = default;
};

// The colours of a cell as a test reads them.
struct Colours {
  int foreground;
  int background;
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

class PageModel final : public TextScreen {
 public:
  using Page = std::array<ScreenCell, kRows * kColumns>;

  // Page 0 holds blanks in light grey on black with its cursor at `cursorRow`, `cursorColumn`
  // (where the shell left it); `shown` is what isShown reports; `pageCount` is at least 1.
  explicit PageModel(int cursorRow = 1, int cursorColumn = 1, bool shown = false,
                     int pageCount = 2);

  void selectPages(int active, int visible) override;
  void clearScreen() override;
  void moveCursor(int row, int column, int visibility) override;
  void setColours(int foreground, int background) override;
  void printText(std::string_view text) override;
  void printLine(std::string_view text) override;
  void printNumberLine(int64_t value) override;
  void playTone(int frequency, long double ticks) override;
  void printMessageLine(std::string_view line) override { messageLines_.emplace_back(line); }
  void releaseConsole() override;
  // The cells are all there is to show: nothing to bring up to date.
  void refreshDisplay() override {}
  bool isShown() const override { return shown_; }

  // Whether writing an item of `length` characters breaks the line before it (the fit rule).
  bool breaksBefore(size_t length) const;
  // The item printNumberLine writes for `value`, without its line break.
  static std::string numberItem(int64_t value);

  // Up to `length` codes of `page` from `row`, `column` on (never past column 80).
  std::string textAt(int row, int column, int length, int page = 1) const;
  Colours coloursAt(int row, int column, int page = 1) const;
  const ScreenCell& cellAt(int row, int column, int page = 1) const;
  const Page& page(int number) const { return pages_.at(static_cast<size_t>(number)); }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int activePage() const { return active_; }
  int visiblePage() const { return visible_; }
  // The cursor of the active page.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorShown() const { return cursorShown_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // What printMessageLine was given, in order; it is on no page.
  const std::vector<std::string>& messageLines() const { return messageLines_; }

 private:
  struct Cursor {
    int row = 1;
    int column = 1;
  };

  ScreenCell blankCell() const;
  ScreenCell& cell(int row, int column) { return activeCells()[index(row, column)]; }
  Page& activeCells() { return pages_[static_cast<size_t>(active_)]; }
  static size_t index(int row, int column) {
    return static_cast<size_t>(row - 1) * kColumns + static_cast<size_t>(column - 1);
  }
  void writeItem(std::string_view item);
  void lineBreak();
  void scrollTextWindow();

  std::vector<Page> pages_;
  std::vector<Cursor> cursors_;  // of the pages that are not active
  bool shown_;
  bool started_ = false;
  int active_ = 0;
  int visible_ = 0;
  int row_;
  int column_;
  int foreground_ = 7;
  int background_ = 0;
  bool cursorShown_ = false;
  std::vector<std::string> messageLines_;
};

}  // namespace console
