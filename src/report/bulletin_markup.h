// A bulletin read back as a caller's screen shows it: the board's display markup turned into
// pieces of styled text (console/styled_text.h), for showing on the operator's terminal.
#pragma once

#include <string_view>

#include "console/styled_text.h"

namespace report {

// The pieces of `bytes` (code page 437 with the board's markup):
//   @XY@   two hex digits in either case: the text after it in foreground Y on background X;
//   @CLS@  a clear of what was shown so far (the colours stay);
//   CR     a line end, taking one LF right after it along;
// every other byte is text: "@" and the other @...@ texts as they are, a lone LF and the other
// control codes as their glyphs. Text before the first colour code is in the terminal's own
// colours; a piece of text in colours has both of them set. Neighbouring text in the same
// colours is one piece.
console::StyledText parseMarkup(std::string_view bytes);

}  // namespace report
