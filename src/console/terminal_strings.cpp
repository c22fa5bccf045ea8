#include "console/terminal_strings.h"

#include <cstdlib>

namespace console {

bool coloursWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || value[0] == '\0';
}

TerminalStrings terminalStrings(bool utf8) { return terminalStrings(utf8, coloursWanted()); }

}  // namespace console
