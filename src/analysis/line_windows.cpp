#include "analysis/line_windows.h"

#ifdef QX_X86_VECTORS
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>

namespace analysis {
namespace {

#ifdef QX_X86_VECTORS
uint64_t bitsOf(int movemask) { return static_cast<uint64_t>(static_cast<uint32_t>(movemask)); }
#endif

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

#else
size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next) {
  return findParensPlain(data, from, to, positions, capacity, next);
}

#endif

}  // namespace analysis
