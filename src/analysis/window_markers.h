// Where the scan's look at a window (analysis/window_look.h) puts the markers it finds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace analysis {

// What the scan's look at a window found besides the lines: markers counted by key in `counts`, the
// positions of those with special keys (in increasing order, room for the window's bytes), and
// the positions of the "(" bytes from inlineEnd on (the last 80 bytes or so, where a marker could
// be looked at past the bytes), left to the exact reading.
inline constexpr size_t kTailParens = 160;
struct WindowMarkers {
  uint64_t* counts = nullptr;
  const uint8_t* special = nullptr;
  size_t* specials = nullptr;
  size_t specialCount = 0;
  size_t inlineEnd = 0;
  std::array<size_t, kTailParens> tails{};
  size_t tailCount = 0;
};

// Takes back from the counts the markers the look counted whose "(" lies in [from, to).
void uncountMarkers(const char* data, size_t from, size_t to, WindowMarkers* markers);
// The same for the "(" bytes at `positions` (`count` of them, in increasing order, each one the
// look has seen): the window's, once they are found, without looking at its bytes again.
void uncountMarkersAt(const char* data, const size_t* positions, size_t count,
                      WindowMarkers* markers);

}  // namespace analysis
