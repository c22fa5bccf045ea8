// The console when standard output is not a terminal: the page model runs, nothing is drawn, no
// escape sequence or bell is written anywhere. Items written on page 0 (the trap's lines) go to
// the given stream as plain text, each line break as "\n", and so do message lines.
#pragma once

#include <cstdio>
#include <string_view>

#include "console/model_screen.h"

namespace console {

class PlainConsole final : public ModelScreen {
 public:
  explicit PlainConsole(std::FILE* pageZeroOutput = stderr)
      : ModelScreen(PageModel(1, 1, /*shown=*/false)), output_(pageZeroOutput) {}
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

 private:
  // Writes the item as the model places it when page 0 takes the writes.
  void itemComing(std::string_view item, bool endsLine) override;
  void messageLineComing(std::string_view line) override;
  void consoleReleased() override;

  std::FILE* output_;
};

}  // namespace console
