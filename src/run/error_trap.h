// The single handler of every numbered error, and the common ending of every run.
#pragma once

#include <functional>

#include "analysis/run_state.h"
#include "console/text_screen.h"
#include "text/run_error.h"

namespace run {

// How a numbered error ends the work: a run shows the trap's fixed lines before the message
// line; the tools (--show, --check) give the message line alone.
enum class TrapLines { shown, left_out };

// Page 0, the tone and the trap's fixed line or lines (unless left out), the message line that
// names what failed and why, then the common ending. A relative path in the message line is named
// from where the command was typed (state->folderAsTyped in front). Returns the exit status: the
// error number, or 128 + the signal for a stop request (which prints nothing).
int errorTrap(const text::RunError& error, analysis::RunState* state, console::TextScreen* screen,
              TrapLines trapLines = TrapLines::shown);

// Runs `work`, a run on `state` and `screen`, and ends it: a numbered error goes to the trap, an
// allocation refused goes there as error 7, any other failure (the platform's own, with no number)
// ends the run with status 1 and a line that names it once the terminal is back, and a run that
// completes ends with status 0. Returns the exit status.
int runGuarded(analysis::RunState* state, console::TextScreen* screen,
               const std::function<void()>& work, TrapLines trapLines = TrapLines::shown);

// Page 0, every channel closed, the console released. After a failure (`status` not 0) what is
// being written is abandoned, so that a bulletin being replaced stays as it was; an error while
// a channel is closed does not enter the trap again. Returns `status`.
int endRun(analysis::RunState* state, console::TextScreen* screen, int status);

}  // namespace run
