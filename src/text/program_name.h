// How the program names itself at the head of every line it writes to standard error.
#pragma once

namespace text {

inline constexpr char kProgramPrefix[] = "qxvorn: ";

}  // namespace text
