// The AVX2 side of the vector loops (analysis/vector_loops.h): everything after the set-up below
// is compiled for AVX2 (and the bit instructions every processor with AVX2 has), and runs only
// where the processor has it (processorHasAvx2).
// Every header the loops use is included here, before the set-up: only the loops' own code, with
// internal linkage, is compiled for AVX2, never an inline function another file shares.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/line_ends.h"
#include "analysis/window_look.h"
#include "analysis/window_markers.h"

#ifdef QX_X86_VECTORS
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

#include "analysis/vector_loops.h"

namespace analysis {
namespace {

struct Avx2Side {
  static constexpr size_t kLanes = 32;
  using V = __m256i;
  static V splat(uint8_t c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static V splat16(uint16_t u) { return _mm256_set1_epi16(static_cast<int16_t>(u)); }
  static V load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static V eq(V x, V y) { return _mm256_cmpeq_epi8(x, y); }
  static V eq16(V x, V y) { return _mm256_cmpeq_epi16(x, y); }
  static V minimum(V x, V y) { return _mm256_min_epu8(x, y); }
  static V either(V x, V y) { return _mm256_or_si256(x, y); }
  static V minus(V x, V y) { return _mm256_sub_epi8(x, y); }
  static bool any(V v) { return _mm256_testz_si256(v, v) == 0; }
  static uint64_t byteSum(V v) {
    const V sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half) +
                                 _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  }
  static uint64_t mask(const V* equal) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(equal[0]))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(equal[1]))) << 32;
  }
};

// Placed on a 64-byte boundary: where the linker puts the window loop moves the scan by 4 %.
__attribute__((aligned(64))) int64_t windowLinesAvx2(const char* data, size_t from, size_t to) {
  return windowLinesWith<Avx2Side>(data, from, to);
}

__attribute__((aligned(64))) int64_t windowScanAvx2(const char* data, size_t from, size_t to,
                                                    WindowMarkers* markers) {
  return windowScanWith<Avx2Side>(data, from, to, markers);
}

}  // namespace

VectorSide avx2Side() {
  return {"AVX2", windowLinesAvx2, windowScanAvx2, classifyChunksWith<Avx2Side>,
          findParensWith<Avx2Side>};
}

}  // namespace analysis

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
