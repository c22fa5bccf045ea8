// A text screen that runs a page model: every operation goes to the model first, which checks
// its arguments (an out-of-range one raises RunError 5 before anything else happens) and keeps
// the cells and cursors; the side built on it is then told what changed through the hooks
// below. The consoles are such sides; each operation is forwarded here once for all of them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/page_model.h"
#include "console/text_screen.h"

namespace console {

class ModelScreen : public TextScreen {
 public:
  void selectPages(int active, int visible) final;
  void clearScreen() final;
  void moveCursor(int row, int column, int visibility) final;
  void setColours(int foreground, int background) final;
  void printText(std::string_view text) final;
  void printLine(std::string_view text) final;
  void printNumberLine(int64_t value) final;
  void playTone(int frequency, long double ticks) final;
  void printMessageLine(std::string_view line) final;
  void releaseConsole() final;
  void refreshDisplay() final { refreshAsked(); }
  void holdDisplay() final { ++holds_; }
  void releaseDisplay() final;
  // What the model was built with.
  bool isShown() const final { return model_.isShown(); }

  // Everything the screen holds.
  const PageModel& model() const { return model_; }

 protected:
  explicit ModelScreen(const PageModel& model) : model_(model) {}

  // Before the model writes `item` (and then a line break when `endsLine`): the model still
  // holds the cursor and the active page the item is written at.
  virtual void itemComing(std::string_view /*item*/, bool /*endsLine*/) {}
  // After a selection, before the pageChanged that follows it.
  virtual void pagesSelected() {}
  // After clearScreen, before the pageChanged that follows it.
  virtual void pageCleared() {}
  // After each operation that can change the cells or the cursor: selection, clearing, cursor
  // moves and items; while the display is held, once at its release for all of them. Colours
  // alone change no cell.
  virtual void pageChanged() {}
  // After playTone with a duration; a tone of no duration is no tone and calls nothing.
  virtual void toneStarted(int /*frequency*/, long double /*ticks*/) {}
  // After the model has taken a message line.
  virtual void messageLineComing(std::string_view /*line*/) {}
  // After every releaseConsole, the first and any later one.
  virtual void consoleReleased() {}
  // At each refreshDisplay; the model holds nothing about it.
  virtual void refreshAsked() {}

 private:
  // pageChanged now, or at the release of the display.
  void changed();

  PageModel model_;
  int holds_ = 0;
  bool changedWhileHeld_ = false;
};

}  // namespace console
