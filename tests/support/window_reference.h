// The plain reading of a window that the analysis tests hold the passes' looks to: byte by
// byte, with no vectors, the lines ending in a clean window, and the clean stretch of whole
// windows that takeCleanWindows (analysis/line_windows.h) makes of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/line_ends.h"
#include "analysis/line_windows.h"

namespace analysis::reference {

// The lines ending in the window [from, to) of a stretch `data` that begins a line: its CRs when
// the window is clean (no NUL, no byte 26, every CR a line end, the CR at `to` included), 0 when
// it is not or holds no CR. The byte at `to` must be readable.
inline int64_t cleanWindowLines(const char* data, size_t from, size_t to) {
  int64_t carriageReturns = 0;
  for (size_t i = from; i < to; ++i) {
    if (data[i] == '\0' || data[i] == '\x1a') return 0;
    if (carriageReturnStays(data, i + 1)) return 0;
    carriageReturns += data[i] == kCarriageReturn ? 1 : 0;
  }
  return carriageReturns;
}

// The windows a stretch takes whole: the bytes of their lines and the lines.
struct CleanStretch {
  size_t length = 0;  // bytes of its lines, their line ends included
  int64_t lines = 0;
  bool operator==(const CleanStretch&) const = default;
};

// takeCleanWindows over `bytes` with the window look `look`.
template <int64_t (*kLook)(const char*, size_t, size_t) = cleanWindowLines>
CleanStretch findCleanStretch(std::string_view bytes) {
  struct Windows {
    int64_t lines = 0;
    int64_t lookAt(const char* data, size_t from, size_t to) const { return kLook(data, from, to); }
    bool takeLines(const char*, size_t, size_t, size_t, int64_t count) {
      lines += count;
      return true;
    }
  } windows;
  const size_t length = takeCleanWindows(bytes, &windows);
  return {length, windows.lines};
}

}  // namespace analysis::reference
