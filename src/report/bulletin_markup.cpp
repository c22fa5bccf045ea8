/*
 * Reads the bytes once from left to right. At each position the parser tries the clear, then a
 * colour code, then a carriage return, and takes the byte as text when none of them fits.
 * PieceList keeps the current colours and decides whether a byte extends the last piece or opens a
 * new one.
 */
#include "report/bulletin_markup.h"

namespace report {
namespace {

using console::StyledPiece;

constexpr std::string_view kClear = "@CLS@";

// The value of a hex digit in either case, or -1.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Whether a colour code "@XY@" starts at `at`.
bool colourCodeAt(std::string_view bytes, size_t at) {
  // The length test comes first, so the reads after it stay inside `bytes`: in "x@1F" the code
  // would start at 1 and need 5 bytes of 4.
  return at + 4 <= bytes.size() && bytes[at] == '@' && hexValue(bytes[at + 1]) >= 0 &&
         hexValue(bytes[at + 2]) >= 0 && bytes[at + 3] == '@';
}

class PieceList {
 public:
  // Opens no piece itself; the next byte of text does, so a code with nothing after it leaves no
  // trace.
  void setColours(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
  }
  void addCode(char code) {
    // A clear or line end in between stops the join, because the last piece is then not text.
    const bool joins = !pieces_.empty() && pieces_.back().kind == StyledPiece::Kind::text &&
                       pieces_.back().foreground == foreground_ &&
                       pieces_.back().background == background_;
    if (!joins)
      pieces_.push_back(StyledPiece{StyledPiece::Kind::text, "", foreground_, background_});
    pieces_.back().codes.push_back(code);
  }
  void add(StyledPiece::Kind kind) {
    pieces_.push_back(StyledPiece{kind, "", console::kTerminalColours, console::kTerminalColours});
  }
  console::StyledText take() { return std::move(pieces_); }

 private:
  console::StyledText pieces_;
  int foreground_ = console::kTerminalColours;
  int background_ = console::kTerminalColours;
};

}  // namespace

console::StyledText parseMarkup(std::string_view bytes) {
  PieceList pieces;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.substr(at, kClear.size()) == kClear) {
      pieces.add(StyledPiece::Kind::clear);
      at += kClear.size();
    } else if (colourCodeAt(bytes, at)) {
      pieces.setColours(hexValue(bytes[at + 2]), hexValue(bytes[at + 1]));
      at += 4;
    } else if (bytes[at] == '\r') {
      pieces.add(StyledPiece::Kind::lineEnd);
      at += at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
    } else {
      pieces.addCode(bytes[at]);
      at += 1;
    }
  }
  return pieces.take();
}

}  // namespace report
