#include "analysis/log_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/channels.h"
#include "support/scan_test_support.h"
#include "support/test_support.h"

namespace analysis {
namespace {

// The expected values in the cases are filled in by position, so the order of these fields must
// stay as it is.
struct Found {
  int64_t endOfDataLine;
  int64_t bytesNotRead;
  int64_t loneLineFeeds;
  int64_t firstLoneLineFeedLine;
  int64_t nulBytes;
  int64_t firstNulLine;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and prints both sides of a failed
// comparison with it, so it has to stay in the namespace of Found.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{26 at line " << f.endOfDataLine << " (" << f.bytesNotRead << " unread), "
             << f.loneLineFeeds << " lone LFs from line " << f.firstLoneLineFeedLine << ", "
             << f.nulBytes << " NULs from line " << f.firstNulLine << "}";
}

Found findIn(const support::TempFolder& folder, const std::string& bytes,
             std::optional<RangePlan> plan = std::nullopt) {
  analysis::RunState state;
  state.config.logPath = folder.write("downloads.log", bytes);
  const size_t descriptors = openDescriptors();
  const LogBytes found = findLogBytes(&state, plan);
  EXPECT_EQ(descriptors, openDescriptors()) << "the log is closed again";
  return {found.endOfDataLine,         found.bytesNotRead, found.loneLineFeeds,
          found.firstLoneLineFeedLine, found.nulBytes,     found.firstNulLine};
}

// A megabyte and more of ordinary lines, so that what follows lies past the first block.
std::string pastOneBlock() {
  std::string lines;
  while (lines.size() < (1u << 20) + 100) lines += "file.zip (AREA 1)\r\n";
  return lines;
}

TEST(LogBytes, WhatARunReadsOtherwiseThanMeant) {
  const std::string far = pastOneBlock();
  // A filler line is 19 bytes, 17 of text and a CR LF, and only whole lines are added, so the
  // division is exact: 1,048,686 bytes give 55,194 lines. A change to the filler text must change
  // the 19 too.
  const int64_t farLines = static_cast<int64_t>(far.size() / 19);
  struct Case {
    const char* name;
    std::string bytes;
    Found found;
  };
  // Strings with a NUL inside need an explicit length, or they would end at it. The half-way case
  // splits its literal because the "d" would otherwise count as a hex digit of the escape; the six
  // bytes after the 26 are d, CR, LF, e, CR, LF.
  const std::vector<Case> cases = {
      {"a clean log", "a\r\nb\r\nc\r\n", {0, 0, 0, 0, 0, 0}},
      {"a byte 26 as the last byte is the end of the file",
       "a\r\nb\r\nc\r\n\x1a",
       {0, 0, 0, 0, 0, 0}},
      {"a byte 26 half-way",
       "a\r\nb\r\nc\x1a"
       "d\r\ne\r\n",
       {3, 6, 0, 0, 0, 0}},
      {"lone LFs counted, the first one's line", "a\r\nb\nc\nd\r\ne\n", {0, 0, 3, 2, 0, 0}},
      {"an LF after a line-ending CR is no lone one", "a\r\n\r\nb\r\r\n", {0, 0, 0, 0, 0, 0}},
      // After a lone LF a CR stays in the line: "b\n\r\n" is one line holding two LFs.
      {"LF CR LF: the CR stays in the line, the LF after it is lone",
       "a\r\nb\n\r\nc\r\n",
       {0, 0, 2, 2, 0, 0}},
      // A NUL between CR and LF keeps the LF from going with the CR.
      {"CR NUL LF", std::string("a\r\nb\r\0\nc\r\n", 10), {0, 0, 1, 3, 1, 3}},
      {"NULs counted, the first one's line",
       std::string("a\r\nb\r\n\0c\0\r\n", 10),
       {0, 0, 0, 0, 2, 3}},
      {"nothing after a byte 26 is looked at",
       std::string("a\r\nb\x1a\n\0\n", 8),
       {2, 3, 0, 0, 0, 0}},
      {"past the first block",
       far + "x\ny\r\n" + std::string("\0", 1) + "\r\n\x1a" + "zz",
       {farLines + 3, 2, 1, farLines + 1, 1, farLines + 2}},
      {"a lone LF at the end of a block and a CR at the start of the next",
       std::string((1u << 20) - 1, 'a') + "\n\r\n" + "b\r\n",
       {0, 0, 2, 1, 0, 0}},
      {"a CR at the end of a block and its LF at the start of the next",
       std::string((1u << 20) - 1, 'a') + "\r\nb\nc\r\n",
       {0, 0, 1, 2, 0, 0}},
  };
  const support::TempFolder folder;
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, findIn(folder, c.bytes)) << c.name;
    // The same in ranges side by side, however the range starts fall.
    for (const int workers : {2, 3, 7}) {
      // A rangeBytes of 1 asks for the shortest ranges, so that even a log of a few bytes can be
      // split.
      EXPECT_EQ(c.found, findIn(folder, c.bytes, RangePlan{.rangeBytes = 1, .workers = workers}))
          << c.name << ", " << workers << " ranges";
    }
  }
}

