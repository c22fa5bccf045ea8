// How the terminal side shows a code page 437 code where the locale's characters are not UTF-8:
// with the terminal's line-drawing set (the VT100 letters of terminfo's acsc), or else with a
// plain ASCII character of about the same shape.
#pragma once

#include <cstdint>

namespace console {

// The VT100 line-drawing letter that draws `code` (double lines as single ones), or 0 for none.
char lineDrawingLetter(uint8_t code);
// A printable ASCII character for `code`: the code itself when it is one (32 to 126), a shape
// like it for the line-drawing codes, "?" for the rest.
char asciiStandIn(uint8_t code);

}  // namespace console
