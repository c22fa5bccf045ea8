// Standard output and standard error as the host gives them: whether each is a terminal (a
// console on Windows), and standard output written whole. One platform side each
// (standard_streams_posix.cpp, standard_streams_windows.cpp).
#pragma once

#include <string_view>

namespace console {

bool standardOutputIsTerminal();
bool standardErrorIsTerminal();
// Writes all of `bytes` to standard output; false when a stop request interrupted the writing.
// A write that fails raises its error number with the host's error, naming standard output.
bool writeStandardOutput(std::string_view bytes);

}  // namespace console
