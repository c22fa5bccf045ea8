// The side of terminal_frames.h for a program that links the terminal library as a shared one:
// its writes cannot be kept, and go out as it makes them.
#include "console/terminal_frames.h"

namespace console {

bool framesGathered() { return false; }

TerminalFrame::TerminalFrame() = default;
TerminalFrame::~TerminalFrame() = default;

}  // namespace console
