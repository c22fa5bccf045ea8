// The sides of the window loop that need no set-up of their own: the plain one, SSE2 (which
// every x86-64 processor has) and NEON (which every aarch64 one has). AVX2 is in
// vector_side_avx2.cpp, compiled for it and chosen at run time.
#include "analysis/window_look.h"

#if defined(__x86_64__)
#include <emmintrin.h>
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
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "analysis/vector_loops.h"

#ifdef QX_X86_VECTORS
namespace analysis {
// The AVX2 side (vector_side_avx2.cpp), which only a processor that has AVX2 runs.
VectorSide avx2Side();
}  // namespace analysis
#endif

namespace analysis {

const std::array<uint16_t, kNumberPairs> kPairKey = [] {
  std::array<uint16_t, kNumberPairs> keys{};
  for (size_t first = 0; first < 256; ++first) {
    for (size_t second = 0; second < 256; ++second) {
      const size_t loaded = kLittleEndian ? first | second << 8 : first << 8 | second;
      keys[loaded] = static_cast<uint16_t>(kNumberClass[first] << 8 | kNumberClass[second] << 4);
    }
  }
  return keys;
}();

namespace {

// Plain C++: a vector of 16 bytes, one at a time.
struct PlainSide {
  static constexpr size_t kLanes = 16;
  struct V {
    std::array<uint8_t, kLanes> b;
  };
  static V splat(uint8_t c) {
    V v;
    v.b.fill(c);
    return v;
  }
  static V splat16(uint16_t u) {
    V v;
    for (size_t k = 0; k < kLanes; k += 2) std::memcpy(&v.b[k], &u, 2);
    return v;
  }
  static V load(const unsigned char* p) {
    V v;
    std::memcpy(v.b.data(), p, kLanes);
    return v;
  }
  static V eq(V x, V y) {
    for (size_t k = 0; k < kLanes; ++k) x.b[k] = x.b[k] == y.b[k] ? 0xFF : 0;
    return x;
  }
  static V eq16(V x, V y) {
    for (size_t k = 0; k < kLanes; k += 2) {
      const uint8_t same = x.b[k] == y.b[k] && x.b[k + 1] == y.b[k + 1] ? 0xFF : 0;
      x.b[k] = same;
      x.b[k + 1] = same;
    }
    return x;
  }
  static V minimum(V x, V y) {
    for (size_t k = 0; k < kLanes; ++k) x.b[k] = std::min(x.b[k], y.b[k]);
    return x;
  }
  static V either(V x, V y) {
    for (size_t k = 0; k < kLanes; ++k) x.b[k] |= y.b[k];
    return x;
  }
  static V minus(V x, V y) {
    for (size_t k = 0; k < kLanes; ++k) x.b[k] = static_cast<uint8_t>(x.b[k] - y.b[k]);
    return x;
  }
  static bool any(V v) {
    uint8_t all = 0;
    for (const uint8_t b : v.b) all |= b;
    return all != 0;
  }
  static uint64_t byteSum(V v) {
    uint64_t sum = 0;
    for (const uint8_t b : v.b) sum += b;
    return sum;
  }
  static uint64_t mask(const V* equal) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 64; ++k) {
      bits |= equal[k / kLanes].b[k % kLanes] != 0 ? uint64_t{1} << k : 0;
    }
    return bits;
  }
};

#if defined(__x86_64__)
struct Sse2Side {
  static constexpr size_t kLanes = 16;
  using V = __m128i;
  static V splat(uint8_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static V splat16(uint16_t u) { return _mm_set1_epi16(static_cast<int16_t>(u)); }
  static V load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V eq(V x, V y) { return _mm_cmpeq_epi8(x, y); }
  static V eq16(V x, V y) { return _mm_cmpeq_epi16(x, y); }
  static V minimum(V x, V y) { return _mm_min_epu8(x, y); }
  static V either(V x, V y) { return _mm_or_si128(x, y); }
  static V minus(V x, V y) { return _mm_sub_epi8(x, y); }
  static bool any(V v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
  }
  static uint64_t byteSum(V v) {
    const V sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<uint64_t>(_mm_cvtsi128_si64(sums) +
                                 _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  static uint64_t mask(const V* equal) {
    const auto bits = [](V v) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v)));
    };
    return bits(equal[0]) | bits(equal[1]) << 16 | bits(equal[2]) << 32 | bits(equal[3]) << 48;
  }
};
#endif

