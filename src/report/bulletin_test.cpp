#include "report/bulletin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/channels.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "text/clock.h"

namespace report {
namespace {

const text::ClockReading kMoment{2026, 12, 9, 14, 5, 7, 20};

class BulletinTest : public ::testing::Test {
 protected:
  // Rows count from 1: the count is raised first and then used as the index, so row 0 stays
  // untouched. The row must already exist, since indexing does not make the table longer.
  void addArea(std::string name, int64_t downloads, int64_t share) {
    state_.areas.areaCount += 1;
    analysis::AreaEntry& row = state_.areas.rows[static_cast<size_t>(state_.areas.areaCount)];
    row.name = std::move(name);
    row.downloads = downloads;
    row.share = share;
  }

  // Writes the bulletin and returns its bytes.
  std::string write() {
    const std::string path = folder_.file("out.bbs");
    writeBulletin(&board_, state_, clock_, path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The report's lines, as the bulletin's lines give them.
  std::vector<std::string> lines() {
    const BulletinMoment moment{.date = text::dateStamp(clock_), .time = text::timeStamp(clock_)};
    const std::vector<text::Text> built =
        bulletinLines(state_.areas, state_.totalDownloads, moment);
    return {built.begin(), built.end()};
  }

  // The lines, each ended by CR LF: the bytes the file must hold.
  std::string joinedLines() {
    std::string joined;
    for (const std::string& line : lines()) joined += line + "\r\n";
    return joined;
  }

  const support::TempFolder folder_;
  analysis::RunState state_;
  files::ChannelTable board_;
  support::FakeClock clock_{kMoment};
};

// Frame characters given by their code page 437 numbers; the cast keeps the byte for codes above
// 127.
std::string bytes(std::initializer_list<int> codes) {
  std::string result;
  for (const int code : codes) result.push_back(static_cast<char>(code));
  return result;
}

TEST_F(BulletinTest, NoAreasGiveTheFrameAlone) {
  const std::vector<std::string> got = lines();
  ASSERT_EQ(10u, got.size());
  EXPECT_EQ("@CLS@@1F@" + bytes({201}) + std::string(77, '\xCD') + bytes({187}), got[0]);
  EXPECT_EQ("@1F@" + bytes({186}) + std::string(77, ' ') + bytes({186}), got[1]);
  EXPECT_EQ(std::string("@1F@\xBA@1E@") + std::string(25, ' ') + "Q X      V O R N      v 1.0" +
                std::string(25, ' ') + "@1F@\xBA",
            got[2]);
  // 91 bytes: three colour codes of 4, two frame bytes, 4 blanks, the credit's 70 characters and 3
  // blanks.
  EXPECT_EQ(91u, got[3].size());
  EXPECT_EQ("@1F@\xBA@1E@    ", got[3].substr(0, 13));
  EXPECT_EQ(std::string("\xBA    @10@") + std::string(70, '\xC4') + "   @1F@\xBA", got[4]);
  // The summary is 65 characters, as the 0 is rendered with a blank in front. Half of it is 32, so
  // 38 - 32 = 6 blanks go before it and 32 - 65 + 39 = 6 after it, which fills the 77 columns.
  EXPECT_EQ(
      "\xBA      @17@Total downloads logged:  0   Log processed 12-09-2026 at 14:05:07      "
      "@1F@\xBA",
      got[5]);
  EXPECT_EQ(bytes({186}) + std::string(77, ' ') + bytes({186}), got[6]);
  EXPECT_EQ(bytes({200}) + std::string(77, '\xCD') + bytes({188}), got[7]);
  EXPECT_EQ("@01@" + bytes({218}) + std::string(77, '\xC4') + bytes({191}), got[8]);
  EXPECT_EQ("@01@" + bytes({192}) + std::string(77, '\xC4') + bytes({217}), got[9]);
}

TEST_F(BulletinTest, SummaryIsCentredForEveryTotalWidth) {
  struct Case {
    int64_t total;
    size_t before, after;
  };
  // An even length puts the odd blank on the right: 56 makes 66 characters, with 5 before and 6
  // after. The minus of -5 takes the place of the leading blank, so it is as wide as 7. The last
  // total makes 79 characters, where both paddings would be -1 and are held at 0.
  const Case cases[] = {{7, 6, 6},
                        {56, 5, 6},
                        {789, 5, 5},
                        {1234, 4, 5},
                        {12345, 4, 4},
                        {-5, 6, 6},
                        {123456789012345, 0, 0}};
  for (const Case& c : cases) {
    state_.totalDownloads = c.total;
    const std::string line = lines()[5];
    const size_t text = line.find("@17@");
    // The 1 is the frame byte in front of the blanks.
    EXPECT_EQ(1 + c.before, text) << "total " << c.total;
    // 12 skips " at " and the eight characters of the time.
    EXPECT_EQ(std::string(c.after, ' ') + "@1F@\xBA", line.substr(line.find(" at ") + 12))
        << "total " << c.total;
  }
}

TEST_F(BulletinTest, WorkedExampleLine) {
  addArea("Utilities", 42, 2);
  addArea("GIFs", 300, 18);
  state_.areas.areaCount = 2;  // one table line: Utilities beside GIFs
  const std::vector<std::string> got = lines();
  ASSERT_EQ(11u, got.size());
  const std::string expected = "@01@\xB3  @07@Utilities" + std::string(16, ' ') +
                               " 42  (2%)  @01@\xB3" + "  @07@GIFs" + std::string(21, ' ') +
                               " 300 (18%)  @01@\xB3";
  EXPECT_EQ(expected, got[9]);
  // The right half is not padded after its share, so the length follows the digits: 100 bytes with
  // 18%, 99 with a share of one digit.
  EXPECT_EQ(100u, got[9].size());
}

TEST_F(BulletinTest, ColumnsPairRowsAndBlankTheMissingRightHalf) {
  struct Case {
    int areas;
    std::vector<std::string> pairs;  // left and right name initials per table line, '-' blank
  };
  // The left column is filled first. Five areas make 3 lines, and line t pairs row t with row 3 +
  // t: A with D, B with E, and C with the unnamed row 6.
  const Case cases[] = {{1, {"A-"}}, {5, {"AD", "BE", "C-"}}, {6, {"AD", "BE", "CF"}}};
  for (const Case& c : cases) {
    // addArea appends, so the table has to start empty for each case.
    state_.areas = analysis::AreaTable();
    for (int k = 0; k < c.areas; ++k) addArea(std::string(1, static_cast<char>('A' + k)), 1, 16);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(10 + c.pairs.size(), got.size()) << c.areas << " areas";
    for (size_t t = 0; t < c.pairs.size(); ++t) {
      const std::string& line = got[9 + t];
      // The left name starts at 11, after two colour codes, the frame byte and two blanks; the
      // right name starts at 58 when the left entry fits its column.
      EXPECT_EQ(c.pairs[t][0], line[11]) << c.areas << " areas, line " << t;
      if (c.pairs[t][1] == '-') {
        // A missing right half is blanks from 58 up to 94, followed by the 5 bytes of the closing
        // frame.
        EXPECT_EQ(std::string(36, ' ') + "@01@\xB3", line.substr(58)) << c.areas << " areas";
        EXPECT_EQ(99u, line.size());
      } else {
        EXPECT_EQ(c.pairs[t][1], line[58]) << c.areas << " areas, line " << t;
      }
    }
  }
}

TEST_F(BulletinTest, RightHalfFollowsTheNameNotTheAreaCount) {
  addArea("Left", 1, 50);
  // One area gives one table line, whose right half is row 2, beyond the area count. Only an empty
  // name hides it, so naming the row below brings it into view with the count still 1.
  state_.areas.rows[2].downloads = 4;  // an unnamed row with downloads stays hidden
  EXPECT_EQ(std::string(36, ' ') + "@01@\xB3", lines()[9].substr(58));
  state_.areas.rows[2].name = "Named";
  EXPECT_EQ("Named", lines()[9].substr(58, 5));
}

TEST_F(BulletinTest, FieldWidthsAtTheirLimits) {
  // Four areas make two lines: the first shows entries 1 and 3, the second 2 and 4.
  addArea(std::string(24, 'N'), 9999, 5);  // a full name and a full count field
  addArea("", 3, 0);                       // an empty name in the left column
  addArea("Right", 7, 100);                // a share of 100 in the right column
  addArea("  ", 77, 0);                    // a name of blanks counts as present
  const std::vector<std::string> got = lines();
  ASSERT_EQ(12u, got.size());
  // 34 bytes are one left entry: 25 for the name, 5 for the count with its leading blank, and 4
  // for "(5%)".
  EXPECT_EQ(std::string(24, 'N') + "  9999(5%)", got[9].substr(11, 34));
  EXPECT_EQ("Right" + std::string(20, ' ') + " 7   (100%)  @01@\xB3", got[9].substr(58));
  EXPECT_EQ(101u, got[9].size());
  EXPECT_EQ(std::string(25, ' ') + " 3   (0%)", got[10].substr(11, 34));
  EXPECT_EQ("  " + std::string(23, ' ') + " 77  (0%)  @01@\xB3", got[10].substr(58));
}

TEST_F(BulletinTest, EntriesWiderThanTheirColumnsRunLonger) {
  addArea("Busy", 123456, 100);
  addArea("Quiet", 10000, 0);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(11u, got.size());
  // The left half reaches 49 instead of 46, so no fill is added and the right name moves from 58
  // to 61.
  EXPECT_EQ("@01@\xB3  @07@Busy" + std::string(21, ' ') + " 123456(100%) @01@\xB3  @07@Quiet" +
                std::string(20, ' ') + " 10000(0%)  @01@\xB3",
            got[9]);
}

TEST_F(BulletinTest, TheFileHoldsTheLinesEachEndedByCrLf) {
  addArea("Utilities", 42, 2);
  addArea("Games", 7, 0);
  addArea("Text files", 1, 0);
  state_.totalDownloads = 50;
  EXPECT_EQ(12u, lines().size());  // nine of the header, two of the table, the foot
  EXPECT_EQ(support::firstDifference(joinedLines(), write()), "none");
}

TEST_F(BulletinTest, ReplacesALongerOldFile) {
  const std::string path = folder_.file("out.bbs");
  std::ofstream(path, std::ios::binary) << std::string(20000, 'x');
  EXPECT_EQ(joinedLines(), write());
}

TEST_F(BulletinTest, ClosesItsOwnChannelAndLeavesTheOthersOpen) {
  const std::string log = folder_.file("board.log");
  std::ofstream(log, std::ios::binary) << "get (AREA 1)\r\nget (AREA 2)\r\n";
  files::openForReading(&board_, log, 2);
  EXPECT_EQ(joinedLines(), write());
  EXPECT_EQ(nullptr, board_.channels[1]);
  ASSERT_NE(nullptr, board_.channels[2]);
  EXPECT_EQ("get (AREA 1)", files::readLine(&board_, 2));
}

}  // namespace
}  // namespace report
