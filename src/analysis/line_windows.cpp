#include "analysis/line_windows.h"

#ifdef QX_X86_VECTORS
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>

#include "text/channels.h"

namespace analysis {
namespace {

// The bytes the passes look at come straight from the read block, before the channel has looked
// for the byte that ends the data.
constexpr auto kEndOfData = static_cast<unsigned char>(text::kEndOfData);

// Counts the CRs of [from, to) (to < size, so the byte after each is readable) and tells whether
// the window may be unclean: true when it holds a NUL, a byte 26 or an LF with a CR right after
// it.
struct WindowLook {
  int64_t carriageReturns = 0;
  bool suspect = false;
};

WindowLook lookAtBytes(const unsigned char* data, size_t from, size_t to) {
  WindowLook look;
  for (size_t i = from; i < to; ++i) {
    look.carriageReturns += data[i] == '\r' ? 1 : 0;
    look.suspect |=
        data[i] == 0 || data[i] == kEndOfData || (data[i] == '\n' && data[i + 1] == '\r');
  }
  return look;
}

#ifdef QX_X86_VECTORS
uint64_t bitsOf(int movemask) { return static_cast<uint64_t>(static_cast<uint32_t>(movemask)); }

WindowLook lookAtWindowSse2(const unsigned char* data, size_t from, size_t to) {
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeedThenCr = _mm_set1_epi16(0x0D0A);  // the bytes LF, CR
  const __m128i zero = _mm_setzero_si128();
  const __m128i endOfData = _mm_set1_epi8(static_cast<char>(kEndOfData));
  __m128i pairs = zero;
  __m128i smallest = _mm_set1_epi8(-1);
  __m128i total = zero;
  size_t i = from;
  while (i + 16 <= to) {
    // At most 255 rounds per byte counter.
    const size_t rounds = std::min<size_t>(255, (to - i) / 16);
    __m128i counts = zero;
    for (size_t r = 0; r < rounds; ++r, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, carriageReturn));
      smallest = _mm_min_epu8(smallest, v);
      // LF CR at an even offset in v, and at an odd one (even in next); byte 26.
      pairs = _mm_or_si128(pairs, _mm_or_si128(_mm_cmpeq_epi16(v, lineFeedThenCr),
                                               _mm_cmpeq_epi16(next, lineFeedThenCr)));
      pairs = _mm_or_si128(pairs, _mm_cmpeq_epi8(v, endOfData));
    }
    total = _mm_add_epi64(total, _mm_sad_epu8(counts, zero));
  }
  WindowLook look = lookAtBytes(data, i, to);
  look.carriageReturns +=
      _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
  look.suspect |= _mm_movemask_epi8(_mm_or_si128(pairs, _mm_cmpeq_epi8(smallest, zero))) != 0;
  return look;
}

__attribute__((target("avx2"))) WindowLook lookAtWindowAvx2(const unsigned char* data, size_t from,
                                                            size_t to) {
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeedThenCr = _mm256_set1_epi16(0x0D0A);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i endOfData = _mm256_set1_epi8(static_cast<char>(kEndOfData));
  __m256i pairs = zero;
  __m256i smallest = _mm256_set1_epi8(-1);
  __m256i total = zero;
  size_t i = from;
  while (i + 32 <= to) {
    const size_t rounds = std::min<size_t>(255, (to - i) / 32);
    __m256i counts = zero;
    for (size_t r = 0; r < rounds; ++r, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, carriageReturn));
      smallest = _mm256_min_epu8(smallest, v);
      pairs = _mm256_or_si256(pairs, _mm256_or_si256(_mm256_cmpeq_epi16(v, lineFeedThenCr),
                                                     _mm256_cmpeq_epi16(next, lineFeedThenCr)));
      pairs = _mm256_or_si256(pairs, _mm256_cmpeq_epi8(v, endOfData));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(counts, zero));
  }
  WindowLook look = lookAtBytes(data, i, to);
  alignas(32) int64_t sums[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), total);
  look.carriageReturns += sums[0] + sums[1] + sums[2] + sums[3];
  look.suspect |=
      _mm256_movemask_epi8(_mm256_or_si256(pairs, _mm256_cmpeq_epi8(smallest, zero))) != 0;
  return look;
}
#endif

// The exact test of a suspect window: no NUL, no byte 26, and every CR a line end (the CR at
// `to` included, so that an LF CR across the window end is seen).
bool windowIsClean(const unsigned char* data, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  for (size_t i = from; i < to; ++i) {
    if (data[i] == 0 || data[i] == kEndOfData) return false;
    if (carriageReturnStays(bytes, i + 1)) return false;
  }
  return true;
}

// The lines ending in a window by its look: its CRs when it is clean, else 0.
int64_t linesOf(const WindowLook& look, const unsigned char* data, size_t from, size_t to) {
  return look.suspect && !windowIsClean(data, from, to) ? 0 : look.carriageReturns;
}

