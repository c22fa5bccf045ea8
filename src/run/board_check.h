// `qxvorn --check`: the board's files read as a run reads them, and what in them a run would take
// otherwise than the operator meant, told before the callers see it. Nothing is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace run {

// In the folder the directories lead to, reads qxvorn.cfg (without the run's lock) and the log
// as a run reads them and sees whether each bulletin could be written, writing nothing and
// drawing nothing. Each finding goes to `findings` as "FILE:LINE: warning: TEXT" (or
// "FILE: warning: TEXT"), then one summary line. An error the run would end with ends the check
// there, its message line alone on `screen`'s standard error. Returns the exit status: that
// error's number, 1 after warnings alone, 0 for a clean board, 128 + the signal after a stop.
// In the JSON form (--format=json) the findings, the summary's numbers, the areas with their
// downloads and shares, and the error the check ended with (after the findings so far; its
// message line still goes to standard error) make one JSON object (run/check_json.h) in place
// of the lines.
enum class CheckForm { lines, json };
int checkBoardWith(console::TextScreen* screen, const std::vector<std::string>& directories,
                   std::FILE* findings, CheckForm form = CheckForm::lines);

// The same on standard output, with the stop handlers of a run.
int checkBoard(const std::vector<std::string>& directories, CheckForm form = CheckForm::lines);

// `number` with its thousands grouped by commas: 50,002.
std::string groupedNumber(int64_t number);

}  // namespace run
