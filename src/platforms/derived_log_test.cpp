#include "platforms/derived_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "text/run_error.h"

namespace platforms {
namespace {

TEST(WithoutMarkers, NoMarkerAndNoLineEndSurvive) {
  struct Case {
    std::string_view text;
    std::string_view safe;
  };
  const Case cases[] = {{"plain.zip", "plain.zip"},
                        {"x(AREA 5).zip", "x[AREA 5).zip"},
                        {"(area (aReA 1", "[area [aReA 1"},
                        {"(AREA5", "(AREA5"},
                        {std::string_view("a\r\nb\x1a\0c", 7), "a??b??c"}};
  for (const Case& c : cases) EXPECT_EQ(c.safe, withoutMarkers(c.text)) << "text: " << c.text;
}

TEST(DerivedLog, DownloadLinesCarryTheirMarker) {
  EXPECT_EQ("2024-01-01  DOOM.ZIP  (AREA 12)", downloadLine({0, "2024-01-01", "DOOM.ZIP", 1}, 12));
  EXPECT_EQ("DOOM.ZIP  (AREA 3)", downloadLine({0, "", "DOOM.ZIP", 4}, 3));
  EXPECT_EQ("(AREA 1000)", downloadLine({0, "", "", 1}, 1000));
  EXPECT_EQ("a[AREA 9)  (AREA 2)", downloadLine({0, "", "a(AREA 9)", 1}, 2));
  EXPECT_EQ("Long name of twenty-six!", configurationName({"k", "Long name of twenty-six!!"}));
  EXPECT_EQ("key", configurationName({"key", ""}));
  EXPECT_EQ("-", configurationName({"", ""}));
}

// A board folder entered for the test, left at its end.
class InBoard {
 public:
  InBoard() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
  }
  ~InBoard() { std::filesystem::current_path(old_); }
  const support::TempFolder& folder() const { return folder_; }

