// The one loop both log passes run over a file open for reading: whole clean windows from the block
// as read (analysis/line_windows.h), else the clean lines of one segment of the buffer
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
#include "files/read_file.h"

namespace analysis {

// When the first window of the bytes left in a block is not taken, the segments and the line
// reader go on up to that window's end before the windows are tried again: amid NULs, LF CRs or
// bytes 26 every try would fail again after a line or two, each after a look at a whole window.
class WindowRetry {
 public:
  bool worthTrying(int64_t offset) const { return offset >= failedTo_; }
  void failedAt(int64_t offset, std::string_view unsearched) {
    failedTo_ = offset + static_cast<int64_t>(std::min(kWindowBytes, unsearched.size()));
  }

 private:
  int64_t failedTo_ = 0;
};

// Hands every line of the file's data, in order, to `pass`, which provides:
//   lookAt and takeLines       for the windows, as takeCleanWindows calls them;
//   static bool kWithParens    whether its segments need the masks of the "(" bytes;
//   bool takeSegment(const char* data, const CleanLines& clean, const ChunkMasks& masks)
//                              for the clean lines at the start of a segment;
//   bool takeLine(files::ReadFile* file)
//                              for the next line, which it reads with the line reader;
//   void takeEmptyLine()       for a last line of NULs alone, which the line reader delivers
//                              empty;
//   void consumed()            after the file has consumed every line handed over so far:
//                              a pass that ends within a take reads on from the lines
//                              consumed last.
// A take that returns false ends the pass (and so does takeLines, in a window); the bytes of that
// take are not consumed. Returns true at the end of the data, false when a take ended the pass;
// what the file raises ends the loop.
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
bool runLogPass(files::ReadFile* file, Pass* pass) {
  ChunkMasks masks;
  WindowRetry windows;
  bool afterNuls = false;  // the line begun is NULs so far
  for (;;) {
    // Clean windows hold no byte 26, so they are taken from the block as read; the file's search
    // for the end of the data is left for the rest.
    if (const std::string_view unsearched = file->unsearchedBytes();
        windows.worthTrying(file->offset())) {
      const size_t taken = takeCleanWindows(unsearched, pass);
      if (pass->ended()) return false;
      if (taken > 0) {
        afterNuls = false;
        file->consumeChecked(taken);
        pass->consumed();
        continue;
      }
      windows.failedAt(file->offset(), unsearched);
    }
    const std::string_view held = file->heldBytes();
    if (held.empty()) {
      if (afterNuls) {
        pass->takeEmptyLine();
        pass->consumed();
      }
      return true;
    }
    if (held.front() == '\0') {
      file->consume(leadingNuls(held));
      afterNuls = true;
      continue;
    }
    afterNuls = false;
    if (const CleanLines clean = findCleanLines(held, Pass::kWithParens, &masks); clean.lines > 0) {
      if (!pass->takeSegment(held.data(), clean, masks)) return false;
      file->consume(clean.length);
    } else if (!pass->takeLine(file)) {
      // A line the buffer alone cannot tell: the line reader delivers it exactly.
      return false;
    }
    pass->consumed();
  }
}

}  // namespace analysis