// A stretch's lines as findCleanStretch counts them, each window looked at with kLook.
template <WindowLook (*kLook)(const unsigned char*, size_t, size_t)>
struct StretchWindows {
  int64_t lines = 0;
  int64_t lookAt(const char* data, size_t from, size_t to) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return linesOf(kLook(bytes, from, to), bytes, from, to);
  }
  void takeLines(const char*, size_t, size_t, size_t, int64_t count) { lines += count; }
};

template <WindowLook (*kLook)(const unsigned char*, size_t, size_t)>
CleanStretch findCleanStretchWith(std::string_view bytes) {
  StretchWindows<kLook> windows;
  const size_t length = takeCleanWindows(bytes, &windows);
  return {length, windows.lines};
}

// The "(" bytes of the last chunk, those of fewer than 64 bytes, one at a time.
size_t findParensInTail(const char* data, size_t from, size_t to, size_t* positions, size_t count) {
  for (size_t i = from; i < to; ++i) {
    if (data[i] == '(') positions[count++] = i;
  }
  return count;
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

}  // namespace

size_t findParensPlain(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                       size_t* next) {
  size_t count = 0;
  size_t i = from;
  for (; i + kChunkBytes <= to && count + kChunkBytes <= capacity; i += kChunkBytes) {
    uint64_t bits = 0;
    for (size_t k = 0; k < kChunkBytes; ++k) bits |= data[i + k] == '(' ? uint64_t{1} << k : 0;
    appendBits(bits, i, positions, &count);
  }
  if (i + kChunkBytes > to && count + kChunkBytes <= capacity) {
    count = findParensInTail(data, i, to, positions, count);
    i = to;
  }
  *next = i;
  return count;
}

CleanStretch findCleanStretchPlain(std::string_view bytes) {
  return findCleanStretchWith<lookAtBytes>(bytes);
}

#ifdef QX_X86_VECTORS
size_t findParensSse2(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                      size_t* next) {
  const __m128i paren = _mm_set1_epi8('(');
  size_t count = 0;
  size_t i = from;
  for (; i + kChunkBytes <= to && count + kChunkBytes <= capacity; i += kChunkBytes) {
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * part));
      bits |= bitsOf(_mm_movemask_epi8(_mm_cmpeq_epi8(v, paren))) << (16 * part);
    }
    appendBits(bits, i, positions, &count);
  }
  if (i + kChunkBytes > to && count + kChunkBytes <= capacity) {
    count = findParensInTail(data, i, to, positions, count);
    i = to;
  }
  *next = i;
  return count;
}

__attribute__((target("avx2,bmi,popcnt"))) size_t findParensAvx2(const char* data, size_t from,
                                                                 size_t to, size_t* positions,
                                                                 size_t capacity, size_t* next) {
  const __m256i paren = _mm256_set1_epi8('(');
  size_t count = 0;
  size_t i = from;
  for (; i + kChunkBytes <= to && count + kChunkBytes <= capacity; i += kChunkBytes) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    uint64_t bits = bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, paren))) |
                    bitsOf(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, paren))) << 32;
    appendBits(bits, i, positions, &count);
  }
  if (i + kChunkBytes > to && count + kChunkBytes <= capacity) {
    count = findParensInTail(data, i, to, positions, count);
    i = to;
  }
  *next = i;
  return count;
}

size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next) {
  static const bool avx2 = processorHasAvx2();
  return avx2 ? findParensAvx2(data, from, to, positions, capacity, next)
              : findParensSse2(data, from, to, positions, capacity, next);
}

CleanStretch findCleanStretchSse2(std::string_view bytes) {
  return findCleanStretchWith<lookAtWindowSse2>(bytes);
}

CleanStretch findCleanStretchAvx2(std::string_view bytes) {
  return findCleanStretchWith<lookAtWindowAvx2>(bytes);
}

int64_t cleanWindowLines(const char* data, size_t from, size_t to) {
  static const bool avx2 = processorHasAvx2();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return linesOf(avx2 ? lookAtWindowAvx2(bytes, from, to) : lookAtWindowSse2(bytes, from, to),
                 bytes, from, to);
}

CleanStretch findCleanStretch(std::string_view bytes) {
  static const bool avx2 = processorHasAvx2();
  return avx2 ? findCleanStretchAvx2(bytes) : findCleanStretchSse2(bytes);
}

#else
size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next) {
  return findParensPlain(data, from, to, positions, capacity, next);
}

int64_t cleanWindowLines(const char* data, size_t from, size_t to) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return linesOf(lookAtBytes(bytes, from, to), bytes, from, to);
}

CleanStretch findCleanStretch(std::string_view bytes) { return findCleanStretchPlain(bytes); }
#endif

}  // namespace analysis
