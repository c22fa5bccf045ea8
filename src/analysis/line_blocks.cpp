#include "analysis/line_blocks.h"

#include <algorithm>
#include <bit>

#include "analysis/line_ends.h"
#include "analysis/window_look.h"

namespace analysis {

void classifyChunks(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  vectorSide().classify(data, chunks, withParens, masks);
}

// A line that fits in one segment is never too long for the line reader.
static_assert(kSegmentChunks * kChunkBytes <= kLongestLine);

CleanLines findCleanLines(std::string_view bytes, bool withParens, ChunkMasks* masks) {
  CleanLines clean;
  // The byte after the last chunk must exist: it tells whether an LF goes with a final CR.
  if (bytes.size() <= kChunkBytes) return clean;
  const size_t chunks = std::min(kSegmentChunks, (bytes.size() - 1) / kChunkBytes);
  classifyChunks(bytes.data(), chunks, withParens, masks);
  uint64_t crBefore = 0;  // the last byte of the previous chunk was a CR (1) or not (0)
  uint64_t lfBefore = 0;  // ... an LF kept in its line
  for (size_t k = 0; k < chunks; ++k) {
    const uint64_t crs = masks->carriageReturns[k];
    const uint64_t keptLineFeeds = lineFeedsKept(masks->lineFeeds[k], crs, crBefore);
    if ((masks->nuls[k] | carriageReturnsKept(keptLineFeeds, crs, lfBefore)) != 0) break;
    crBefore = crs >> 63;
    lfBefore = keptLineFeeds >> 63;
    const size_t at = k * kChunkBytes;
    if (crs != 0) {
      clean.lines += std::popcount(crs);
      clean.length =
          afterLineEnd(bytes.data(), at + 63 - static_cast<size_t>(std::countl_zero(crs)));
    }
    clean.chunks = k + 1;
  }
  return clean;
}

}  // namespace analysis
