/*
 * Falls back to a PlainConsole on standard error both when standard output is no terminal and when
 * openCursesTerminal returns null.
 */
#include "console/real_console.h"

#include <unistd.h>

#include "console/curses_terminal.h"
#include "console/plain_console.h"

namespace console {

std::unique_ptr<TextScreen> openRealConsole() {
  if (isatty(STDOUT_FILENO) == 1) {
    std::unique_ptr<TextScreen> terminal = openCursesTerminal();
    if (terminal != nullptr) return terminal;
  }
  return std::make_unique<PlainConsole>(stderr);
}

}  // namespace console
