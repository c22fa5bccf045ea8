// Whole 16 KiB windows of a read block taken at once, when they are clean (as line_blocks.h
// defines it, and without a byte 26: the windows are looked at in the block as read, before the
// channel has searched it for the end of the data) and hold a line end: their line ends counted
// with vector compares, and for the scan the positions of their "(" bytes. Anything else is left
// to the exact 8 KiB segments. The passes look at the windows with the lean loop
// (analysis/window_look.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/line_blocks.h"
#include "analysis/line_ends.h"

namespace analysis {

// The coarse test that takes most of a read block at once: windows of 16 KiB from the start of
// `bytes` (which must begin a line), each accepted when it is clean and holds a CR. Since every
// accepted window holds a line end, no line in them is longer than 2 x 16 KiB - 2 = 32766 bytes.
// The stretch ends after the last CR of the last accepted window, with its LF when one follows.
// The last byte of `bytes` is only looked at as the follower of a CR.
inline constexpr size_t kWindowBytes = 16 * 1024;
static_assert(2 * kWindowBytes - 2 <= kLongestLine);

// The last CR of the `length` bytes at `data`, which hold one.
inline const char* lastCarriageReturn(const char* data, size_t length) {
#if defined(__GLIBC__) || defined(__FreeBSD__)
  return static_cast<const char*>(memrchr(data, kCarriageReturn, length));
#else
  // Hosts without memrchr.
  const char* at = data + length;
  while (*--at != kCarriageReturn) {
  }
  return at;
#endif
}

// The one loop over the windows of a stretch. `window` says what a pass makes of them:
//   int64_t lookAt(const char* data, size_t from, size_t to): the lines ending in the window
//       [from, to) when it is clean, 0 when it is not or holds no line end; ends the stretch;
//   bool takeLines(const char* data, size_t lineStart, size_t from, size_t lastCr, int64_t lines):
//       the lines from lineStart (at or before `from`) to the window's last CR, `lines` of them;
//       false ends the stretch with nothing taken.
// Returns the bytes of the lines taken, their line ends included: 0 when the first window is not.
template <class Window>
size_t takeCleanWindows(std::string_view bytes, Window* window) {
  if (bytes.size() < 2) return 0;
  const char* data = bytes.data();
  const size_t usable = bytes.size() - 1;  // the last byte only tells whether an LF follows a CR
  size_t lineStart = 0;
  for (size_t from = 0; from < usable; from += kWindowBytes) {
    const size_t to = std::min(from + kWindowBytes, usable);
    const int64_t lines = window->lookAt(data, from, to);
    if (lines == 0) break;
    const char* lastCr = lastCarriageReturn(data + from, to - from);
    if (!window->takeLines(data, lineStart, from, static_cast<size_t>(lastCr - data), lines)) {
      return 0;
    }
    lineStart = afterLineEnd(data, static_cast<size_t>(lastCr - data));
  }
  return lineStart;
}

// Writes the positions of the "(" bytes in [from, to) of `data` in increasing order, at most
// `capacity` (at least 64) of them, and returns how many; `*next` is the first position not
// looked at, `to` when all were. With the vector side of the process (analysis/window_look.h).
inline constexpr size_t kParenBatch = 2048;
size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next);

}  // namespace analysis