#if defined(__aarch64__)
struct NeonSide {
  static constexpr size_t kLanes = 16;
  using V = uint8x16_t;
  static V splat(uint8_t c) { return vdupq_n_u8(c); }
  static V splat16(uint16_t u) { return vreinterpretq_u8_u16(vdupq_n_u16(u)); }
  static V load(const unsigned char* p) { return vld1q_u8(p); }
  static V eq(V x, V y) { return vceqq_u8(x, y); }
  static V eq16(V x, V y) {
    return vreinterpretq_u8_u16(vceqq_u16(vreinterpretq_u16_u8(x), vreinterpretq_u16_u8(y)));
  }
  static V minimum(V x, V y) { return vminq_u8(x, y); }
  static V either(V x, V y) { return vorrq_u8(x, y); }
  static V minus(V x, V y) { return vsubq_u8(x, y); }
  static bool any(V v) { return vmaxvq_u8(v) != 0; }
  static uint64_t byteSum(V v) { return vaddlvq_u8(v); }
  // Each byte keeps the bit of its place in 8, then three rounds of pairwise sums gather the 64.
  static uint64_t mask(const V* equal) {
    static constexpr uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V bits = vld1q_u8(kBits);
    const V a = vandq_u8(equal[0], bits);
    const V b = vandq_u8(equal[1], bits);
    const V c = vandq_u8(equal[2], bits);
    const V d = vandq_u8(equal[3], bits);
    V sum = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d));
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
  }
};
#endif

// A representative of each class: its digit, a byte that ends a number, one that does not.
char representative(size_t numberClass) {
  if (numberClass < 10) return static_cast<char>('0' + numberClass);
  return numberClass == 10 ? ')' : '.';
}

struct KeyTables {
  std::array<int64_t, kNumberKeys> areas{};
  std::array<uint8_t, kNumberKeys> special{};
  std::array<uint8_t, kNumberKeys> specialRunningOn{};
};

const KeyTables& keyTables() {
  static const KeyTables tables = [] {
    KeyTables made;
    for (size_t key = 0; key < kNumberKeys; ++key) {
      const size_t classes[3] = {key >> 8, (key >> 4) & 15, key & 15};
      if (classes[0] > 11 || classes[1] > 11 || classes[2] > 11) {
        made.special[key] = made.specialRunningOn[key] = 1;
        made.areas[key] = -1;
        continue;
      }
      const char text[4] = {representative(classes[0]), representative(classes[1]),
                            representative(classes[2]), '.'};
      const int64_t area = plainAreaNumber({text, 3}, false);
      made.areas[key] = area;
      made.special[key] = area < 0 ? 1 : 0;
      const bool threeDigits = classes[0] < 10 && classes[1] < 10 && classes[2] < 10;
      made.specialRunningOn[key] = area < 0 || threeDigits ? 1 : 0;
    }
    return made;
  }();
  return tables;
}

}  // namespace

void KeyedTally::keyFor(bool runOn) {
  special = runOn ? keyTables().specialRunningOn.data() : keyTables().special.data();
}

void KeyedTally::handOver(ScanState* state) {
  const KeyTables& tables = keyTables();
  for (size_t key = 0; key < kNumberKeys; ++key) {
    const uint64_t count = counts[key];
    if (count == 0) continue;
    counts[key] = 0;
    state->totalDownloads += static_cast<int64_t>(count);
    const int64_t area = tables.areas[key];
    if (area >= 0 && static_cast<uint64_t>(area) < state->downloads.size()) {
      state->downloads[static_cast<size_t>(area)] += static_cast<int64_t>(count);
    }
  }
}

int64_t areaOfKey(size_t key) { return keyTables().areas[key]; }

size_t keyOfNumberText(const char* text) {
  return numberKeyAt(reinterpret_cast<const unsigned char*>(text));
}

void uncountMarkers(const char* data, size_t from, size_t to, WindowMarkers* markers) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const size_t end = std::min(to, markers->inlineEnd);
  Counting counting{markers->counts, markers->special, markers->specials, 0};
  for (size_t at = from; at < end; ++at) {
    if (bytes[at] == '(') tryMarker<-1>(bytes, at, 1, &counting);
  }
}

void uncountMarkersAt(const char* data, const size_t* positions, size_t count,
                      WindowMarkers* markers) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  Counting counting{markers->counts, markers->special, markers->specials, 0};
  for (size_t k = 0; k < count && positions[k] < markers->inlineEnd; ++k) {
    tryMarker<-1>(bytes, positions[k], 1, &counting);
  }
}

namespace {

template <class S>
constexpr VectorSide sideOf(const char* name) {
  return {name, windowLinesWith<S>, windowScanWith<S>, classifyChunksWith<S>, findParensWith<S>};
}

}  // namespace

// Asks the loader's probe where there is one, so that nothing in the process probes twice
// (usable: the processor has it and the system saves its registers).
bool processorHasAvx2() {
#if defined(QX_LOADER_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(QX_X86_VECTORS)
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

std::array<VectorSide, 4> vectorSides(size_t* count) {
  std::array<VectorSide, 4> sides{};
  size_t n = 0;
  sides[n++] = sideOf<PlainSide>("plain");
#if defined(__x86_64__)
  sides[n++] = sideOf<Sse2Side>("SSE2");
#endif
#ifdef QX_X86_VECTORS
  if (processorHasAvx2()) sides[n++] = avx2Side();
#endif
#if defined(__aarch64__)
  sides[n++] = sideOf<NeonSide>("NEON");
#endif
  *count = n;
  return sides;
}

// The last side is the fastest.
const VectorSide& vectorSide() {
  static const VectorSide chosen = [] {
    size_t count = 0;
    const std::array<VectorSide, 4> sides = vectorSides(&count);
    return sides[count - 1];
  }();
  return chosen;
}

}  // namespace analysis
