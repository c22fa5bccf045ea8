// Whole lines told apart straight in a channel's buffer, without building line texts. A stretch
// is clean while its line ends are its CRs alone: it holds no NUL and no CR right after an LF of
// the line (both change what the line reader delivers), and no line in it is longer than 32766
// bytes. Each line of a clean stretch ends at a CR, and an LF right after that CR goes with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace analysis {

inline constexpr size_t kChunkBytes = 64;
inline constexpr size_t kSegmentChunks = 128;  // 8 KiB looked at per call, masks stay in L1
inline constexpr size_t kLongestLine = 32766;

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

// Fills the masks of the first `chunks` (at most kSegmentChunks) 64-byte chunks of `data`.
// Both versions give the same masks; the dispatching one picks the fastest the processor has.
void classifyChunks(const char* data, size_t chunks, bool withParens, ChunkMasks* masks);
void classifyChunksSse2(const char* data, size_t chunks, bool withParens, ChunkMasks* masks);
void classifyChunksAvx2(const char* data, size_t chunks, bool withParens, ChunkMasks* masks);
bool processorHasAvx2();

// Looks at up to kSegmentChunks chunks of `bytes` (which must begin a line) and stops before the
// first chunk that is not clean. A line counts only when the byte after its CR is in `bytes`
// too, so that whether an LF goes with the CR is known. No lines means the first line needs the
// line reader: it is unclean, longer than a segment (so possibly too long) or not complete in
// `bytes`.
CleanLines findCleanLines(std::string_view bytes, bool withParens, ChunkMasks* masks);

// The coarse test that takes most of a read block at once: windows of 16 KiB from the start of
// `bytes` (which must begin a line), each accepted when it is clean and holds a CR. Since every
// accepted window holds a line end, no line in them is longer than 2 x 16 KiB - 2 = 32766 bytes.
// The stretch ends after the last CR of the last accepted window, with its LF when one follows.
// The last byte of `bytes` is only looked at as the follower of a CR.
inline constexpr size_t kWindowBytes = 16 * 1024;
static_assert(2 * kWindowBytes - 2 <= kLongestLine);

struct CleanStretch {
  size_t length = 0;  // bytes of its lines, their line ends included
  int64_t lines = 0;
  bool operator==(const CleanStretch&) const = default;
};

// The lines ending in the window [from, to) of a stretch `data` that begins a line: its CRs when
// the window is clean, 0 when it is not or holds no CR. The byte at `to` must be readable.
int64_t cleanWindowLines(const char* data, size_t from, size_t to);

// The same for the scan, in one pass over the window: also writes the positions of its "("
// bytes in increasing order to `positions` (room for the window's bytes and 64 more) and their
// number to `*parens`. The positions only count when the window is clean.
int64_t cleanWindowLinesAndParens(const char* data, size_t from, size_t to, size_t* positions,
                                  size_t* parens);

// Both versions give the same stretch; the dispatching one picks the fastest the processor has.
CleanStretch findCleanStretch(std::string_view bytes);
CleanStretch findCleanStretchSse2(std::string_view bytes);
CleanStretch findCleanStretchAvx2(std::string_view bytes);

// Writes the positions of the "(" bytes in [from, to) of `data` in increasing order, at most
// `capacity` (at least 64) of them, and returns how many; `*next` is the first position not
// looked at, `to` when all were.
inline constexpr size_t kParenBatch = 2048;
size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next);
size_t findParensSse2(const char* data, size_t from, size_t to, size_t* positions,
                      size_t capacity, size_t* next);
size_t findParensAvx2(const char* data, size_t from, size_t to, size_t* positions,
                      size_t capacity, size_t* next);

}  // namespace analysis
