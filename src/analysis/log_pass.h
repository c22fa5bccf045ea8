// The one loop both log passes run over an open channel: whole clean windows from the block as
// read (analysis/line_windows.h), else the clean lines of one segment of the buffer
// (analysis/line_blocks.h), else one line through the line reader. Which way the bytes go
// changes nothing in what a pass finds, only the time it takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/line_blocks.h"
#include "analysis/line_windows.h"
#include "text/channels.h"

namespace analysis {

// When the first window of the bytes left in a block is not taken, the segments and the line
// reader go on up to that window's end before the windows are tried again: amid NULs, LF CRs or
// bytes 26 every try would fail again after a line or two, each after a look at a whole window.
class WindowRetry {
 public:
  bool worthTrying(std::string_view unsearched) const {
    const auto at = reinterpret_cast<uintptr_t>(unsearched.data());
    // At or before the failed window's start: a new block, read into the same buffer.
    return at <= failedFrom_ || at >= failedTo_;
  }
  void failedAt(std::string_view unsearched) {
    failedFrom_ = reinterpret_cast<uintptr_t>(unsearched.data());
    failedTo_ = failedFrom_ + std::min(kWindowBytes, unsearched.size());
  }

 private:
  uintptr_t failedFrom_ = 0;
  uintptr_t failedTo_ = 0;
};

// Hands every line of the channel's data, in order, to `pass`, which provides:
//   lookAt and takeLines       for the windows, as takeCleanWindows calls them;
//   static bool kWithParens    whether its segments need the masks of the "(" bytes;
//   void takeSegment(const char* data, const CleanLines& clean, const ChunkMasks& masks)
//                              for the clean lines at the start of a segment;
//   void takeLine(text::ChannelTable* channels, int channel)
//                              for the next line, which it reads with the line reader;
//   void consumed()            after the channel has consumed every line handed over so far:
//                              a pass that stops within a take reads on from the lines
//                              consumed last.
// Returns at the end of the data; whatever a pass raises ends the loop.
template <class Pass>
void runLogPass(text::ChannelTable* channels, int channel, Pass* pass) {
  ChunkMasks masks;
  WindowRetry windows;
  for (;;) {
    // Clean windows hold no byte 26, so they are taken from the block as read; the channel's
    // search for the end of the data is left for the rest.
    if (const std::string_view unsearched = text::peekUnsearchedBytes(channels, channel);
        windows.worthTrying(unsearched)) {
      if (const size_t taken = takeCleanWindows(unsearched, pass); taken > 0) {
        text::consumeCheckedBytes(channels, channel, taken);
        pass->consumed();
        continue;
      }
      windows.failedAt(unsearched);
    }
    const std::string_view buffered = text::peekBufferedBytes(channels, channel);
    if (buffered.empty()) return;
    if (const CleanLines clean = findCleanLines(buffered, Pass::kWithParens, &masks);
        clean.lines > 0) {
      pass->takeSegment(buffered.data(), clean, masks);
      text::consumeBytes(channels, channel, clean.length);
    } else {
      // A line the buffer alone cannot tell: the line reader delivers it exactly.
      pass->takeLine(channels, channel);
    }
    pass->consumed();
  }
}

}  // namespace analysis
