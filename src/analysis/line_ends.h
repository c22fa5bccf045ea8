// Where the line reader (files/channels.h) ends a line, for the passes that find line ends in the
// buffered bytes themselves: a CR ends a line and takes one LF right after it along; any other LF
// stays in its line, and so does a CR right after such a kept LF. Each rule is here once, byte by
// byte and for the 64 bytes of a chunk at a time, bit i standing for byte i.
#pragma once

#include <cstddef>
#include <cstdint>

namespace analysis {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';

// Where the next line begins after the line-ending CR at `cr`: past the CR and past an LF right
// after it. The byte after the CR must be readable.
inline size_t afterLineEnd(const char* data, size_t cr) {
  return cr + 1 + (data[cr + 1] == kLineFeed ? 1 : 0);
}

// Whether the LF at `at` of bytes that begin a line stays in its line: it does unless it comes
// right after a CR.
inline bool lineFeedStays(const char* data, size_t at) {
  return at == 0 || data[at - 1] != kCarriageReturn;
}

// Whether the byte at `at` of bytes that begin a line is a CR that does not end its line, the
// bytes before it being free of NULs: a CR right after an LF that stays in its line.
inline bool carriageReturnStays(const char* data, size_t at) {
  return data[at] == kCarriageReturn && at > 0 && data[at - 1] == kLineFeed &&
         lineFeedStays(data, at - 1);
}

// The LFs of a chunk that stay in their lines; crBefore is 1 when the byte before the chunk is a
// CR (that ends its line), else 0.
inline uint64_t lineFeedsKept(uint64_t lineFeeds, uint64_t carriageReturns, uint64_t crBefore) {
  return lineFeeds & ~((carriageReturns << 1) | crBefore);
}

// The CRs of a chunk that stay in their lines, given the kept LFs of lineFeedsKept; lfBefore is
// 1 when the byte before the chunk is a kept LF, else 0.
inline uint64_t carriageReturnsKept(uint64_t keptLineFeeds, uint64_t carriageReturns,
                                    uint64_t lfBefore) {
  return ((keptLineFeeds << 1) | lfBefore) & carriageReturns;
}

}  // namespace analysis
