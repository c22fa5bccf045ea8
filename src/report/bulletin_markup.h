// A bulletin read back as a caller's screen shows it: the board's display markup turned into
// pieces of styled text (console/styled_text.h), for showing on the operator's terminal or
// turning into another display format.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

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

// The same reading done as the bytes come, in blocks cut anywhere, each piece handed on as soon
// as it is whole: a line end or a clear at once, text at each change of colours and at the end
// of each block (so that a piece never holds more than one block's bytes, and neighbouring pieces
// may share their colours). Between blocks it holds at most the four bytes of a code that a
// block's end cut short, whatever the length of a line.
class MarkupReader {
 public:
  using Sink = std::function<void(const console::StyledPiece&)>;
  explicit MarkupReader(Sink sink) : sink_(std::move(sink)) {}

  void read(std::string_view bytes);
  // The end of the bytes: what was held back is text.
  void finish();

 private:
  // Reads `bytes` up to a code that may still go on past their end (when `more` may follow),
  // and returns how many it read.
  size_t readSome(std::string_view bytes, bool more);
  void addCode(char code);
  void handOnText();

  Sink sink_;
  std::string held_;      // the start of a code cut by the end of the last block
  std::string joined_;    // held_ and the next block, while they are read together
  bool afterCr_ = false;  // the last block ended in a CR: an LF first in the next goes with it
  int foreground_ = console::kTerminalColours;
  int background_ = console::kTerminalColours;
  console::StyledPiece text_;  // text gathered in the current colours
};

}  // namespace report
