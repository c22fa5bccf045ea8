// What the command line asks for, dispatched: the run, a bulletin shown, or a text printed.
#pragma once

#include "run/options.h"

namespace run {

// The usage text or the version on standard output (0), a complaint on standard error (2), a
// bulletin shown, or the run. Returns the exit status.
int runCommand(const Options& options);

}  // namespace run
