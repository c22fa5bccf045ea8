// The console on a real terminal through ncursesw: page 1 is drawn on the terminal's alternate
// screen (on the main screen, cleared at the end, where the terminal has none) with the cursor
// hidden; page 0 is the shell's screen, which comes back intact when page 0 is selected again.
// Items written on page 0 then go to standard error in the colours in force, message lines in
// the terminal's default colours.
#pragma once

#include <memory>

#include "console/text_screen.h"

namespace console {

// A screen on the terminal of standard output, or nullptr when that terminal cannot be drawn
// on (unknown to terminfo, or unable to place the cursor).
std::unique_ptr<TextScreen> openCursesTerminal();

}  // namespace console
