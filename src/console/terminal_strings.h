// The terminal of standard output as terminfo describes it: looked up once for the process, the
// capabilities sent to a stream, and the strings text written as a stream needs (the trap's
// lines, a bulletin shown). Colours are left out when NO_COLOR holds a value.
#pragma once

#include <array>
#include <cstdio>

#include "console/styled_text.h"

namespace console {

// Looks the terminal of standard output up in terminfo, once; false when terminfo does not know
// it.
bool lookUpTerminal();
// Looks up terminfo's "ansi" terminal in place of one standard output does not name; false when
// terminfo lacks it.
bool lookUpAnsiTerminal();
// Whether the looked-up terminal has the string capability `name`.
bool hasCapability(const char* name);
// Sends a string capability (with one parameter when `parameter` is not negative) to `stream`;
// one the terminal lacks sends nothing.
void sendCapability(std::FILE* stream, const char* name, int parameter = -1);
// False when the environment's NO_COLOR holds a value.
bool coloursWanted();
// Whether the locale's characters are UTF-8 (after setlocale).
bool localeIsUtf8();
// The strings of the looked-up terminal, with the locale's characters in UTF-8 when `utf8`;
// colours unless `colours` is false or the terminal has none (the first form: as coloursWanted()
// says).
TerminalStrings terminalStrings(bool utf8);
TerminalStrings terminalStrings(bool utf8, bool colours);

}  // namespace console
