#include "analysis/log_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/channels.h"
#include "files/read_file.h"
#include "support/test_support.h"
#include "support/window_reference.h"

namespace analysis {
namespace {

constexpr int kChannel = 1;

// A pass that counts the lines each way of the loop hands it.
struct LinesByWay {
  static constexpr bool kWithParens = false;
  int64_t windowLines = 0;
  int64_t segmentLines = 0;
  int64_t readerLines = 0;
  int64_t consumedLines = 0;  // the lines handed over when the channel last consumed them all
  int64_t lookAt(const char* data, size_t from, size_t to) const {
    return reference::cleanWindowLines(data, from, to);
  }
  bool takeLines(const char*, size_t, size_t, size_t, int64_t lines) {
    windowLines += lines;
    return true;
  }
  bool takeSegment(const char*, const CleanLines& clean, const ChunkMasks&) {
    segmentLines += clean.lines;
    return true;
  }
  bool takeLine(files::ReadFile* file) {
    file->readLine();
    readerLines += 1;
    return true;
  }
  void takeEmptyLine() { readerLines += 1; }
  void consumed() { consumedLines = windowLines + segmentLines + readerLines; }
  bool ended() const { return false; }
};

// The lines of the file at `path` as the line reader alone delivers them.
int64_t linesReadOneByOne(const std::string& path) {
  files::ChannelTable channels;
  files::openForReading(&channels, path, kChannel);
  int64_t lines = 0;
  while (files::atEndOfFile(&channels, kChannel) == 0) {
    files::readLine(&channels, kChannel);
    lines += 1;
  }
  files::closeAllChannels(&channels);
  return lines;
}

TEST(RunLogPass, EveryLineOnceWhicheverWayItGoes) {
  std::string records;
  while (records.size() < 300'000) records += "12-01-26 00:44  downloaded FILE.ZIP (AREA 3)\r\n";
  struct Case {
    const char* name;
    std::string log;
    bool windows, segments, reader;  // the ways the log must take
  };
  const Case cases[] = {
      {"clean records across a read block end", records, true, false, true},
      {"a NUL amid the records",
       records.substr(0, 100'000) + std::string(1, '\0') + records.substr(0, 100'000), true, true,
       true},
      {"a CR kept after an LF",
       records.substr(0, 50'000) + "a\n\rb\r\n" + records.substr(0, 30'000), true, true, true},
      {"a line longer than a segment",
       records.substr(0, 20'000) + std::string(20'000, 'L') + "\r\n" + records.substr(0, 40'000),
       true, false, true},
      {"no line end at the end", records.substr(0, 50'000) + "(AREA 4", true, false, true},
      {"empty", "", false, false, false},
      // NULs at the start of a line vanish: the line starts after them, in the next block too.
      {"NULs between lines, across read blocks",
       records.substr(0, 50'000) + std::string(600'000, '\0') + records.substr(0, 50'000), true,
       true, true},
      {"NULs within a line across read blocks",
       records.substr(0, 50'000) + "ab" + std::string(600'000, '\0') + "(AREA 3)\r\n" +
           records.substr(0, 50'000),
       true, true, true},
      // With nothing after them they are a line, empty.
      {"NULs at the end", records.substr(0, 50'000) + std::string(300'000, '\0'), true, true, true},
      {"NULs alone", std::string(700'000, '\0'), false, false, true},
      {"NULs before a byte 26", records.substr(0, 50'000) + std::string(1'000, '\0') + "\x1a", true,
       true, true},
  };
  const support::TempFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.write("log", c.log);
    LinesByWay pass;
    EXPECT_EQ(-1, support::errorNumberOf([&] {
      files::ReadFile file = files::ReadFile::open(path);
      EXPECT_TRUE(runLogPass(&file, &pass));
    })) << c.name;
    int64_t lines = 0;
    EXPECT_EQ(-1, support::errorNumberOf([&] { lines = linesReadOneByOne(path); })) << c.name;
    EXPECT_EQ(lines, pass.windowLines + pass.segmentLines + pass.readerLines) << c.name;
    EXPECT_EQ(lines, pass.consumedLines) << c.name;
    EXPECT_EQ(c.windows, pass.windowLines > 0) << c.name;
    EXPECT_EQ(c.segments, pass.segmentLines > 0) << c.name;
    EXPECT_EQ(c.reader, pass.readerLines > 0) << c.name;
  }
}

}  // namespace
}  // namespace analysis
