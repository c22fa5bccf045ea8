#include "console/plain_console.h"

#include <string>

namespace console {

void PlainConsole::itemComing(std::string_view item, bool endsLine) {
  if (model().activePage() != 0) return;
  std::string written;
  if (model().breaksBefore(item.size())) written += '\n';
  written += item;
  if (endsLine) written += '\n';
  // The trap's lines are the last word of a failing run; a stream that refuses them has no one
  // left to tell.
  (void)std::fwrite(written.data(), 1, written.size(), output_);
}

void PlainConsole::messageLineComing(std::string_view line) {
  std::string written(line);
  written += '\n';
  // Like the trap's lines, the last word of a failing run.
  (void)std::fwrite(written.data(), 1, written.size(), output_);
}

void PlainConsole::consoleReleased() {
  // Nothing can be done about a lost line at this point: the process is ending.
  (void)std::fflush(output_);
}

}  // namespace console
