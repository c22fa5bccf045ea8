// Whole lines told apart straight in a channel's buffer, without building line texts. A stretch
// is clean while its line ends are its CRs alone: it holds no NUL and no CR right after an LF of
// the line (both change what the line reader delivers), and no line in it is longer than 32766
// bytes. Each line of a clean stretch ends at a CR, and an LF right after that CR goes with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text_ops.h"

// The vector sides (SSE2, and AVX2 where the processor has it) exist on x86-64, NEON on aarch64;
// the plain side exists everywhere, and is what the tests compare the others with.
#if defined(__x86_64__)
#define QX_X86_VECTORS 1
#endif

namespace analysis {

inline constexpr size_t kChunkBytes = 64;
inline constexpr size_t kSegmentChunks = 128;  // 8 KiB looked at per call, masks stay in L1
inline constexpr size_t kLongestLine = text::kMaxLineLength;

// Bit i of entry k stands for byte 64 * k + i of the stretch.
struct ChunkMasks {
  std::array<uint64_t, kSegmentChunks> carriageReturns;
  std::array<uint64_t, kSegmentChunks> lineFeeds;
  std::array<uint64_t, kSegmentChunks> nuls;
  std::array<uint64_t, kSegmentChunks> parens;  // '(' bytes, only when asked for
};

// The complete clean lines at the start of a stretch that begins a line.
struct CleanLines {
  size_t length = 0;  // bytes of those lines, their line ends included
  int64_t lines = 0;
  size_t chunks = 0;  // mask entries that cover them; their CRs are exactly those lines' ends
};

// Fills the masks of the first `chunks` (at most kSegmentChunks) 64-byte chunks of `data`, with
// the vector side of the process (analysis/window_look.h).
void classifyChunks(const char* data, size_t chunks, bool withParens, ChunkMasks* masks);

// Looks at up to kSegmentChunks chunks of `bytes` (which must begin a line) and stops before the
// first chunk that is not clean. A line counts only when the byte after its CR is in `bytes`
// too, so that whether an LF goes with the CR is known. No lines means the first line needs the
// line reader: it is unclean, longer than a segment (so possibly too long) or not complete in
// `bytes`.
CleanLines findCleanLines(std::string_view bytes, bool withParens, ChunkMasks* masks);

}  // namespace analysis
