#include "files/read_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace files {
namespace {

using support::errorNumberOf;
using support::firstDifference;

// The size of the blocks a file is read in; fixtures place bytes on either side of a boundary.
constexpr size_t kBlock = 256 * 1024;

// The block as read, before the search for byte 26: a pass that has checked bytes itself
// consumes them, and the end of the data still comes at the first byte 26 for every reader.
TEST(ReadFileUnsearchedBytes, ShowsTheBlockAsReadAndTheEndStaysAtTheFirstByte26) {
  std::string bytes;
  for (size_t i = 0; bytes.size() < kBlock + 20000; ++i) {
    bytes += "line " + std::to_string(i) + "\r\n";
  }
  const size_t firstEnd = 10'000;  // a byte 26 in the first block, past the first line
  const size_t secondEnd = kBlock + 15'000;
  bytes[firstEnd] = '\x1a';
  bytes[secondEnd] = '\x1a';
  const support::TempFolder dir;
  const std::string path = dir.write("in.txt", bytes);
  struct Case {
    const char* name;
    size_t checked;  // bytes consumed as checked, from the start
  };
  const Case cases[] = {
      {"nothing consumed", 0},
      {"up to a few lines before the byte 26", firstEnd - 100},
      {"up to the byte 26 itself", firstEnd},
  };
  for (const Case& c : cases) {
    ReadFile file = ReadFile::open(path);
    const std::string_view raw = file.unsearchedBytes();
    EXPECT_EQ("none", firstDifference(std::string_view(bytes).substr(0, kBlock), raw)) << c.name;
    file.consumeChecked(c.checked);
    EXPECT_EQ(std::string_view(bytes).substr(c.checked, firstEnd - c.checked), file.heldBytes())
        << c.name;
    // Bytes past the byte 26 are never delivered, whichever way they are asked for.
    EXPECT_DEATH(file.consume(firstEnd - c.checked + 1), "consumed past the bytes held") << c.name;
    std::string lines;
    while (!file.atEnd()) lines += file.readLine() + "|";
    std::string expected = bytes.substr(c.checked, firstEnd - c.checked);
    for (size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n")) {
      expected.erase(at, 1);
      expected[at] = '|';
    }
    if (!expected.empty() && expected.back() != '|') expected += '|';
    EXPECT_EQ("none", firstDifference(expected, lines)) << c.name;
    EXPECT_EQ("", file.unsearchedBytes()) << c.name;
    EXPECT_EQ(62, errorNumberOf([&] { file.readLine(); })) << c.name;
  }
  // With the first byte 26 gone, the whole first block consumed as checked and a line read
  // across into the second, the second block still ends at its byte 26.
  bytes[firstEnd] = 'x';
  dir.write("in.txt", bytes);
  ReadFile file = ReadFile::open(path);
  const size_t lineStart = bytes.rfind('\n', kBlock - 1) + 1;
  EXPECT_EQ(kBlock, file.unsearchedBytes().size());
  file.consumeChecked(lineStart);
  EXPECT_EQ(bytes.substr(lineStart, bytes.find('\r', lineStart) - lineStart), file.readLine());
  const size_t afterLine = bytes.find('\n', lineStart) + 1;
  const std::string_view rest = std::string_view(bytes).substr(afterLine);
  EXPECT_EQ("none", firstDifference(rest, file.unsearchedBytes()));
  EXPECT_EQ("none", firstDifference(rest.substr(0, secondEnd - afterLine), file.heldBytes()));
  // Once searched, the block ends at the byte 26 either way.
  EXPECT_EQ(secondEnd - afterLine, file.unsearchedBytes().size());
}

TEST(ReadFileRange, TheRangeEndsLikeTheFileAndByte26EndsItSooner) {
  const support::TempFolder dir;
  std::string bytes =
      "one\r\ntwo\r\nthr\x1a"
      "ee\r\n";
  std::vector<std::string> longLines(10, std::string(30'000, 'x'));  // more than a block in all
  for (const std::string& line : longLines) bytes += line + "\r\n";
  bytes += "last";
  longLines.push_back("last");
  const std::string path = dir.write("in.txt", bytes);
  const ReadFile whole = ReadFile::open(path);
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), whole.size());
  char read[8] = {};
  EXPECT_EQ(5u, whole.readAt(5, read, 5));
  EXPECT_EQ("two\r\n", std::string(read, 5));
  EXPECT_EQ(2u, whole.readAt(static_cast<int64_t>(bytes.size()) - 2, read, 8));
  struct Case {
    int64_t from, to;
    std::vector<std::string> lines;
    bool endedAt26;
  };
  const int64_t size = static_cast<int64_t>(bytes.size());
  const Case cases[] = {
      {0, 5, {"one"}, false},
      {4, 10, {"\ntwo"}, false},  // a range need not start a line: the channel reads what it holds
      {10, 18, {"thr"}, true},
      {14, 18, {"ee"}, false},
      {18, size, longLines, false},  // past a block, to the end
      {7, 7, {}, false},
  };
  for (const Case& c : cases) {
    ReadFile range = whole.range(c.from, c.to);
    std::vector<std::string> lines;
    while (!range.atEnd()) {
      const text::Text line = range.readLine();
      lines.push_back(line);
    }
    EXPECT_EQ(c.lines, lines) << c.from << " to " << c.to;
    EXPECT_EQ(c.endedAt26, range.endedAtEndOfData()) << c.from << " to " << c.to;
    // A range's errors name the file it is of.
    const text::RunError error = support::errorOf([&] { range.readLine(); });
    EXPECT_EQ(62, error.number) << c.from << " to " << c.to;
    EXPECT_EQ(path, error.path) << c.from << " to " << c.to;
  }
  // A range that ends before it starts is the caller's mistake.
  EXPECT_DEATH(whole.range(9, 3), "from >= 0 && to >= from");
}

// A change during the read of a file is drawn at the next block, not at the end of the file: a
// redraw that notes a change of its own is run once for every block after the first.
TEST(WindowRedraw, AtEveryBlockOfAFileRead) {
  const support::TempFolder folder;
  const size_t blocks = 5;
  const std::string line(1023, 'x');
  std::string bytes;
  while (bytes.size() < blocks * kBlockSize) bytes += line + "\r\n";
  const std::string path = folder.write("log", bytes);
  int redraws = 0;
  const text::WindowRedraw redraw([&] {
    redraws += 1;
    text::noteWindowChange();
  });
  text::noteWindowChange();
  ReadFile file = ReadFile::open(path);
  int64_t lines = 0;
  while (!file.atEnd()) (void)file.readLine(++lines);
  EXPECT_EQ(static_cast<int64_t>(bytes.size() / (line.size() + 2)), lines);
  EXPECT_GE(redraws, static_cast<int>(blocks));
  text::redrawIfWindowChanged();  // the change the last redraw noted, taken here
}

}  // namespace
}  // namespace files
