// The console when standard output is not a terminal: the page model runs, nothing is drawn, no
// escape sequence or bell is written anywhere. Items written on page 0 (the trap's lines) go to
// the given stream as plain text, each line break as "\n".
#pragma once

#include <cstdio>

#include "console/page_model.h"

namespace console {

class PlainConsole final : public TextScreen {
 public:
  explicit PlainConsole(std::FILE* pageZeroOutput = stderr) : output_(pageZeroOutput) {}
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

  void selectPages(int active, int visible) override { model_.selectPages(active, visible); }
  void clearScreen() override { model_.clearScreen(); }
  void moveCursor(int row, int column, int visibility) override {
    model_.moveCursor(row, column, visibility);
  }
  void setColours(int foreground, int background) override {
    model_.setColours(foreground, background);
  }
  void printText(std::string_view text) override;
  void printLine(std::string_view text) override;
  void printNumberLine(int64_t value) override;
  void playTone(int frequency, long double ticks) override { model_.playTone(frequency, ticks); }
  void releaseConsole() override;
  bool isShown() const override { return false; }

  const PageModel& model() const { return model_; }

 private:
  // Writes the item as the model places it when page 0 takes the writes.
  void echoItem(std::string_view item, bool endsLine);

  PageModel model_;
  std::FILE* output_;
};

}  // namespace console
