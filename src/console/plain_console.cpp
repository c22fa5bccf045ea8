#include "console/plain_console.h"

#include <string>

namespace console {

void PlainConsole::printText(std::string_view text) {
  echoItem(text, false);
  model_.printText(text);
}

void PlainConsole::printLine(std::string_view text) {
  echoItem(text, true);
  model_.printLine(text);
}

void PlainConsole::printNumberLine(int64_t value) {
  echoItem(PageModel::numberItem(value), true);
  model_.printNumberLine(value);
}

void PlainConsole::releaseConsole() {
  model_.releaseConsole();
  // Nothing can be done about a lost line at this point: the process is ending.
  (void)std::fflush(output_);
}

void PlainConsole::echoItem(std::string_view item, bool endsLine) {
  if (model_.activePage() != 0) return;
  std::string written;
  if (model_.breaksBefore(item.size())) written += '\n';
  written += item;
  if (endsLine) written += '\n';
  // The trap's lines are the last word of a failing run; a stream that refuses them has no one
  // left to tell.
  (void)std::fwrite(written.data(), 1, written.size(), output_);
}

}  // namespace console
