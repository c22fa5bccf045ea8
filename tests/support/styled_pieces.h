// Styled pieces as tests write them (a text piece in colours, a line end, a clear) and as a failed
// check prints them. Builds in the test programs that see the console folder.
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "console/styled_text.h"

// In the namespace of StyledPiece, where the test framework's printers look for it.
namespace console {

inline void PrintTo(const StyledPiece& piece, std::ostream* out) {
  switch (piece.kind) {
    case StyledPiece::Kind::clear:
      *out << "clear";
      return;
    case StyledPiece::Kind::lineEnd:
      *out << "line end";
      return;
    case StyledPiece::Kind::text:
      *out << "'" << piece.codes << "' in " << piece.foreground << " on " << piece.background;
      return;
  }
}

}  // namespace console

namespace support {

// A text piece of code page 437 codes, in the terminal's own colours unless told.
inline console::StyledPiece text(std::string codes, int foreground = console::kTerminalColours,
                                 int background = console::kTerminalColours) {
  return console::StyledPiece{console::StyledPiece::Kind::text, std::move(codes), foreground,
                              background};
}
inline const console::StyledPiece kLineEnd{console::StyledPiece::Kind::lineEnd, "",
                                           console::kTerminalColours, console::kTerminalColours};
inline const console::StyledPiece kClear{console::StyledPiece::Kind::clear, "",
                                         console::kTerminalColours, console::kTerminalColours};

}  // namespace support
