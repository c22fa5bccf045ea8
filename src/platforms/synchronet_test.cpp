#include "platforms/synchronet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/in_child.h"
#include "support/test_support.h"
#include "text/run_error.h"

namespace platforms {
namespace {

using support::errorNumberOf;
using support::errorOf;

// Two libraries whose short names hold blanks, keys indented by a tab as the board writes them, a
// directory without name= (its code is its short name), a description holding a ";", and a
// library whose directories come before its own section.
constexpr char kFileIni[] =
    "; the board's file areas\r\n"
    "[dir:Main Files:UTILS]\r\n"
    "\tdescription = Utilities\r\n"
    "[lib:Main Files]\r\n"
    "\tdescription=The main library\r\n"
    "[lib:Retro Games]\r\n"
    "\tdescription=Games\r\n"
    "[dir:Main Files:NEWUP]\r\n"
    "\tName=New Uploads\r\n"
    "\tdescription=Fresh uploads; unchecked\r\n"
    "[dir:Retro Games:DOOM]\r\n"
    "\tname=Doom Wads\r\n"
    "\tdescription=Doom levels\r\n";

std::vector<std::string> keysOf(const std::vector<SynchronetDirectory>& directories) {
  std::vector<std::string> keys;
  for (const SynchronetDirectory& directory : directories) keys.push_back(directory.key());
  return keys;
}

TEST(ParseFileIni, DirectoriesInTheirLibrariesOrderWithTheirShortNames) {
  const std::vector<SynchronetDirectory> directories = parseFileIni(kFileIni, "file.ini");
  EXPECT_EQ((std::vector<std::string>{"Main Files UTILS", "Main Files New Uploads",
                                      "Retro Games Doom Wads"}),
            keysOf(directories));
  ASSERT_EQ(3u, directories.size());
  EXPECT_EQ("Utilities", directories[0].description);
  EXPECT_EQ("Fresh uploads; unchecked", directories[1].description);
  EXPECT_EQ("NEWUP", directories[1].code);
}

TEST(ParseFileIni, DirectoriesOfALibraryWithoutASectionComeLast) {
  const std::vector<SynchronetDirectory> directories = parseFileIni(
      "[dir:Lost:X]\ndescription=x\n[lib:A]\ndescription=a\n[dir:A:Y]\ndescription=y\n", "f");
  EXPECT_EQ((std::vector<std::string>{"A Y", "Lost X"}), keysOf(directories));
}

TEST(ParseFileIni, ALineThatIsNoSectionKeyOrCommentIsNamedByItsLine) {
  const text::RunError error =
      errorOf([] { parseFileIni("[lib:A]\r\ndescription=a\r\nstray words\r\n", "file.ini"); });
  EXPECT_EQ(text::kTypeMismatch, error.number);
  EXPECT_EQ("file.ini", error.path);
  EXPECT_EQ(3, error.line);
  const std::string longLine = "[lib:A]\r\ndescription=" + std::string(40000, 'x') + "\r\n";
  const text::RunError tooLong = errorOf([&] { parseFileIni(longLine, "file.ini"); });
  EXPECT_EQ(text::kIllegalFunctionCall, tooLong.number);
  EXPECT_EQ(2, tooLong.line);
}

TEST(ClassifyLogLine, EachFormOfTheDailyLog) {
  const std::map<std::string, size_t> keys = {{"Main Files New Uploads", 0},
                                              {"Main Files UTILS", 1},
                                              {"Retro Games Doom Wads", 2},
                                              {"Retro Games Doom", 3}};
  struct Case {
    std::string_view line;
    bool download;
    std::optional<size_t> key;
    std::string_view area;
    std::string_view file;
  };
  const Case cases[] = {
      {"D- downloaded DOOM19S.ZIP (1215488 bytes) from Retro Games Doom Wads", true, 2,
       "Retro Games Doom Wads", "DOOM19S.ZIP"},
      {"D- downloaded DOOM19S.ZIP from Retro Games Doom Wads", true, 2, "Retro Games Doom Wads",
       "DOOM19S.ZIP"},
      {"D- downloaded MY FILE.ZIP from Retro Games Doom", true, 3, "Retro Games Doom",
       "MY FILE.ZIP"},
      // A file's name that holds " from ": the area is the key the text ends in, whole.
      {"D- downloaded x from y.zip (12 bytes) from Main Files UTILS", true, 1, "Main Files UTILS",
       "x from y.zip"},
      {"D- downloaded from Main Files UTILS: /sbbs/files/utils/PK.EXE (2,431,123 bytes)", true, 1,
       "Main Files UTILS", "PK.EXE"},
      {"D- downloaded from Retro Games Doom Wads: /f/a: b.zip (1 bytes)", true, 2,
       "Retro Games Doom Wads", "a: b.zip"},
      {"D- downloaded X.ZIP (5 bytes) from Nowhere Dir", true, std::nullopt, "Nowhere Dir",
       "X.ZIP"},
      {"D- downloaded X.ZIP from main files utils", true, std::nullopt, "main files utils",
       "X.ZIP"},
      {"D! attempted to download BIG.ZIP (2,431,123) from Main Files UTILS", false, {}, "", ""},
      {"U+ uploaded NEW.ZIP (100 bytes) to Main Files New Uploads", false, {}, "", ""},
      {"D- downloaded QWK packet", false, {}, "", ""},
      {"D- downloaded attached file: NOTE.TXT from Main Files UTILS", false, {}, "", ""},
      {"D- downloaded /home/bbs/x from Main Files UTILS (12 bytes)", false, {}, "", ""},
      {"D- downloaded /home/bbs/backup.tgz (12 bytes)", false, {}, "", ""},
      {"   downloaded X.ZIP from Main Files UTILS", false, {}, "", ""},
      {"D-  downloaded X.ZIP from Main Files UTILS", false, {}, "", ""},
      {"++ (0001)  Sysop  Logon 3 - 1", false, {}, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<SynchronetDownload> found = classifyLogLine(c.line, keys);
    ASSERT_EQ(c.download, found.has_value()) << "line: " << c.line;
    if (!found) continue;
    EXPECT_EQ(c.key, found->key) << "line: " << c.line;
    EXPECT_EQ(c.area, found->area) << "line: " << c.line;
    EXPECT_EQ(c.file, found->file) << "line: " << c.line;
  }
}

TEST(DailyLogDay, NamesOfRealDaysOnly) {
  struct Case {
    std::string_view name;
    std::optional<std::string> day;
  };
  const Case cases[] = {
      {"010124.log", "2024-01-01"}, {"123199.log", "1999-12-31"}, {"022924.LOG", "2024-02-29"},
      {"022923.log", std::nullopt}, {"130124.log", std::nullopt}, {"01012.log", std::nullopt},
      {"010124.txt", std::nullopt}, {"0101a4.log", std::nullopt}, {"010168.log", "2068-01-01"},
      {"010169.log", "1969-01-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.day, dailyLogDay(c.name)) << "name: " << c.name;
}

// A board tree as the tests make it: ctrl/file.ini and the daily logs given.
std::string makeBoard(const support::TempFolder& folder, std::string_view fileIni,
                      const std::vector<std::pair<std::string, std::string>>& logs) {
  std::filesystem::create_directories(folder.path() / "sbbs/ctrl");
  std::filesystem::create_directories(folder.path() / "sbbs/data/logs");
  folder.write("sbbs/ctrl/file.ini", fileIni);
  for (const auto& [name, bytes] : logs) folder.write("sbbs/data/logs/" + name, bytes);
  return folder.file("sbbs");
}

int64_t downloadsOf(const PlatformRecords& records, std::string_view key) {
  int64_t count = 0;
  for (const CountedDownloads& download : records.downloads) {
    if (records.areas[download.area].key == key) count += download.count;
  }
  return count;
}

TEST(ReadSynchronet, CountsEachDirectorysDownloadLinesOfEveryDay) {
  const support::TempFolder folder;
  // Two days whose names sort the other way round from their dates; LF alone in one, CR LF in
  // the other, and a last line without a line end.
  const std::string board = makeBoard(
      folder, kFileIni,
      {{"010124.log",
        "@  11:23a  Mon Jan 01 2024            Node   1\r\n"
        "D- downloaded A.ZIP (10 bytes) from Main Files New Uploads\r\n"
        "D! attempted to download B.ZIP (2,431,123) from Main Files New Uploads\r\n"
        "U+ uploaded C.ZIP (5 bytes) to Retro Games Doom Wads\r\n"
        "D- downloaded QWK packet\r\n"
        "D- downloaded from Retro Games Doom Wads: /sbbs/files/doom/E1M1.WAD (2,431,123 bytes)"},
       {"123123.log",
        "D- downloaded OLD.ZIP from Retro Games Doom Wads\n"
        "D- downloaded OLD.ZIP from Retro Games Doom Wads\n"
        "D- downloaded X.ZIP (1 bytes) from Nowhere Dir\n"
        "D- downloaded PK.EXE from Main Files UTILS\n"},
       {"notes.txt", "D- downloaded NOT.ZIP from Main Files UTILS\r\n"}});
  files::ChannelTable channels;
  const PlatformRecords records = readSynchronet(&channels, board);
  ASSERT_EQ(3u, records.areas.size());
  EXPECT_EQ("Utilities", records.areas[0].name);
  EXPECT_EQ("Fresh uploads; unchecked", records.areas[1].name);
  EXPECT_EQ(1, downloadsOf(records, "Main Files UTILS"));
  EXPECT_EQ(1, downloadsOf(records, "Main Files New Uploads"));
  EXPECT_EQ(3, downloadsOf(records, "Retro Games Doom Wads"));
  ASSERT_EQ(5u, records.downloads.size());
  EXPECT_EQ("2023-12-31", records.downloads.front().day);
  EXPECT_EQ("OLD.ZIP", records.downloads.front().file);
  EXPECT_EQ("2024-01-01", records.downloads.back().day);
  EXPECT_EQ("E1M1.WAD", records.downloads.back().file);
  ASSERT_EQ(1u, records.findings.size());
  EXPECT_EQ(board +
                "/data/logs: warning: not counted: 1 download from \"Nowhere Dir\", which "
                "no directory of " +
                board + "/ctrl/file.ini is",
            records.findings[0]);
}

TEST(ReadSynchronet, AKeyThatTwoDirectoriesShareIsToldAndNotCounted) {
  const support::TempFolder folder;
  const std::string board =
      makeBoard(folder,
                "[lib:A]\r\n[dir:A:ONE]\r\nname=Same\r\ndescription=1\r\n"
                "[dir:A:TWO]\r\nname=Same\r\ndescription=2\r\n[dir:A:OK]\r\ndescription=3\r\n",
                {{"010124.log",
                  "D- downloaded X from A Same\r\nD- downloaded Y from A Same\r\n"
                  "D- downloaded Z from A OK\r\n"}});
  files::ChannelTable channels;
  const PlatformRecords records = readSynchronet(&channels, board);
  ASSERT_EQ(2u, records.areas.size());
  EXPECT_EQ(0, downloadsOf(records, "A Same"));
  EXPECT_EQ(1, downloadsOf(records, "A OK"));
  ASSERT_EQ(1u, records.findings.size());
  EXPECT_NE(std::string::npos, records.findings[0].find("(ONE, TWO) share the key \"A Same\""));
  EXPECT_NE(std::string::npos, records.findings[0].find("not counted: 2 downloads"));
}

TEST(ReadSynchronet, ABoardWithoutLogsHasItsAreasAndNoDownloads) {
  const support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "sbbs/ctrl");
  folder.write("sbbs/ctrl/file.ini", kFileIni);
  files::ChannelTable channels;
  const PlatformRecords records = readSynchronet(&channels, folder.file("sbbs"));
  EXPECT_EQ(3u, records.areas.size());
  EXPECT_TRUE(records.downloads.empty());
}

TEST(ReadSynchronet, BadInputsNameTheirFile) {
  const support::TempFolder folder;
  files::ChannelTable channels;
  const std::string missing = folder.file("nothing");
  const text::RunError noFolder = errorOf([&] { readSynchronet(&channels, missing); });
  EXPECT_EQ(text::kPathNotFound, noFolder.number);
  EXPECT_EQ(missing, noFolder.path);

  std::filesystem::create_directories(folder.path() / "other");
  const text::RunError notBoard = errorOf([&] { readSynchronet(&channels, folder.file("other")); });
  EXPECT_EQ(text::kFileNotFound, notBoard.number);
  EXPECT_EQ(folder.file("other") + "/ctrl/file.ini", notBoard.path);

  const std::string board = makeBoard(folder, kFileIni,
                                      {{"010124.log", "D- downloaded A from Main Files UTILS\r\n" +
                                                          std::string(40000, 'x') + "\r\n"}});
  const text::RunError tooLong = errorOf([&] { readSynchronet(&channels, board); });
  EXPECT_EQ(text::kIllegalFunctionCall, tooLong.number);
  EXPECT_EQ(board + "/data/logs/010124.log", tooLong.path);
  EXPECT_EQ(2, tooLong.line);

  // A file.ini its reader may not read: refused to user nobody, root included.
  folder.write("sbbs/data/logs/010124.log", "");
  ASSERT_EQ(0, chmod(folder.file("sbbs/ctrl/file.ini").c_str(), 0600));
  EXPECT_EQ(text::kPathFileAccessError,
            support::inChild(
                [&] {
                  files::ChannelTable own;
                  return errorNumberOf([&] { readSynchronet(&own, board); });
                },
                /*asNobody=*/true));
}

}  // namespace
}  // namespace platforms
