// What the program may ask of a text screen of 25 rows by 80 columns: two display pages,
// clearing, the cursor, colours, items written with line breaks and scrolling, the tone.
// Every out-of-range argument raises RunError 5 and changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
// moveCursor without a visibility argument: the cursor's visibility stays as it is.
inline constexpr int kVisibilityUnchanged = -1;

class TextScreen {
 public:
  virtual ~TextScreen() = default;

  // Page `active` takes the writes, page `visible` is shown. The cursor position is kept per
  // page; colours and cursor visibility belong to the console and do not change.
  virtual void selectPages(int active, int visible) = 0;
  // Every cell of the active page becomes a blank in the current colours; cursor to 1, 1.
  virtual void clearScreen() = 0;
  // Row 1 to 25, column 1 to 80, visibility 0 (hidden), 1 (shown) or kVisibilityUnchanged.
  virtual void moveCursor(int row, int column, int visibility) = 0;
  // Foreground 0 to 31 (16 and up blink), background 0 to 15.
  virtual void setColours(int foreground, int background) = 0;
  // Writes one item at the cursor (code page 437 bytes); breaks the line first when the item
  // would run past column 80 and the cursor is not in column 1.
  virtual void printText(std::string_view text) = 0;
  // printText, then a line break.
  virtual void printLine(std::string_view text) = 0;
  // The value as renderInt writes it and one blank, as one item, then a line break.
  virtual void printNumberLine(int64_t value) = 0;
  // Starts a tone (37 to 32767 hertz, 0 to below 65536 ticks of 1/18.2 s) and returns at once.
  virtual void playTone(int frequency, long double ticks) = 0;
  // One line of plain text where page 0's items go (standard error on a real console), after
  // the trap's lines: in the terminal's default colours, placed on no page and never broken.
  // For the line that names what failed; `line` holds no line end. Never raises.
  virtual void printMessageLine(std::string_view line) = 0;
  // As the process ends: silences the tone, shows page 0 with its cursor, cursor visible.
  virtual void releaseConsole() = 0;
  // While the program waits: keeps what a person sees in step with the screen's surroundings
  // (a terminal window that changed size has the page drawn again). Changes nothing of the
  // pages, the cursor or the colours.
  virtual void refreshDisplay() = 0;
  // Between holdDisplay and the matching releaseDisplay the pages change as always, and what a
  // person sees follows at the release, in one step: the screen as it stands then, not each
  // item of its drawing. Holds nest; a screen that draws nothing ignores them.
  virtual void holdDisplay() {}
  virtual void releaseDisplay() {}

  // Whether a person can see what is drawn (false when output is not a terminal).
  virtual bool isShown() const = 0;
};

}  // namespace console
