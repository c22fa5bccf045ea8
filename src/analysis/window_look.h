// The look at a 16 KiB window (analysis/line_windows.h), in one pass over its bytes: its
// CRs counted in byte counters, NUL found by an unsigned minimum, byte 26 by a compare, LF CR
// pairs by 16-bit compares, and for the scan the "(" bytes, each one tried as a marker where it
// stands. A marker whose number text is plain is counted under the key of its three bytes, turned
// into areas only when the counts are handed over; any other is left, with its position, to the
// exact reading. The loop is written once (analysis/vector_loops.h) over a small vector seam, with
// a side for each processor: SSE2 and AVX2 on x86-64, NEON on aarch64, plain C++ everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/area_tally.h"
#include "analysis/window_markers.h"

namespace analysis {

struct ChunkMasks;  // analysis/line_blocks.h

// Each byte of a number text falls in one of 12 classes: a digit (its value), a byte that ends a
// number (kEndsNumber), any other. What the plain reading makes of a text depends on the classes
// of its 3 bytes alone, so they key the counts: class of the first << 8, second << 4, third.
inline constexpr size_t kNumberKeys = 4096;

// The counts of markers by key, for one pass. `special` says of each key whether its markers
// need the exact reading (anything plainAreaNumber does not take, and on a board whose numbers
// run on past 3 digits, every text of 3 digits).
struct KeyedTally {
  std::array<uint64_t, kNumberKeys> counts{};
  const uint8_t* special = nullptr;
  // Sets `special` for a board whose numbers run on (numbersRunOn) or not.
  void keyFor(bool runOn);
  // Adds the counts to totalDownloads and the rows they name, and clears them.
  void handOver(ScanState* state);
};

// The area number that plain number texts of key `key` name (analysis/area_tally.h).
int64_t areaOfKey(size_t key);

// The key of the number text at `text` (3 readable bytes).
size_t keyOfNumberText(const char* text);

// The loops of analysis/vector_loops.h for one processor's vectors: SSE2 and AVX2 on x86-64,
// NEON on aarch64, plain C++ everywhere. Every side finds the same; they differ in speed alone.
struct VectorSide {
  const char* name;
  // The lines of the window [from, to) of a stretch `data` that begins a line: its CRs when the
  // window is clean (no NUL, no byte 26, every CR a line end, the one at `to` included: the byte
  // at `to` is read too), 0 when it is not or holds no CR.
  int64_t (*lines)(const char* data, size_t from, size_t to);
  // The same, also trying every "(" in [from, to) as a marker into `markers` (set its counts,
  // special and specials). When the window is not clean (0 lines) the counts are as before.
  int64_t (*scan)(const char* data, size_t from, size_t to, WindowMarkers* markers);
  // classifyChunks and findParens (analysis/line_blocks.h, analysis/line_windows.h).
  void (*classify)(const char* data, size_t chunks, bool withParens, ChunkMasks* masks);
  size_t (*parens)(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                   size_t* next);
};

// Whether the AVX2 side may run: never where there is none.
bool processorHasAvx2();
// The fastest side the processor runs, chosen once per process.
const VectorSide& vectorSide();
// The sides this processor runs, the plain one first, for the tests.
std::array<VectorSide, 4> vectorSides(size_t* count);

inline int64_t windowLines(const char* data, size_t from, size_t to) {
  return vectorSide().lines(data, from, to);
}
inline int64_t windowScan(const char* data, size_t from, size_t to, WindowMarkers* markers) {
  return vectorSide().scan(data, from, to, markers);
}

}  // namespace analysis
