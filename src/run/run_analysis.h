// The program: one straight pass from qxvorn.cfg to the ranked bulletin.
#pragma once

#include "console/text_screen.h"
#include "text/clock.h"

namespace run {

// The whole run on the real console and clock, in the current directory. Returns the exit
// status: 0 after a complete run, the error number after a failure, 128 + signal after a stop.
int runAnalysis();

// The same run on the given screen and clock.
int runAnalysisWith(console::TextScreen* screen, const text::Clock& clock);

}  // namespace run
