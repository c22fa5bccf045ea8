// The program: one straight pass from qxvorn.cfg to the ranked bulletin.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_state.h"
#include "console/text_screen.h"
#include "files/channels.h"
#include "text/clock.h"

namespace run {

// Enters each folder in turn, keeping in state->folderAsTyped where it has led. One that cannot
// be entered raises 76, naming it as the error of a failed open names its file.
void enterDirectories(const std::vector<std::string>& directories, analysis::RunState* state);

// The whole run on the real console and clock, in the folder the directories lead to (each
// entered from the one before; one that cannot be entered is error 76). Returns the exit
// status: 0 after a complete run, the error number after a failure, 128 + signal after a stop.
int runAnalysis(const std::vector<std::string>& directories);

// The same run on the given screen and clock.
int runAnalysisWith(console::TextScreen* screen, const text::Clock& clock,
                    const std::vector<std::string>& directories = {});

}  // namespace run
