#include "platforms/enigma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/in_child.h"
#include "support/test_support.h"
#include "text/run_error.h"

namespace platforms {
namespace {

using support::errorOf;

// The file base's tables as the board makes them, in WAL mode.
constexpr char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE file(file_id INTEGER PRIMARY KEY, area_tag VARCHAR NOT NULL,"
    " file_sha256 VARCHAR NOT NULL, file_name, storage_tag VARCHAR NOT NULL,"
    " storage_tag_rel_path VARCHAR DEFAULT NULL, desc, desc_long,"
    " upload_timestamp DATETIME NOT NULL);"
    "CREATE TABLE file_meta(file_id INTEGER NOT NULL, meta_name VARCHAR NOT NULL,"
    " meta_value VARCHAR NOT NULL, UNIQUE(file_id, meta_name, meta_value));";

// Runs `sql` on the database at `path` with the sqlite3 shell.
void runSql(const std::string& path, const std::string& sql) {
  const std::string command = "sqlite3 '" + path + "' \"" + sql + "\" >/dev/null";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
}

std::string addFile(int id, std::string_view tag, std::string_view name) {
  return "INSERT INTO file VALUES(" + std::to_string(id) + ",'" + std::string(tag) + "','h','" +
         std::string(name) + "','s',NULL,'d','l','2024-01-01');";
}

std::string addMeta(int id, std::string_view name, std::string_view value) {
  return "INSERT INTO file_meta VALUES(" + std::to_string(id) + ",'" + std::string(name) + "','" +
         std::string(value) + "');";
}

// A stopped board in `folder`/enigma with three areas' files and their counts; returns the board.
std::string makeBoard(const support::TempFolder& folder, const std::string& rows) {
  std::filesystem::create_directories(folder.path() / "enigma/db");
  const std::string database = folder.file("enigma/db/file.sqlite3");
  runSql(database, std::string(kSchema) + rows);
  return folder.file("enigma");
}

int64_t downloadsOf(const PlatformRecords& records, std::string_view key) {
  int64_t count = 0;
  for (const CountedDownloads& download : records.downloads) {
    if (records.areas[download.area].key == key) count += download.count;
  }
  return count;
}

TEST(DownloadCount, WholeNumbersOnly) {
  struct Case {
    std::string_view text;
    int64_t count;
  };
  const Case cases[] = {{"0", 0},
                        {"12", 12},
                        {"12.0", 12},
                        {"7.000", 7},
                        {"12.5", -1},
                        {"", -1},
                        {"-3", -1},
                        {"1e3", -1},
                        {" 4", -1},
                        {"4.", -1},
                        {"abc", -1},
                        {".0", -1},
                        {"999999999999", 999999999999},
                        {"9999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.count, downloadCount(c.text)) << "text: " << c.text;
}

TEST(DatabaseReading, ByWhatLiesBesideTheDatabase) {
  const support::TempFolder folder;
  const std::string path = folder.write("file.sqlite3", "");
  EXPECT_EQ(DatabaseReading::immutable, databaseReading(path));
  EXPECT_EQ("file:" + path + "?mode=ro&immutable=1", databaseUri(path, DatabaseReading::immutable));
  folder.write("file.sqlite3-wal", "");
  EXPECT_EQ(DatabaseReading::privateCopy, databaseReading(path));
  folder.write("file.sqlite3-shm", "");
  EXPECT_EQ(DatabaseReading::shared, databaseReading(path));
  EXPECT_EQ("file:" + path + "?mode=ro", databaseUri(path, DatabaseReading::shared));
  std::filesystem::remove(folder.file("file.sqlite3-wal"));
  std::filesystem::remove(folder.file("file.sqlite3-shm"));
  folder.write("file.sqlite3-journal", "");
  EXPECT_EQ(DatabaseReading::shared, databaseReading(path));
  EXPECT_EQ("file:/a%20b/%3F%23%25.db?mode=ro",
            databaseUri("/a b/?#%.db", DatabaseReading::shared));
}

TEST(ReadEnigma, SumsEachAreasCountsAndLeavesTheDatabaseAsItWas) {
  const support::TempFolder folder;
  const std::string board =
      makeBoard(folder, addFile(1, "retro_games", "DOOM.ZIP") +
                            addFile(2, "retro_games", "KEEN.ZIP") + addFile(3, "utils", "PKZ.EXE") +
                            addFile(4, "art", "NEVER.GIF") + addMeta(1, "dl_count", "3") +
                            addMeta(2, "dl_count", "12.0") + addMeta(3, "dl_count", "1") +
                            addMeta(3, "upload_by_user_id", "x") + addMeta(4, "dl_count", "0"));
  const std::string database = board + "/db/file.sqlite3";
  const std::string before = support::readBytes(database);
  struct stat was {};
  ASSERT_EQ(0, stat(database.c_str(), &was));
  files::ChannelTable channels;
  const PlatformRecords records = readEnigma(&channels, board);
  ASSERT_EQ(3u, records.areas.size());
  EXPECT_EQ("art", records.areas[0].key);
  EXPECT_EQ("art", records.areas[0].name);
  EXPECT_EQ(15, downloadsOf(records, "retro_games"));
  EXPECT_EQ(1, downloadsOf(records, "utils"));
  EXPECT_EQ(0, downloadsOf(records, "art"));
  EXPECT_EQ(before, support::readBytes(database));
  struct stat now {};
  ASSERT_EQ(0, stat(database.c_str(), &now));
  EXPECT_EQ(was.st_mtim.tv_sec, now.st_mtim.tv_sec);
  EXPECT_EQ(was.st_mtim.tv_nsec, now.st_mtim.tv_nsec);
  EXPECT_EQ(std::vector<std::string>{"file.sqlite3"}, support::entriesOf(board + "/db"));
}

TEST(ReadEnigma, BadInputsNameTheirFile) {
  const support::TempFolder folder;
  files::ChannelTable channels;
  EXPECT_EQ(text::kPathNotFound,
            errorOf([&] { readEnigma(&channels, folder.file("nothing")); }).number);
  std::filesystem::create_directories(folder.path() / "other");
  const text::RunError notBoard = errorOf([&] { readEnigma(&channels, folder.file("other")); });
  EXPECT_EQ(text::kFileNotFound, notBoard.number);
  EXPECT_EQ(folder.file("other") + "/db/file.sqlite3", notBoard.path);

  const std::string board =
      makeBoard(folder, addFile(1, "a", "X") + addMeta(1, "dl_count", "lots"));
  const std::string database = board + "/db/file.sqlite3";
  const text::RunError notNumber = errorOf([&] { readEnigma(&channels, board); });
  EXPECT_EQ(text::kTypeMismatch, notNumber.number);
  EXPECT_EQ(database, notNumber.path);
  EXPECT_EQ("dl_count \"lots\" of \"X\" is not a whole number", notNumber.reason);

  runSql(database, "DROP TABLE file_meta;");
  const text::RunError noTable = errorOf([&] { readEnigma(&channels, board); });
  EXPECT_EQ(text::kTypeMismatch, noTable.number);
  EXPECT_EQ("not an ENiGMA file base: no such table: file_meta", noTable.reason);

  support::TempFolder other;
  std::filesystem::create_directories(other.path() / "enigma/db");
  other.write("enigma/db/file.sqlite3", "this is no database, only words in a file\n");
  EXPECT_EQ(text::kTypeMismatch,
            errorOf([&] { readEnigma(&channels, other.file("enigma")); }).number);

  // A database its reader may not read: refused to user nobody, root included.
  ASSERT_EQ(0, chmod(database.c_str(), 0600));
  EXPECT_EQ(text::kPathFileAccessError,
            support::inChild(
                [&] {
                  files::ChannelTable own;
                  return support::errorNumberOf([&] { readEnigma(&own, board); });
                },
                /*asNobody=*/true));
}

}  // namespace
}  // namespace platforms
