// The console on a real terminal. On POSIX through ncursesw (terminal_screen_posix.cpp): page 1 is
// drawn on the terminal's alternate screen (on the main screen, cleared at the end, where the
// terminal has none) with the cursor hidden; page 0 is the shell's screen, which comes back intact
// when page 0 is selected again, however often the window changed size meanwhile. Items written on
// page 0 then go to standard error in the colours in force, message lines in the terminal's default
// colours.
//
// The page keeps its 80 by 25 cells whatever the window's size: a larger window shows it
// centred, with blanks in the page's background around it, and a smaller one from its top-left
// corner. When a window cut off part of what the page showed (it had fewer than 80 columns, or
// fewer rows than the lowest row drawn), one line on standard error says so as the console is
// released. With NO_COLOR set to a value nothing is drawn in colour.
//
// On Windows (terminal_screen_windows.cpp) the same on the console: page 1 on the console's
// alternate screen buffer through its virtual terminal sequences, in UTF-8; where the console
// refuses those (an old console host), on a screen buffer of its own made active for the page and
// written cell by cell in the PC's own attributes. The tone is Beep's, on a thread of its own.
#pragma once

#include <memory>

#include "console/text_screen.h"

namespace console {

// A screen on the terminal of standard output, or nullptr when standard output is no terminal or
// that terminal cannot be drawn on (unknown to terminfo, or unable to place the cursor). Nothing
// is sent to the terminal, and its modes stay as they are, until page 1 is first shown.
std::unique_ptr<TextScreen> openTerminalScreen();

}  // namespace console