 private:
  support::TempFolder folder_;
  std::filesystem::path old_;
};

PlatformRecords twoAreas() {
  PlatformRecords records;
  records.platform = "synchronet";
  records.madeFrom = "the test's records (AREA 7)";
  records.countedHow = "One line per download";
  records.areas = {{"Main Games", "Games"}, {"Main Utils", "Utilities"}};
  records.downloads = {{1, "2024-01-01", "PK.EXE", 1}, {0, "", "DOOM.ZIP", 2}};
  return records;
}

TEST(WriteDerivedFiles, AFirstImportMakesTheLogTheMapAndQxvornCfg) {
  const InBoard board;
  const support::FakeClock clock(text::ClockReading{2027, 1, 4, 10, 30, 0, 0});
  text::ChannelTable channels;
  const std::vector<std::string> notes = writeDerivedFiles(&channels, twoAreas(), {}, clock);
  const std::string log = support::readBytes("downloads.log");
  EXPECT_EQ(std::string::npos, log.find("(AREA 7)"));
  EXPECT_TRUE(
      log.ends_with("\r\n2024-01-01  PK.EXE  (AREA 2)\r\nDOOM.ZIP  (AREA 1)\r\n"
                    "DOOM.ZIP  (AREA 1)\r\n"))
      << log;
  EXPECT_EQ("1 Main Games\r\n2 Main Utils\r\n", support::readBytes("qxvorn.map"));
  EXPECT_EQ("downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\nUtilities\r\n",
            support::readBytes("qxvorn.cfg"));
  EXPECT_EQ(1u, notes.size());
}

TEST(WriteDerivedFiles, ANewAreaIsAddedAndEveryOldNumberKept) {
  const InBoard board;
  const support::FakeClock clock(text::ClockReading{2027, 1, 4, 10, 30, 0, 0});
  board.folder().write("qxvorn.cfg", "log.txt\r\na.bbs\r\nr.bbs\r\nMy games\r\nMy utils");
  board.folder().write("qxvorn.map", "2 Main Utils\r\n1 Main Games\r\n");
  PlatformRecords records = twoAreas();
  records.areas.insert(records.areas.begin(), {"Main New", "New files"});
  for (CountedDownloads& download : records.downloads) download.area += 1;
  records.downloads.push_back({0, "", "NEW.ZIP", 1});
  const BoardConfiguration configuration{true, "log.txt", 2, support::readBytes("qxvorn.cfg")};
  text::ChannelTable channels;
  const std::vector<std::string> notes =
      writeDerivedFiles(&channels, records, configuration, clock);
  EXPECT_EQ("log.txt\r\na.bbs\r\nr.bbs\r\nMy games\r\nMy utils\r\nNew files\r\n",
            support::readBytes("qxvorn.cfg"));
  EXPECT_EQ("2 Main Utils\r\n1 Main Games\r\n3 Main New\r\n", support::readBytes("qxvorn.map"));
  EXPECT_TRUE(support::readBytes("log.txt").ends_with(
      "PK.EXE  (AREA 2)\r\nDOOM.ZIP  (AREA 1)\r\nDOOM.ZIP  (AREA 1)\r\nNEW.ZIP  (AREA 3)\r\n"));
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ("qxvorn.cfg: area 3 \"New files\" added, new on the platform (Main New)", notes[0]);
  EXPECT_FALSE(std::filesystem::exists("downloads.log"));
}

TEST(WriteDerivedFiles, NoDownloadsYetStillGivesALogOfThreeLines) {
  const InBoard board;
  const support::FakeClock clock(text::ClockReading{2027, 1, 4, 10, 30, 0, 0});
  PlatformRecords records = twoAreas();
  records.downloads.clear();
  text::ChannelTable channels;
  writeDerivedFiles(&channels, records, {}, clock);
  const std::string log = support::readBytes("downloads.log");
  EXPECT_EQ(3, std::count(log.begin(), log.end(), '\n'));
  EXPECT_EQ(std::string::npos, log.find("(AREA "));
}

TEST(WriteDerivedFiles, AFailureLeavesEveryOldFile) {
  const InBoard board;
  const support::FakeClock clock(text::ClockReading{2027, 1, 4, 10, 30, 0, 0});
  const std::string oldConfiguration = "sub/log.txt\r\na.bbs\r\nr.bbs\r\nGames\r\n";
  board.folder().write("qxvorn.cfg", oldConfiguration);
  board.folder().write("qxvorn.map", "1 Main Games\r\n");
  text::ChannelTable channels;
  // The log's folder is missing: the map and qxvorn.cfg, written first, stay as they were.
  const text::RunError error = support::errorOf([&] {
    writeDerivedFiles(&channels, twoAreas(), {true, "sub/log.txt", 1, oldConfiguration}, clock);
  });
  EXPECT_EQ(text::kPathNotFound, error.number);
  text::abandonAllChannels(&channels);
  EXPECT_EQ(oldConfiguration, support::readBytes("qxvorn.cfg"));
  EXPECT_EQ("1 Main Games\r\n", support::readBytes("qxvorn.map"));
  EXPECT_EQ((std::vector<std::string>{"qxvorn.cfg", "qxvorn.map"}),
            support::entriesOf(board.folder().path()));
  // Nor may the log be qxvorn.cfg or the map.
  EXPECT_EQ(
      text::kPathFileAccessError, support::errorNumberOf([&] {
        writeDerivedFiles(&channels, twoAreas(), {true, "qxvorn.map", 1, oldConfiguration}, clock);
      }));
  text::abandonAllChannels(&channels);
  EXPECT_EQ("1 Main Games\r\n", support::readBytes("qxvorn.map"));
}

TEST(WriteDerivedFiles, OnlyAnEmptyOrDerivedLogIsReplaced) {
  const InBoard board;
  const support::FakeClock clock(text::ClockReading{2027, 1, 4, 10, 30, 0, 0});
  const std::string oldConfiguration = "log.txt\r\na.bbs\r\nr.bbs\r\nGames\r\n";
  const BoardConfiguration configuration{true, "log.txt", 1, oldConfiguration};
  board.folder().write("qxvorn.cfg", oldConfiguration);
  // A board's own log, and one that merely mentions an import further on.
  for (const std::string kept : {"Downloads\r\n--\r\nDOOM.ZIP (AREA 1)\r\n",
                                 "x Derived by qxvorn --import=synchronet\r\n"}) {
    board.folder().write("log.txt", kept);
    text::ChannelTable channels;
    const text::RunError error =
        support::errorOf([&] { writeDerivedFiles(&channels, twoAreas(), configuration, clock); });
    text::abandonAllChannels(&channels);
    EXPECT_EQ(text::kPathFileAccessError, error.number);
    EXPECT_EQ("log.txt", error.path);
    EXPECT_EQ(kept, support::readBytes("log.txt"));
    EXPECT_EQ(oldConfiguration, support::readBytes("qxvorn.cfg"));
    EXPECT_FALSE(std::filesystem::exists("qxvorn.map"));
  }
  // An empty log, then the derived one it became, are replaced.
  board.folder().write("log.txt", "");
  for (int round = 0; round < 2; ++round) {
    text::ChannelTable channels;
    writeDerivedFiles(&channels, twoAreas(), configuration, clock);
    EXPECT_TRUE(support::readBytes("log.txt").starts_with("Derived by qxvorn --import=synchronet"));
  }
}

}  // namespace
}  // namespace platforms
