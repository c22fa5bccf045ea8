// The single handler of every numbered error, and the common ending of every run.
#pragma once

#include "analysis/run_state.h"
#include "console/text_screen.h"
#include "text/run_error.h"

namespace run {

// Page 0, the tone, the trap's fixed line or lines, the message line that names what failed and
// why, then the common ending. Returns the exit status: the error number, or 128 + the signal
// for a stop request (which prints nothing).
int errorTrap(const text::RunError& error, analysis::RunState* state, console::TextScreen* screen);

// Page 0, every channel written out and closed, the console released. An error while a report
// is written out does not enter the trap again. Returns `status`.
int endRun(analysis::RunState* state, console::TextScreen* screen, int status);

}  // namespace run
