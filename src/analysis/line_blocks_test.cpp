#include "analysis/line_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/window_look.h"

namespace analysis {
namespace {

using Classify = void (*)(const char*, size_t, bool, ChunkMasks*);

// The masks byte by byte.
void classifyByBytes(const char* data, size_t chunks, bool withParens, ChunkMasks* masks) {
  for (size_t k = 0; k < chunks; ++k) {
    masks->carriageReturns[k] = masks->lineFeeds[k] = masks->nuls[k] = masks->parens[k] = 0;
    for (size_t i = 0; i < kChunkBytes; ++i) {
      const char byte = data[k * kChunkBytes + i];
      const uint64_t bit = uint64_t{1} << i;
      if (byte == '\r') masks->carriageReturns[k] |= bit;
      if (byte == '\n') masks->lineFeeds[k] |= bit;
      if (byte == '\0') masks->nuls[k] |= bit;
      if (withParens && byte == '(') masks->parens[k] |= bit;
    }
  }
}

// The side of the process, then every side this processor runs.
std::vector<Classify> classifyVersions() {
  std::vector<Classify> versions = {classifyChunks};
  size_t count = 0;
  const auto sides = vectorSides(&count);
  for (size_t k = 0; k < count; ++k) versions.push_back(sides[k].classify);
  return versions;
}

TEST(ClassifyChunks, EveryVersionMarksTheBytesThePlainOneDoes) {
  std::mt19937_64 random(5);
  const char alphabet[] = {'\r', '\n', '\0', '(', 'a', ' ', '\x1a', '\xff'};
  std::string bytes(kSegmentChunks * kChunkBytes, ' ');
  for (int round = 0; round < 20; ++round) {
    for (char& byte : bytes) byte = alphabet[random() % sizeof alphabet];
    for (const bool withParens : {false, true}) {
      ChunkMasks plain{};
      classifyByBytes(bytes.data(), kSegmentChunks, withParens, &plain);
      for (const Classify classify : classifyVersions()) {
        ChunkMasks other{};
        classify(bytes.data(), kSegmentChunks, withParens, &other);
        EXPECT_EQ(plain.carriageReturns, other.carriageReturns);
        EXPECT_EQ(plain.lineFeeds, other.lineFeeds);
        EXPECT_EQ(plain.nuls, other.nuls);
        EXPECT_EQ(plain.parens, other.parens);
      }
    }
  }
}

// Uses the first and last byte of two chunks, so a reversed bit order or a wrong chunk offset
// shows up.
TEST(ClassifyChunks, BitsFollowTheBytes) {
  std::string bytes(2 * kChunkBytes, 'x');
  bytes[0] = '\r';
  bytes[63] = '\n';
  bytes[64] = '\0';
  bytes[127] = '(';
  for (const Classify classify : classifyVersions()) {
    ChunkMasks masks{};
    classify(bytes.data(), 2, true, &masks);
    EXPECT_EQ(1u, masks.carriageReturns[0]);
    EXPECT_EQ(uint64_t{1} << 63, masks.lineFeeds[0]);
    EXPECT_EQ(1u, masks.nuls[1]);
    EXPECT_EQ(uint64_t{1} << 63, masks.parens[1]);
    EXPECT_EQ(0u, masks.carriageReturns[1] | masks.lineFeeds[1] | masks.nuls[0] | masks.parens[0]);
    // The masks are reused on purpose: parens[1] still holds bit 63 from the call above, so this
    // fails if a version leaves the entry alone instead of writing 0.
    classify(bytes.data(), 2, false, &masks);
    EXPECT_EQ(0u, masks.parens[1]);
  }
}

TEST(FindCleanLines, StopsWhereTheLineReaderIsNeeded) {
  // 13 lines of "abc" CR LF fill the first chunk exactly up to the last CR (byte 63).
  std::string records;
  for (int i = 0; i < 40; ++i) records += "abc\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    size_t length;
    int64_t lines;
  };
  // The CRs of plain records are at bytes 3, 8, 13 and so on. With 130 bytes two chunks are
  // judged, the last CR before byte 128 is at 123, and its LF makes 125 bytes and 25 lines. In the
  // NUL case byte 100 spoils chunk 1, so only the 13 lines ending in chunk 0 remain, with the LF
  // at byte 64.
  const Case cases[] = {
      {"too short to judge", records.substr(0, 64), 0, 0},
      {"the LF after the last CR is looked at", records.substr(0, 65), 65, 13},
      {"whole chunks only", records.substr(0, 130), 125, 25},
      {"no line end", std::string(300, 'x'), 0, 0},
      {"a NUL stops before its chunk", records.substr(0, 100) + std::string(1, '\0') + records, 65,
       13},
      {"a CR after a kept LF stops before its chunk", records.substr(0, 70) + "\n\r" + records, 65,
       13},
      {"a CR after the LF of a line end is a line end", "\r\n\r\n" + records, 189, 39},
      {"CR CR LF is two line ends", "a\r\r\n" + records, 189, 39},
      {"a lone LF stays in its line", "a\nb\r\n" + records, 190, 38},
      {"an LF at a chunk start after a CR goes with it",
       std::string(63, 'x') + "\r\n\r" + records.substr(0, 64), 126, 14},
      {"a kept LF at a chunk end, CR after it", std::string(63, 'x') + "\n\r" + records, 0, 0},
      {"at most one segment",
       [&] {
         // Well over one segment, so the limit of 8192 bytes decides: the last CR inside is at
         // 8188, which gives length 8190 and 1638 lines.
         std::string many;
         while (many.size() < 3 * kSegmentChunks * kChunkBytes) many += records;
         return many;
       }(),
       kSegmentChunks * kChunkBytes - 2, static_cast<int64_t>(kSegmentChunks * kChunkBytes / 5)},
  };
  for (const Case& c : cases) {
    ChunkMasks masks{};
    const CleanLines clean = findCleanLines(c.bytes, true, &masks);
    EXPECT_EQ(c.length, clean.length) << c.name;
    EXPECT_EQ(c.lines, clean.lines) << c.name;
    // Callers may count line ends from the masks alone, so the CR bits of the covered chunks must
    // add up to exactly the lines reported.
    int64_t lineEnds = 0;
    for (size_t k = 0; k < clean.chunks; ++k) lineEnds += std::popcount(masks.carriageReturns[k]);
    EXPECT_EQ(clean.lines, lineEnds) << c.name;
  }
}

}  // namespace
}  // namespace analysis
