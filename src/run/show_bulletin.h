// `qxvorn --show FILE`: a bulletin shown as a caller sees it, on standard output.
#pragma once

#include <string>
#include <vector>

namespace run {

// In the folder the directories lead to (as a run enters them), reads FILE (up to its first
// byte 26, as every text file is read) and writes it to standard output as report::parseMarkup
// and console::writeStyledText make it; writes no file. Returns the exit status: 0, the error
// number after a failure (through the error trap, as a run fails), or 128 + the signal after a
// stop.
int showBulletin(const std::string& path, const std::vector<std::string>& directories);

}  // namespace run
