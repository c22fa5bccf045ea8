#include "console/model_screen.h"

#include <string>

namespace console {

void ModelScreen::selectPages(int active, int visible) {
  model_.selectPages(active, visible);
  pagesSelected();
  changed();
}

void ModelScreen::clearScreen() {
  model_.clearScreen();
  pageCleared();
  changed();
}

void ModelScreen::moveCursor(int row, int column, int visibility) {
  model_.moveCursor(row, column, visibility);
  changed();
}

void ModelScreen::setColours(int foreground, int background) {
  model_.setColours(foreground, background);
}

void ModelScreen::printText(std::string_view text) {
  itemComing(text, false);
  model_.printText(text);
  changed();
}

void ModelScreen::printLine(std::string_view text) {
  itemComing(text, true);
  model_.printLine(text);
  changed();
}

void ModelScreen::printNumberLine(int64_t value) {
  itemComing(PageModel::numberItem(value), true);
  model_.printNumberLine(value);
  changed();
}

void ModelScreen::playTone(int frequency, long double ticks) {
  model_.playTone(frequency, ticks);
  // The model has checked the frequency by now, so a bad one is refused even with a duration of 0.
  if (ticks != 0) toneStarted(frequency, ticks);
}

void ModelScreen::printMessageLine(std::string_view line) {
  model_.printMessageLine(line);
  messageLineComing(line);
}

void ModelScreen::releaseDisplay() {
  if (holds_ == 0 || --holds_ > 0 || !changedWhileHeld_) return;
  changedWhileHeld_ = false;
  pageChanged();
}

void ModelScreen::changed() {
  if (holds_ > 0) {
    changedWhileHeld_ = true;
  } else {
    pageChanged();
  }
}

void ModelScreen::releaseConsole() {
  model_.releaseConsole();
  consoleReleased();
}

}  // namespace console
