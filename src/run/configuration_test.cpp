#include "run/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace run {
namespace {

using support::errorNumberOf;
using support::TempFolder;

// Runs a test inside a fresh directory and goes back to the old one afterwards.
class InTempDir {
 public:
  // previous_ is declared before folder_, so the old directory is noted before anything changes.
  InTempDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
  }
  // The body runs before folder_ is destroyed, so the process has already left the folder by then.
  // The error_code overload keeps a failed change from throwing out of a destructor.
  ~InTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  const std::filesystem::path previous_;
  const TempFolder folder_;
};

// Binary mode writes carriage returns, line feeds and byte 26 exactly as given. A failed assertion
// here leaves only this helper, and the calling test goes on.
void writeConfiguration(const std::string& bytes) {
  std::ofstream out(kConfigurationFile, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// Areas count from 1, so row 0 is left out, as are the spare rows past areaCount.
std::vector<text::Text> namesOf(const analysis::AreaTable& areas) {
  std::vector<text::Text> names;
  for (int64_t k = 1; k <= areas.areaCount; ++k) {
    names.push_back(areas.rows[static_cast<size_t>(k)].name);
  }
  return names;
}

const std::string kPaths = "log.txt\r\nareas.txt\r\nranked.txt\r\n";

TEST(LoadConfiguration, AreaLines) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<text::Text> areas;
  };
  const Case cases[] = {
      {"an empty line between areas",
       kPaths + "Games\r\n\r\nUtilities\r\n",
       {"Games", "Utilities"}},
      {"no areas", kPaths + "\r\n", {}},
      {"no areas, no final line end", kPaths + "\r", {}},
      {"a line of blanks", kPaths + "   \r\n", {"   "}},
      {"30 bytes cut to 24", kPaths + std::string(30, 'n') + "\r\n", {std::string(24, 'n')}},
      {"24 bytes whole", kPaths + std::string(24, 'w') + "\r\n", {std::string(24, 'w')}},
      {"32766 bytes, the longest line",
       kPaths + std::string(32766, 'l') + "\r\n",
       {std::string(24, 'l')}},
      {"blanks kept around a name", kPaths + "  Files  \r\n", {"  Files  "}},
      {"no final line end", kPaths + "Games\r\nUtilities", {"Games", "Utilities"}},
      {"one extra empty line", kPaths + "Games\r\nUtilities\r\n\r\n", {"Games", "Utilities"}},
      {"empty lines first", kPaths + "\r\n\r\nGames\r\n", {"Games"}},
      {"repeated names", kPaths + "A\r\nA\r\n", {"A", "A"}},
      {"the data ends at byte 26",
       kPaths + "Games\r\n\x1a"
                "Hidden\r\n",
       {"Games"}},
  };
  for (const Case& c : cases) {
    InTempDir dir;
    writeConfiguration(c.bytes);
    analysis::RunState state;
    files::ChannelTable board;
    loadConfiguration(&state, &board);
    EXPECT_EQ(c.areas, namesOf(state.areas)) << c.name;
    EXPECT_EQ("", state.areas.rows[0].name) << c.name;
    EXPECT_EQ("", state.areas.rows[static_cast<size_t>(state.areas.areaCount) + 1].name) << c.name;
    EXPECT_EQ("log.txt", state.config.logPath) << c.name;
    EXPECT_EQ(nullptr, board.channels[1]) << c.name << ": the file is closed";
  }
}

TEST(LoadConfiguration, PathsLoseOnlyTheirBlanks) {
  InTempDir dir;
  writeConfiguration("  board/log.txt  \r\n\tareas.txt\r\n   \r\nGames\r\n");
  analysis::RunState state;
  files::ChannelTable board;
  loadConfiguration(&state, &board);
  EXPECT_EQ("board/log.txt", state.config.logPath);
  EXPECT_EQ("\tareas.txt", state.config.areaReportPath);
  EXPECT_EQ("", state.config.rankedReportPath);
  EXPECT_EQ(1, state.areas.areaCount);
}

TEST(LoadConfiguration, Failures) {
  struct Case {
    std::string name;
    std::string bytes;  // empty: no qxvorn.cfg at all
    int error;
    int64_t line;        // of qxvorn.cfg, for the message line
    std::string reason;  // for the message line
  };
  const std::string kShort = "fewer than 4 lines";
  const std::string kLineFeeds =
      kShort + "; lines end in CR LF, a line feed alone does not end a line";
  const std::string kTooLong = "longer than 32766 bytes";
  const Case cases[] = {
      {"missing file", "", 53, 0, ""},
      {"three lines only", kPaths, 62, 0, kShort},
      {"two lines only", "log.txt\r\nareas.txt\r\n", 62, 0, kShort},
      {"line ends of LF alone", "log.txt\nareas.txt\nranked.txt\nGames\n", 62, 0, kLineFeeds},
      {"LF alone after two CR LF lines", "log.txt\r\nareas.txt\r\nranked.txt\nGames\n", 62, 0,
       kLineFeeds},
      {"data that ends at once", std::string(1, 26), 62, 0, kShort},
      {"a path of 32767 bytes", "log.txt\r\n" + std::string(32767, 'p') + "\r\n", 5, 2, kTooLong},
      {"an area name of 32767 bytes", kPaths + "Games\r\n\r\n" + std::string(32767, 'n'), 5, 6,
       kTooLong},
  };
  for (const Case& c : cases) {
    InTempDir dir;
    if (!c.bytes.empty()) writeConfiguration(c.bytes);
    analysis::RunState state;
    files::ChannelTable board;
    const text::RunError error = support::errorOf([&] { loadConfiguration(&state, &board); });
    EXPECT_EQ(c.error, error.number) << c.name;
    EXPECT_EQ(c.line, error.line) << c.name;
    EXPECT_EQ(c.reason, error.reason) << c.name;
  }
}

TEST(LoadConfiguration, MoreThan500AreasAllGetARow) {
  InTempDir dir;
  std::string bytes = kPaths;
  for (int k = 1; k <= 600; ++k) bytes += "Area " + std::to_string(k) + "\r\n";
  writeConfiguration(bytes);
  analysis::RunState state;
  files::ChannelTable board;
  loadConfiguration(&state, &board);
  ASSERT_EQ(600, state.areas.areaCount);
  ASSERT_GE(state.areas.rows.size(), 602u);
  EXPECT_EQ("Area 1", state.areas.rows[1].name);
  EXPECT_EQ("Area 501", state.areas.rows[501].name);
  EXPECT_EQ("Area 600", state.areas.rows[600].name);
  EXPECT_EQ("", state.areas.rows[601].name);
}

}  // namespace
}  // namespace run
