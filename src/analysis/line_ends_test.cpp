#include "analysis/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/channels.h"
#include "support/test_support.h"

namespace analysis {
namespace {

TEST(AfterLineEnd, TheCrAndOneLfAfterIt) {
  struct Case {
    std::string_view bytes;
    size_t cr;
    size_t next;
  };
  const Case cases[] = {
      {"ab\r\ncd", 2, 4},   {"ab\rcd", 2, 3}, {"ab\r\rcd", 2, 3},
      {"ab\r\n\ncd", 2, 4}, {"\r\n", 0, 2},   {"\r", 0, 1},  // the string's NUL follows
  };
  for (const Case& c : cases) EXPECT_EQ(c.next, afterLineEnd(c.bytes.data(), c.cr)) << c.bytes;
}

TEST(LineEnds, ChunkFormsAgreeWithByteForms) {
  std::mt19937_64 random(7);
  // Four bytes in five are a CR or an LF, so pairs split across a chunk border are common.
  const char alphabet[] = {'\r', '\n', 'a', '\r', '\n'};
  std::string bytes(16 * 64, 'a');
  for (int round = 0; round < 50; ++round) {
    for (char& byte : bytes) byte = alphabet[random() % sizeof alphabet];
    uint64_t crBefore = 0;
    uint64_t lfBefore = 0;
    for (size_t k = 0; k < bytes.size() / 64; ++k) {
      uint64_t crs = 0;
      uint64_t lfs = 0;
      for (size_t i = 0; i < 64; ++i) {
        crs |= uint64_t{bytes[64 * k + i] == '\r'} << i;
        lfs |= uint64_t{bytes[64 * k + i] == '\n'} << i;
      }
      const uint64_t keptLineFeeds = lineFeedsKept(lfs, crs, crBefore);
      const uint64_t keptCrs = carriageReturnsKept(keptLineFeeds, crs, lfBefore);
      for (size_t i = 0; i < 64; ++i) {
        const size_t at = 64 * k + i;
        // lineFeedStays looks only at the byte before, so the test for an LF is made here;
        // carriageReturnStays checks its own byte.
        EXPECT_EQ(bytes[at] == '\n' && lineFeedStays(bytes.data(), at), (keptLineFeeds >> i) & 1)
            << "round " << round << " byte " << at;
        EXPECT_EQ(carriageReturnStays(bytes.data(), at), (keptCrs >> i) & 1)
            << "round " << round << " byte " << at;
      }
      // Carried on even past a CR that stays in its line: both forms let an LF after any CR go
      // with it, so they still agree there.
      crBefore = crs >> 63;
      lfBefore = keptLineFeeds >> 63;
    }
  }
}

TEST(LineEnds, SplitLinesAsTheLineReaderDoes) {
  // Random bytes without NULs, split by the rules up to the first CR that stays in its line
  // (there the passes hand the bytes to the line reader), against the line reader itself.
  std::mt19937_64 random(11);
  const char alphabet[] = {'\r', '\n', 'a', 'b', ' ', 'c', 'd', '\r'};
  const support::TempFolder folder;
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 400, 'a');
    for (char& byte : bytes) byte = alphabet[random() % sizeof alphabet];
    std::vector<std::string> byRule;
    size_t lineStart = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
      if (carriageReturnStays(bytes.data(), at)) break;
      if (bytes[at] != '\r') continue;
      byRule.push_back(bytes.substr(lineStart, at - lineStart));
      lineStart = afterLineEnd(bytes.data(), at);
      at = lineStart - 1;
    }
    files::ChannelTable channels;
    files::openForReading(&channels, folder.write("log", bytes), 1);
    for (const std::string& line : byRule) {
      ASSERT_EQ(line, files::readLine(&channels, 1)) << "round " << round;
      compared += 1;
    }
    files::closeAllChannels(&channels);
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace analysis