// The lone LFs and their first line against what the line reader itself keeps in the lines,
// over logs of ordinary lines with a few odd bytes strewn across block boundaries.
TEST(LogBytes, LoneLineFeedsAsTheLineReaderKeepsThem) {
  std::mt19937 random(18);
  const support::TempFolder folder;
  for (int round = 0; round < 8; ++round) {
    std::string bytes;
    while (bytes.size() < 3u << 20) {
      bytes += "file" + std::to_string(random() % 1000) + ".zip (AREA 3)";
      const unsigned odd = random() % 20000;
      if (odd == 0) bytes += "\n";
      if (odd == 1) bytes += "\n\r";
      if (odd == 2) bytes += "\r\r\n";
      bytes += "\r\n";
    }
    int64_t lone = 0;
    int64_t firstLine = 0;
    {
      files::ChannelTable channels;
      files::openForReading(&channels, folder.write("model.log", bytes), 1);
      for (int64_t line = 1; files::atEndOfFile(&channels, 1) == 0; ++line) {
        const text::Text read = files::readLine(&channels, 1);
        const auto lineFeeds = static_cast<int64_t>(std::count(read.begin(), read.end(), '\n'));
        if (lineFeeds > 0 && firstLine == 0) firstLine = line;
        lone += lineFeeds;
      }
    }
    for (const int workers : {1, 5}) {
      const Found found = findIn(folder, bytes, RangePlan{.rangeBytes = 1, .workers = workers});
      EXPECT_EQ(lone, found.loneLineFeeds) << "round " << round << ", " << workers << " ranges";
      EXPECT_EQ(firstLine, found.firstLoneLineFeedLine)
          << "round " << round << ", " << workers << " ranges";
    }
  }
}

TEST(UnconfiguredMarkers, TheTotalLessTheConfiguredAreas) {
  analysis::RunState state;
  state.areas.areaCount = 3;
  // Rows are set without resizing, so the table of a fresh state must reach past row 500.
  state.areas.rows[1].downloads = 5;
  state.areas.rows[3].downloads = 2;
  state.areas.rows[0].downloads = 1;
  state.areas.rows[4].downloads = 4;
  state.areas.rows[500].downloads = 6;
  // 1 + 4 + 6 in rows outside the areas, 3 with no row at all (-1, 40000).
  state.totalDownloads = 5 + 2 + 1 + 4 + 6 + 3;
  // The total is 21. Less the 7 of areas 1 to 3 it leaves 14 markers; less the 18 of all rows it
  // leaves the 3 without a row. Row 2 has no downloads and is configured, so it is not listed.
  const UnconfiguredMarkers found = findUnconfiguredMarkers(state);
  EXPECT_EQ(14, found.markers);
  EXPECT_EQ((std::vector<int64_t>{0, 4, 500}), found.numbers);
  EXPECT_EQ(3, found.withoutRow);
}

}  // namespace
}  // namespace analysis
