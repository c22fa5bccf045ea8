#include "console/real_console.h"

#include "console/plain_console.h"
#include "console/terminal_screen.h"

namespace console {

std::unique_ptr<TextScreen> openRealConsole() {
  std::unique_ptr<TextScreen> terminal = openTerminalScreen();
  if (terminal != nullptr) return terminal;
  return std::make_unique<PlainConsole>(stderr);
}

}  // namespace console
