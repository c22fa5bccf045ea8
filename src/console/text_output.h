// Styled text written to standard output: for the terminal when standard output is one (the
// locale's characters; colours unless NO_COLOR holds a value), plain UTF-8 without colour
// otherwise; or as the operator chose (--color).
#pragma once

#include "console/styled_text.h"

namespace console {

// Whether the text gets colours: `automatic` on a terminal unless NO_COLOR holds a value;
// `always` in the terminal's form wherever standard output goes (a pager that takes colours),
// whatever NO_COLOR holds; `never` in the terminal's form without colours on a terminal, plain
// otherwise.
enum class ColourChoice { automatic, always, never };

// Writes the text a line at a time. A write that fails raises its error number; a stop request
// raises the stop at the next line, or in a write it interrupts, the terminal's colours reset
// first.
void writeStyledText(const StyledText& text, ColourChoice choice = ColourChoice::automatic);

}  // namespace console
