// `qxvorn --show FILE`: a bulletin shown as a caller sees it, on standard output, or turned into
// another display format (--format).
#pragma once

#include <string>
#include <vector>

#include "console/text_output.h"

namespace run {

// What names standard input in place of a file.
inline constexpr char kStandardInputPath[] = "-";

// In the folder the directories lead to (as a run enters them), reads FILE, or standard input
// for "-" (up to its first byte 26, as every text file is read) and writes it to standard output
// as report::MarkupReader reads it and console::StyledOutput writes it in `form`, in the colours
// `colour` chooses; writes no file. It works as a filter: each block is written as it is read,
// in memory of a bounded size whatever the input's length or its lines'. The HTML page of a
// file has in its style the colours the file uses, those of standard input every colour.
// Returns the exit status: 0, the error number after a failure (its message line alone on
// standard error, without the trap's lines), or 128 + the signal after a stop.
int showBulletin(const std::string& path, const std::vector<std::string>& directories,
                 console::ColourChoice colour = console::ColourChoice::automatic,
                 console::OutputForm form = console::OutputForm::automatic);

}  // namespace run
