// The one loop both log passes run over an open channel: whole clean windows from the block as
// read (analysis/line_windows.h), else the clean lines of one segment of the buffer
// (analysis/line_blocks.h), else one line through the line reader. Which way the bytes go
// changes nothing in what a pass finds, only the time it takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
//   void takeEmptyLine()       for a last line of NULs alone, which the line reader delivers
//                              empty;
//   void consumed()            after the channel has consumed every line handed over so far:
//                              a pass that stops within a take reads on from the lines
//                              consumed last.
// Returns at the end of the data; whatever a pass raises ends the loop.
// NULs vanish from the lines, so a run of them at the start of a line is skipped whole, a word at
// a time: the line starts after it. Only when nothing follows does it leave a line, empty.
inline size_t leadingNuls(std::string_view bytes) {
  constexpr size_t kWord = sizeof(uint64_t);
  size_t at = 0;
  for (; at + 4 * kWord <= bytes.size(); at += 4 * kWord) {
    uint64_t words[4];
    std::memcpy(words, bytes.data() + at, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
  }
  while (at < bytes.size() && bytes[at] == '\0') ++at;
  return at;
}

template <class Pass>
void runLogPass(text::ChannelTable* channels, int channel, Pass* pass) {
  ChunkMasks masks;
  WindowRetry windows;
  bool afterNuls = false;  // the line begun is NULs so far
  for (;;) {
    // Clean windows hold no byte 26, so they are taken from the block as read; the channel's
    // search for the end of the data is left for the rest.
    if (const std::string_view unsearched = text::peekUnsearchedBytes(channels, channel);
        windows.worthTrying(unsearched)) {
      if (const size_t taken = takeCleanWindows(unsearched, pass); taken > 0) {
        afterNuls = false;
        text::consumeCheckedBytes(channels, channel, taken);
        pass->consumed();
        continue;
      }
      windows.failedAt(unsearched);
    }
    const std::string_view buffered = text::peekBufferedBytes(channels, channel);
    if (buffered.empty()) {
      if (afterNuls) {
        pass->takeEmptyLine();
        pass->consumed();
      }
      return;
    }
    if (buffered.front() == '\0') {
      text::consumeBytes(channels, channel, leadingNuls(buffered));
      afterNuls = true;
      continue;
    }
    afterNuls = false;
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
