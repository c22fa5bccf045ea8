// Styled text written to standard output: for the terminal when standard output is one (the
// locale's characters; colours unless NO_COLOR holds a value), plain UTF-8 without colour
// otherwise.
#pragma once

#include "console/styled_text.h"

namespace console {

// Writes the text a line at a time. A write that fails raises its error number; a stop request
// raises the stop at the next line, or in a write it interrupts, the terminal's colours reset
// first.
void writeStyledText(const StyledText& text);

}  // namespace console
