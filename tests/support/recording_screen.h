// A text screen for tests: it runs the page model as the consoles do (through a ModelScreen), so
// that a test reads every cell from model(), and it counts the calls that leave nothing in the
// cells: clears, tones, refreshes and the release. Builds in the test programs that see the
// console folder.
#pragma once

#include "console/model_screen.h"
#include "console/page_model.h"

namespace support {

class RecordingScreen final : public console::ModelScreen {
 public:
  // As console::PageModel: page 0 with its cursor where the shell left it.
  explicit RecordingScreen(int cursorRow = 1, int cursorColumn = 1, bool shown = false,
                           int pageCount = 2)
      : ModelScreen(console::PageModel(cursorRow, cursorColumn, shown, pageCount)) {}

  int clearCount() const { return clearCount_; }
  // playTone calls with a duration.
  int toneCount() const { return toneCount_; }
  // Whether releaseConsole was called.
  bool released() const { return released_; }
  int refreshCount() const { return refreshCount_; }
  // pageChanged calls: the times a person would see the screen change.
  int changeCount() const { return changeCount_; }

 private:
  void pageCleared() override { clearCount_ += 1; }
  void toneStarted(int /*frequency*/, long double /*ticks*/) override { toneCount_ += 1; }
  void consoleReleased() override { released_ = true; }
  void refreshAsked() override { refreshCount_ += 1; }
  void pageChanged() override { changeCount_ += 1; }

  int clearCount_ = 0;
  int toneCount_ = 0;
  bool released_ = false;
  int refreshCount_ = 0;
  int changeCount_ = 0;
};

}  // namespace support
