// Every loop that looks at the log's bytes with vectors, written once over one vector seam: the
// look at a window (analysis/window_look.h), the masks of a segment's chunks
// (analysis/line_blocks.h) and the "(" bytes of a stretch (analysis/line_windows.h). A side is a
// struct with
//   kLanes                      bytes in a vector (16 or 32; 64 is a multiple of it),
//   V                           the vector,
//   splat(c), splat16(u)        every byte c, every 16-bit lane u,
//   load(p)                     kLanes bytes from p, any alignment,
//   eq(a, b), eq16(a, b)        all ones in the bytes (16-bit lanes) that are equal, else 0,
//   minimum(a, b), either(a, b), minus(a, b)   bytewise unsigned minimum, or, subtraction,
//   any(v)                      whether a byte of v is not 0,
//   byteSum(v)                  the sum of its bytes,
//   mask(const V* equal)        the 64 bits of the 64 / kLanes compare results, byte 0 in bit 0.
// Included only by the files of the sides, after their own set-up: everything here has internal
// linkage, so each side's copy is compiled for its own processor. Each side is one VectorSide
// (analysis/window_look.h) of the loops below, and the process runs the one chosen at its start.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/line_ends.h"
#include "analysis/window_markers.h"

namespace analysis {

// The first two bytes of a number text, as one 16-bit load gives them, to their part of the key
// (built in vector_sides.cpp, at start-up, on every processor).
inline constexpr size_t kNumberPairs = 65536;
extern const std::array<uint16_t, kNumberPairs> kPairKey;

namespace {

constexpr unsigned char kEndOfDataByte = 26;

struct Look {
  int64_t carriageReturns = 0;
  bool suspect = false;
};

// The bytes one at a time, as the vectors read them.
inline Look lookAtBytesOneByOne(const unsigned char* data, size_t from, size_t to) {
  Look look;
  for (size_t i = from; i < to; ++i) {
    look.carriageReturns += data[i] == '\r' ? 1 : 0;
    look.suspect |=
        data[i] == 0 || data[i] == kEndOfDataByte || (data[i] == '\n' && data[i + 1] == '\r');
  }
  return look;
}

// The exact test of a suspect window: no NUL, no byte 26, every CR a line end (the one at `to`
// included).
inline bool isCleanWindow(const unsigned char* data, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  for (size_t i = from; i < to; ++i) {
    if (data[i] == 0 || data[i] == kEndOfDataByte) return false;
    if (carriageReturnStays(bytes, i + 1)) return false;
  }
  return true;
}

inline int64_t linesOfLook(const Look& look, const unsigned char* data, size_t from, size_t to) {
  return look.suspect && !isCleanWindow(data, from, to) ? 0 : look.carriageReturns;
}

// The marker "(AREA " in the first 6 of 8 bytes: "(", the letters in any case, the blank.
constexpr uint64_t bytesOf(const unsigned char (&bytes)[8]) {
  // As memcpy loads them on this processor.
  uint64_t value = 0;
  for (int k = 7; k >= 0; --k) value = value << 8 | bytes[k];
  return value;
}
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr uint64_t inLoadOrder(uint64_t littleEndian) {
  if constexpr (kLittleEndian) return littleEndian;
  uint64_t swapped = 0;
  for (int k = 0; k < 8; ++k) swapped = swapped << 8 | ((littleEndian >> (8 * k)) & 0xFF);
  return swapped;
}
constexpr uint64_t kMarkerMask = inLoadOrder(bytesOf({0xFF, 0xDF, 0xDF, 0xDF, 0xDF, 0xFF, 0, 0}));
constexpr uint64_t kMarkerBytes = inLoadOrder(bytesOf({'(', 'A', 'R', 'E', 'A', ' ', 0, 0}));

// The class of each byte in a number text (window_look.h).
constexpr std::array<uint8_t, 256> kNumberClass = [] {
  std::array<uint8_t, 256> classes{};
  for (size_t b = 0; b < 256; ++b) classes[b] = kEndsNumber[b] ? 10 : 11;
  for (int d = 0; d < 10; ++d) classes['0' + d] = static_cast<uint8_t>(d);
  return classes;
}();

inline size_t numberKeyAt(const unsigned char* text) {
  uint16_t pair = 0;
  std::memcpy(&pair, text, sizeof pair);
  return size_t{kPairKey[pair]} | kNumberClass[text[2]];
}

// Where the look counts markers, held in registers while it runs (the counts are of the same
// type as the fields of WindowMarkers, which every count would otherwise have to reload).
struct Counting {
  uint64_t* counts;
  const uint8_t* special;
  size_t* specials;
  size_t specialCount;
};

// Tries the "(" at `at` as a marker; `valid` is 0 or 1 and counts nothing when 0. The 10 bytes
// from `at` must be readable. kSign is 1 to count, -1 to take back (specials are only noted when
// counting).
template <int kSign>
inline __attribute__((always_inline)) void tryMarker(const unsigned char* data, size_t at,
                                                     uint64_t valid, Counting* counting) {
  uint64_t word = 0;
  std::memcpy(&word, data + at, sizeof word);
  const uint64_t marker = valid & ((word & kMarkerMask) == kMarkerBytes ? 1 : 0);
  const size_t key = numberKeyAt(data + at + 6);
  const uint64_t special = counting->special[key];
  if constexpr (kSign > 0) {
    counting->counts[key] += marker & (special ^ 1);
    counting->specials[counting->specialCount] = at;
    counting->specialCount += marker & special;
  } else {
    counting->counts[key] -= marker & (special ^ 1);
  }
}

// The "(" bytes of one chunk at `at`: the first tried without a branch, the rest in a loop.
inline __attribute__((always_inline)) void tryChunkMarkers(const unsigned char* data, size_t at,
                                                           uint64_t parens, Counting* counting) {
  const uint64_t some = parens != 0 ? 1 : 0;
  tryMarker<1>(data, at + static_cast<size_t>(__builtin_ctzll(parens | uint64_t{1} << 63)), some,
               counting);
  parens &= parens - 1;
  while (parens != 0) {
    tryMarker<1>(data, at + static_cast<size_t>(__builtin_ctzll(parens)), 1, counting);
    parens &= parens - 1;
  }
}

inline void noteTailParens(uint64_t parens, size_t at, WindowMarkers* markers) {
  for (; parens != 0; parens &= parens - 1) {
    markers->tails[markers->tailCount++] = at + static_cast<size_t>(__builtin_ctzll(parens));
  }
}

// The first position from which "(" bytes are left to the exact reading: markers are tried in
// the chunks that end 16 bytes or more before `to`.
inline size_t inlineEndOf(size_t from, size_t to) {
  constexpr size_t kChunk = 64;
  constexpr size_t kReach = kChunk + 16;
  if (to - from < kReach) return from;
  return from + ((to - from - kReach) / kChunk + 1) * kChunk;
}

// The window [from, to): its CRs and whether it may be unclean, and with kScan its markers.
template <class S, bool kScan>
inline __attribute__((always_inline)) Look windowLook(const unsigned char* data, size_t from,
                                                      size_t to, WindowMarkers* markers) {
  using V = typename S::V;
  constexpr size_t kChunk = 64;
  constexpr size_t kPerChunk = kChunk / S::kLanes;
  // Each byte counter takes at most kPerChunk a chunk and holds 255.
  constexpr size_t kRounds = 255 / kPerChunk;
  const V carriageReturn = S::splat('\r');
  const V lineFeedThenCr = S::splat16(0x0D0A);  // LF, CR in memory order on either byte order
  const V endOfData = S::splat(kEndOfDataByte);
  const V paren = S::splat('(');
  const V zero = S::splat(0);
  V pairs = zero;
  V smallest = S::splat(0xFF);
  int64_t carriageReturns = 0;
  size_t inlineEnd = 0;
  Counting counting{};
  if constexpr (kScan) {
    inlineEnd = inlineEndOf(from, to);
    markers->inlineEnd = inlineEnd;
    markers->tailCount = 0;
    counting = {markers->counts, markers->special, markers->specials, 0};
  }
  size_t i = from;
  while (i + kChunk <= to) {
    const size_t rounds = std::min(kRounds, (to - i) / kChunk);
    V counts = zero;
    for (size_t r = 0; r < rounds; ++r, i += kChunk) {
      V parens[kPerChunk];
#pragma GCC unroll 4
      for (size_t j = 0; j < kPerChunk; ++j) {
        const V v = S::load(data + i + j * S::kLanes);
        const V next = S::load(data + i + j * S::kLanes + 1);
        counts = S::minus(counts, S::eq(v, carriageReturn));
        smallest = S::minimum(smallest, v);
        pairs =
            S::either(pairs, S::either(S::eq16(v, lineFeedThenCr), S::eq16(next, lineFeedThenCr)));
        pairs = S::either(pairs, S::eq(v, endOfData));
        if constexpr (kScan) parens[j] = S::eq(v, paren);
      }
      if constexpr (kScan) {
        const uint64_t found = S::mask(parens);
        if (i < inlineEnd) {
          tryChunkMarkers(data, i, found, &counting);
        } else {
          noteTailParens(found, i, markers);
        }
      }
    }
    carriageReturns += static_cast<int64_t>(S::byteSum(counts));
  }
  Look look = lookAtBytesOneByOne(data, i, to);
  if constexpr (kScan) {
    markers->specialCount = counting.specialCount;
    for (size_t k = i; k < to; ++k) {
      if (data[k] == '(') markers->tails[markers->tailCount++] = k;
    }
  }
  look.carriageReturns += carriageReturns;
  look.suspect |= S::any(S::either(pairs, S::eq(smallest, zero)));
  return look;
}

// The masks of the first `chunks` chunks of `data` (line_blocks.h).
template <class S, bool kParens>
inline void classifyWith(const char* data, size_t chunks, ChunkMasks* masks) {
  using V = typename S::V;
  constexpr size_t kPerChunk = kChunkBytes / S::kLanes;
  const V carriageReturn = S::splat('\r');
  const V lineFeed = S::splat('\n');
  const V nul = S::splat(0);
  const V paren = S::splat('(');
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (size_t k = 0; k < chunks; ++k) {
    V crs[kPerChunk], lfs[kPerChunk], nuls[kPerChunk], parens[kPerChunk];
    for (size_t j = 0; j < kPerChunk; ++j) {
      const V v = S::load(bytes + k * kChunkBytes + j * S::kLanes);
      crs[j] = S::eq(v, carriageReturn);
      lfs[j] = S::eq(v, lineFeed);
      nuls[j] = S::eq(v, nul);
      if constexpr (kParens) parens[j] = S::eq(v, paren);
    }
    masks->carriageReturns[k] = S::mask(crs);
    masks->lineFeeds[k] = S::mask(lfs);
    masks->nuls[k] = S::mask(nuls);
    if constexpr (kParens) {
      masks->parens[k] = S::mask(parens);
    } else {
      masks->parens[k] = 0;
    }
  }
}

template <class S>
void classifyChunksWith(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  if (withParens) {
    classifyWith<S, true>(data, chunks, masks);
  } else {
    classifyWith<S, false>(data, chunks, masks);
  }
}

// Appends the positions of the set bits. The first two are written whatever their number, so
// that the usual chunk, with no "(" or one or two, costs no mispredicted branch. Needs room for
// 64 more.
inline __attribute__((always_inline)) void appendBits(uint64_t bits, size_t at, size_t* positions,
                                                      size_t* count) {
  const auto found = static_cast<size_t>(std::popcount(bits));
  size_t* out = positions + *count;
  out[0] = at + static_cast<size_t>(std::countr_zero(bits));
  bits &= bits - 1;
  // Keeps the compiler from joining the two stores into vector moves, which is slower here.
  asm("" : "+r"(bits));
  out[1] = at + static_cast<size_t>(std::countr_zero(bits));
  bits &= bits - 1;
  for (size_t k = 2; bits != 0; ++k) {
    out[k] = at + static_cast<size_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  *count += found;
}

// The "(" bytes of [from, to) (line_windows.h), a chunk at a time, the last part of a chunk one
// byte at a time.
template <class S>
size_t findParensWith(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                      size_t* next) {
  using V = typename S::V;
  constexpr size_t kPerChunk = kChunkBytes / S::kLanes;
  const V paren = S::splat('(');
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  size_t count = 0;
  size_t i = from;
  for (; i + kChunkBytes <= to && count + kChunkBytes <= capacity; i += kChunkBytes) {
    V equal[kPerChunk];
    for (size_t j = 0; j < kPerChunk; ++j)
      equal[j] = S::eq(S::load(bytes + i + j * S::kLanes), paren);
    appendBits(S::mask(equal), i, positions, &count);
  }
  if (i + kChunkBytes > to && count + kChunkBytes <= capacity) {
    for (; i < to; ++i) {
      if (data[i] == '(') positions[count++] = i;
    }
  }
  *next = i;
  return count;
}

template <class S>
int64_t windowLinesWith(const char* data, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return linesOfLook(windowLook<S, false>(bytes, from, to, nullptr), bytes, from, to);
}

template <class S>
int64_t windowScanWith(const char* data, size_t from, size_t to, WindowMarkers* markers) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const int64_t lines = linesOfLook(windowLook<S, true>(bytes, from, to, markers), bytes, from, to);
  if (lines == 0) uncountMarkers(data, from, to, markers);
  return lines;
}

}  // namespace
}  // namespace analysis
