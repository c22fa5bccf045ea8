#include "analysis/line_blocks.h"

#ifdef QX_X86_VECTORS
#include <immintrin.h>
// The C library's loader probes the processor once as it starts the process (for its own
// string functions); this header reads what it found.
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is C's: its functions return _Bool, which clang takes in C++ only as bool.
#ifdef __clang__
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#ifdef __clang__
#undef _Bool
#endif
#define QX_LOADER_CPU_FEATURES 1
#endif
#endif

#include <algorithm>
#include <bit>

#include "analysis/line_ends.h"

namespace analysis {
namespace {

template <bool kParens>
void classifyPlainWith(const char* data, size_t chunks, ChunkMasks* masks) {
  for (size_t k = 0; k < chunks; ++k) {
    uint64_t crs = 0, lfs = 0, nuls = 0, parens = 0;
    const char* chunk = data + k * kChunkBytes;
    for (size_t i = 0; i < kChunkBytes; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      crs |= chunk[i] == '\r' ? bit : 0;
      lfs |= chunk[i] == '\n' ? bit : 0;
      nuls |= chunk[i] == '\0' ? bit : 0;
      if constexpr (kParens) parens |= chunk[i] == '(' ? bit : 0;
    }
    masks->carriageReturns[k] = crs;
    masks->lineFeeds[k] = lfs;
    masks->nuls[k] = nuls;
    // Without kParens this stores 0, so a mask from an earlier call with the same ChunkMasks does
    // not survive.
    masks->parens[k] = parens;
  }
}

#ifdef QX_X86_VECTORS
// Goes through uint32_t because a 32-lane movemask with its top lane set is a negative int:
// widened directly, its sign would fill bits 32 to 63 and mark bytes of the other half.
uint64_t bitsOf(int movemask) { return static_cast<uint64_t>(static_cast<uint32_t>(movemask)); }

template <bool kParens>
void classifySse2With(const char* data, size_t chunks, ChunkMasks* masks) {
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i paren = _mm_set1_epi8('(');
  for (size_t k = 0; k < chunks; ++k) {
    uint64_t crs = 0, lfs = 0, nuls = 0, parens = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k * kChunkBytes + 16 * part));
      // Each part supplies 16 bits: byte 37 is lane 5 of part 2, so its bit 5 is shifted by 32 to
      // bit 37.
      const int shift = 16 * part;
      crs |= bitsOf(_mm_movemask_epi8(_mm_cmpeq_epi8(v, carriageReturn))) << shift;
      lfs |= bitsOf(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed))) << shift;
      nuls |= bitsOf(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul))) << shift;
      if constexpr (kParens) {
        parens |= bitsOf(_mm_movemask_epi8(_mm_cmpeq_epi8(v, paren))) << shift;
      }
    }
    masks->carriageReturns[k] = crs;
    masks->lineFeeds[k] = lfs;
    masks->nuls[k] = nuls;
    masks->parens[k] = parens;
  }
}

// The target attribute allows AVX2 instructions in this function alone, so the rest of the file
// still runs on processors without them.
template <bool kParens>
__attribute__((target("avx2"))) void classifyAvx2With(const char* data, size_t chunks,
                                                      ChunkMasks* masks) {
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  const __m256i paren = _mm256_set1_epi8('(');
  for (size_t k = 0; k < chunks; ++k) {
    const char* chunk = data + k * kChunkBytes;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 32));
    masks->carriageReturns[k] =
        bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, carriageReturn))) |
        bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, carriageReturn))) << 32;
    masks->lineFeeds[k] = bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lineFeed))) |
                          bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lineFeed))) << 32;
    masks->nuls[k] = bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, nul))) |
                     bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, nul))) << 32;
    if constexpr (kParens) {
      masks->parens[k] = bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, paren))) |
                         bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, paren))) << 32;
    } else {
      masks->parens[k] = 0;
    }
  }
}

#endif

}  // namespace

void classifyChunksPlain(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  if (withParens) {
    classifyPlainWith<true>(data, chunks, masks);
  } else {
    classifyPlainWith<false>(data, chunks, masks);
  }
}

#ifdef QX_X86_VECTORS
void classifyChunksSse2(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  if (withParens) {
    classifySse2With<true>(data, chunks, masks);
  } else {
    classifySse2With<false>(data, chunks, masks);
  }
}

// Makes no check itself: the caller must know that processorHasAvx2() is true, or the processor
// may meet an instruction it does not have.
void classifyChunksAvx2(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  if (withParens) {
    classifyAvx2With<true>(data, chunks, masks);
  } else {
    classifyAvx2With<false>(data, chunks, masks);
  }
}

// Asks the loader's probe where there is one, so that nothing in the process probes twice
// (usable: the processor has it and the system saves its registers).
bool processorHasAvx2() {
#ifdef QX_LOADER_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("avx2") != 0;
#endif
}

void classifyChunks(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  // Asked once, at the first call; later calls reuse the answer.
  static const bool avx2 = processorHasAvx2();
  if (avx2) {
    classifyChunksAvx2(data, chunks, withParens, masks);
  } else {
    classifyChunksSse2(data, chunks, withParens, masks);
  }
}
#else
bool processorHasAvx2() { return false; }

void classifyChunks(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  classifyChunksPlain(data, chunks, withParens, masks);
}
#endif

// A line that fits in one segment is never too long for the line reader.
static_assert(kSegmentChunks * kChunkBytes <= kLongestLine);

CleanLines findCleanLines(std::string_view bytes, bool withParens, ChunkMasks* masks) {
  CleanLines clean;
  // The byte after the last chunk must exist: it tells whether an LF goes with a final CR.
  if (bytes.size() <= kChunkBytes) return clean;
  // One byte is held back for the look past a final CR: 128 bytes give 1 chunk, 129 give 2.
  const size_t chunks = std::min(kSegmentChunks, (bytes.size() - 1) / kChunkBytes);
  classifyChunks(bytes.data(), chunks, withParens, masks);
  uint64_t crBefore = 0;  // the last byte of the previous chunk was a CR (1) or not (0)
  uint64_t lfBefore = 0;  // ... an LF kept in its line
  for (size_t k = 0; k < chunks; ++k) {
    const uint64_t crs = masks->carriageReturns[k];
    const uint64_t keptLineFeeds = lineFeedsKept(masks->lineFeeds[k], crs, crBefore);
    // One bad byte rejects its whole chunk, even the lines that end before it there. The break
    // comes before anything is updated, so the result still describes the chunks already accepted.
    if ((masks->nuls[k] | carriageReturnsKept(keptLineFeeds, crs, lfBefore)) != 0) break;
    // Only a clean chunk gets here, so a CR at its byte 63 did end a line and an LF at the start
    // of the next chunk belongs to it.
    crBefore = crs >> 63;
    lfBefore = keptLineFeeds >> 63;
    const size_t at = k * kChunkBytes;
    if (crs != 0) {
      clean.lines += std::popcount(crs);
      // The highest set bit is the last CR. With it at byte 63 of chunk 0, afterLineEnd reads byte
      // 64, and an LF there makes the length 65, one byte into a chunk not yet judged.
      clean.length =
          afterLineEnd(bytes.data(), at + 63 - static_cast<size_t>(std::countl_zero(crs)));
    }
    // A chunk without a CR is covered too, while length and lines stay as they were: its bytes
    // belong to a line whose end has not been found yet.
    clean.chunks = k + 1;
  }
  return clean;
}

}  // namespace analysis
