// One write to the terminal for each frame the terminal library draws. The library sends a
// frame in many pieces (it empties its buffer after each cursor movement); while a frame is open,
// what is written to standard output is kept, and the frame's end writes it all at once, so the
// terminal receives each frame whole, in one write, and the bytes are the ones the library sent.
//
// The pieces can be kept only where the program links the terminal library into itself (the
// library's writes are routed here when the program is linked); a build that links it as a
// shared library writes them as the library does, and framesGathered() says which.
#pragma once

namespace console {

// Whether this build gathers a frame's pieces into one write.
bool framesGathered();

// While one lives, writes to standard output are gathered; its end writes them, retrying after
// a signal and after a short write, dropping them when the terminal refuses them (as the library
// itself does). Frames do not nest.
class TerminalFrame {
 public:
  TerminalFrame();
  ~TerminalFrame();
  TerminalFrame(const TerminalFrame&) = delete;
  TerminalFrame& operator=(const TerminalFrame&) = delete;
};

}  // namespace console
