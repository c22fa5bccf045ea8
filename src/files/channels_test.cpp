#include "files/channels.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/in_child.h"
#include "support/test_support.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace files {
namespace {

using support::errorNumberOf;
using namespace std::string_literals;

// The size of the blocks the channels read; fixtures place bytes on either side of a boundary.
constexpr size_t kBlock = 256 * 1024;

using TempDir = support::TempFolder;

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads every line the way the system does: end test, then a line, until the end test says -1.
// The end test is asked twice each time, since it must not consume anything.
std::vector<text::Text> readAllLines(const std::string& path) {
  ChannelTable table;
  openForReading(&table, path, 1);
  std::vector<text::Text> lines;
  while (atEndOfFile(&table, 1) == 0) {
    EXPECT_EQ(0, atEndOfFile(&table, 1));
    lines.push_back(readLine(&table, 1));
  }
  EXPECT_EQ(-1, atEndOfFile(&table, 1));
  EXPECT_EQ(62, errorNumberOf([&] { readLine(&table, 1); }));
  closeChannel(&table, 1);
  return lines;
}

using support::firstDifference;

std::string joinLines(const std::vector<text::Text>& lines) {
  std::string joined;
  for (const text::Text& line : lines) joined += line + "|";
  return joined;
}

std::string describe(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      out += c;
    } else {
      out += '<';
      out.append(std::to_string(code));
      out += '>';
    }
  }
  return out;
}

TEST(ReadLine, LineEndsNulsAndEndOfData) {
  struct Case {
    std::string bytes;
    std::vector<text::Text> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}},
      {"\n", {"\n"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"a\n\rb\r\n", {"a\n\rb"}},
      {"a\n\n\rb\r", {"a\n\n\rb"}},
      {"a\n\r\rb", {"a\n\r", "b"}},
      {"a\r\r\n", {"a", ""}},
      {"a\r\n\rb", {"a", "", "b"}},  // CR LF CR: the second CR ends an empty line
      {"a\n\0\rb"s, {"a\n\rb"}},     // a NUL between LF and CR is invisible
      {"a\r\0\nb"s, {"a", "\nb"}},   // only the very next byte after CR may be its LF
      {"a\r\n\0"s, {"a", ""}},       // a NUL after the last line end is one more line
      {"\0\0"s, {""}},
      {"a\0b\0\r\n"s, {"ab"}},
      {"\ta b \r\n", {"\ta b "}},
      {"\x1a", {}},
      {"\x1a"
       "abc\r\n",
       {}},
      {"ab\x1a"
       "cd\r\n",
       {"ab"}},
      {"ab\r\n\x1a"
       "cd",
       {"ab"}},
      {"ab\r\x1a\n", {"ab"}},
      {"x\r\nb\x1a\x1a", {"x", "b"}},
      {"\xff\x80\x7f\r\n", {"\xff\x80\x7f"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("in.txt");
    writeFile(path, c.bytes);
    EXPECT_EQ(c.lines, readAllLines(path)) << "bytes: " << describe(c.bytes);
  }
}

// `count` bytes of lines of x, each ended by CR LF, with the lines they read as.
std::string fillerLines(size_t count, std::vector<text::Text>* lines) {
  std::string bytes;
  while (count - bytes.size() >= 2) {
    const size_t left = count - bytes.size() - 2;
    // Never leave a single byte over: it could not hold a line end of its own.
    const size_t length = left <= 1000 ? left : (left - 1000 == 1 ? 999 : 1000);
    bytes += std::string(length, 'x') + "\r\n";
    lines->push_back(std::string(length, 'x'));
  }
  return bytes;
}

TEST(ReadLine, BytesOnBothSidesOfABlockBoundary) {
  struct Case {
    std::string beforeBoundary;  // the last bytes of the first block
    std::string afterBoundary;   // the first bytes of the second
    std::vector<text::Text> lines;
  };
  const Case cases[] = {
      {"a\r", "\nb\r\n", {"a", "b"}},
      {"a\n", "\rb\r", {"a\n\rb"}},
      {"a\r",
       "\x1a"
       "b",
       {"a"}},
      {"a",
       "\x1a"
       "b\r\n",
       {"a"}},
      {"a\r", "\0\n"s, {"a", "\n"}},
      {"a\0"s, "b\r\n", {"ab"}},
      {"a\n\0"s, "\rb", {"a\n\rb"}},
      {"a\r", "\r\n", {"a", ""}},
      {"ab", "cd", {"abcd"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<text::Text> expected;
    const std::string bytes = fillerLines(kBlock - c.beforeBoundary.size(), &expected) +
                              c.beforeBoundary + c.afterBoundary;
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    const std::string path = dir.file("in.txt");
    writeFile(path, bytes);
    EXPECT_EQ("none", firstDifference(joinLines(expected), joinLines(readAllLines(path))))
        << "around the boundary: " << describe(c.beforeBoundary) << " | "
        << describe(c.afterBoundary);
  }
}

TEST(ReadLine, LongLinesUpToTheLimit) {
  std::string withNuls;
  for (int i = 0; i < 32766; ++i) {
    withNuls += 'x';
    if (i % 3000 == 0) withNuls += '\0';
  }
  struct Case {
    std::string name;
    std::string bytes;
    int error;  // -1: the first line comes back as the bytes before the line end, NULs dropped
  };
  const Case cases[] = {
      {"300 bytes", std::string(300, 'x') + "\r\n", -1},
      {"32766 bytes", std::string(32766, 'x') + "\r\nnext", -1},
      {"32766 bytes at the end", std::string(32766, 'x'), -1},
      {"32766 bytes and NULs", withNuls + "\r\n", -1},
      {"32767 bytes", std::string(32767, 'x') + "\r\n", 5},
      {"32767 bytes at the end", std::string(32767, 'x'), 5},
      {"32765 bytes and LF CR", std::string(32765, 'x') + "\n\rz", 5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("long.txt");
    writeFile(path, c.bytes);
    ChannelTable table;
    openForReading(&table, path, 1);
    text::Text line;
    EXPECT_EQ(c.error, errorNumberOf([&] { line = readLine(&table, 1); })) << c.name;
    if (c.error < 0) {
      std::string wanted = c.bytes.substr(0, c.bytes.find('\r'));
      std::erase(wanted, '\0');
      EXPECT_EQ(wanted, line) << c.name;
    }
  }
}

TEST(PeekBufferedBytes, SharesTheBufferAndTheEndWithReadLine) {
  TempDir dir;
  const std::string path = dir.file("in.txt");
  writeFile(path,
            "ab\r\ncd\x1a"
            "ef\r\n");
  ChannelTable table;
  openForReading(&table, path, 1);
  EXPECT_EQ("ab", readLine(&table, 1));
  EXPECT_EQ("cd", peekBufferedBytes(&table, 1));
  consumeBytes(&table, 1, 1);
  EXPECT_EQ("d", peekBufferedBytes(&table, 1));
  EXPECT_EQ(0, atEndOfFile(&table, 1));
  EXPECT_EQ("d", readLine(&table, 1));
  EXPECT_EQ(-1, atEndOfFile(&table, 1));
  EXPECT_EQ("", peekBufferedBytes(&table, 1));
  EXPECT_EQ(62, errorNumberOf([&] { readLine(&table, 1); }));
}

TEST(PeekBufferedBytes, DeliversAWholeFileBlockByBlockUpToByte26) {
  std::string bytes;
  for (size_t i = 0; bytes.size() < 3 * kBlock; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const size_t stop = 2 * kBlock + 17;
  bytes[stop] = '\x1a';
  TempDir dir;
  const std::string path = dir.file("big.txt");
  writeFile(path, bytes);
  ChannelTable table;
  openForReading(&table, path, 1);
  EXPECT_EQ("line 0", readLine(&table, 1));
  std::string seen = "line 0\r\n";
  for (std::string_view view = peekBufferedBytes(&table, 1); !view.empty();
       view = peekBufferedBytes(&table, 1)) {
    seen += view;
    consumeBytes(&table, 1, view.size());
  }
  EXPECT_EQ("none", firstDifference(bytes.substr(0, stop), seen));
  EXPECT_EQ(-1, atEndOfFile(&table, 1));
  EXPECT_EQ(62, errorNumberOf([&] { readLine(&table, 1); }));
}

TEST(ReadLine, AStopRequestEndsTheNextBlockRead) {
  TempDir dir;
  const std::string path = dir.file("in.txt");
  writeFile(path, "a\r\n");
  const int code = support::inChild(
      [&] {
        ChannelTable table;
        openForReading(&table, path, 1);
        text::requestStop(SIGTERM);
        try {
          readLine(&table, 1);
        } catch (const text::RunError& error) {
          return error.number == 0 && error.signal == SIGTERM ? 0 : 2;
        }
        return 3;
      },
      /*asNobody=*/false);
  EXPECT_EQ(0, code);
}

TEST(WriteLine, WritesBytesThenCrLfAndReplacesTheOldContent) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  writeFile(path, std::string(5000, 'o'));
  ChannelTable table;
  openForWriting(&table, path, 1);
  EXPECT_EQ(5000u, readFile(path).size()) << "the old content stays until the close";
  writeLine(&table, 1, "");
  writeText(&table, 1, "ab");
  writeLine(&table, 1, "c\x1a\0"s);
  writeLine(&table, 1, std::string(1000, 'x'));
  closeChannel(&table, 1);
  EXPECT_EQ("\r\nabc\x1a\0\r\n"s + std::string(1000, 'x') + "\r\n", readFile(path));
}

TEST(WriteText, ManyBlocksReachTheFileWhole) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  std::string expected;
  ChannelTable table;
  openForWriting(&table, path, 1);
  for (int i = 0; expected.size() < 3 * kBlock; ++i) {
    const std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 700), 'y');
    writeLine(&table, 1, line);
    expected += line + "\r\n";
  }
  const std::string huge(kBlock + 5, 'z');  // one text longer than a block
  writeText(&table, 1, huge);
  expected += huge;
  closeChannel(&table, 1);
  EXPECT_EQ("none", firstDifference(expected, readFile(path)));
}

TEST(WriteText, OpenedAndClosedWithoutWritesLeavesAnEmptyFile) {
  TempDir dir;
  const std::string existing = dir.file("old.txt");
  const std::string fresh = dir.file("new.txt");
  writeFile(existing, "old content\r\n");
  ChannelTable table;
  openForWriting(&table, existing, 1);
  openForWriting(&table, fresh, 2);
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "a new file takes its name at the close";
  EXPECT_EQ("old content\r\n", readFile(existing));
  closeAllChannels(&table);
  EXPECT_EQ("", readFile(existing));
  EXPECT_EQ("", readFile(fresh));
  for (const auto& channel : table.channels) EXPECT_EQ(nullptr, channel);
}

TEST(Channels, MisuseRaisesItsNumber) {
  TempDir dir;
  const std::string input = dir.file("in.txt");
  const std::string output = dir.file("out.txt");
  writeFile(input, "a\r\n");
  ChannelTable table;
  openForReading(&table, input, 1);
  openForWriting(&table, output, 2);
  struct Case {
    std::string name;
    std::function<void()> action;
    int error;
  };
  const Case cases[] = {
      {"read a closed channel", [&] { readLine(&table, 3); }, 52},
      {"test a closed channel", [&] { atEndOfFile(&table, 3); }, 52},
      {"write a closed channel", [&] { writeText(&table, 3, "x"); }, 52},
      {"write a line to a closed channel", [&] { writeLine(&table, 3, "x"); }, 52},
      {"peek a closed channel", [&] { peekBufferedBytes(&table, 3); }, 52},
      {"read channel 0", [&] { readLine(&table, 0); }, 52},
      {"read channel 256", [&] { readLine(&table, 256); }, 52},
      {"write channel -1", [&] { writeText(&table, -1, "x"); }, 52},
      {"read a writing channel", [&] { readLine(&table, 2); }, 62},
      {"test a writing channel", [&] { atEndOfFile(&table, 2); }, 54},
      {"peek a writing channel", [&] { peekBufferedBytes(&table, 2); }, 54},
      {"write a reading channel", [&] { writeText(&table, 1, "x"); }, 54},
      {"write a line to a reading channel", [&] { writeLine(&table, 1, "x"); }, 54},
      {"open channel 0", [&] { openForReading(&table, input, 0); }, 52},
      {"open channel 256", [&] { openForWriting(&table, dir.file("n.txt"), 256); }, 52},
      {"open an open channel for reading", [&] { openForReading(&table, input, 1); }, 55},
      {"open an open channel for writing", [&] { openForWriting(&table, input, 2); }, 55},
      {"write a file open for reading", [&] { openForWriting(&table, input, 3); }, 55},
      {"write a file open for writing", [&] { openForWriting(&table, output, 3); }, 55},
      {"close a closed channel", [&] { closeChannel(&table, 3); }, -1},
      {"close channel 0", [&] { closeChannel(&table, 0); }, -1},
      {"close channel 999", [&] { closeChannel(&table, 999); }, -1},
      {"read the same file twice", [&] { openForReading(&table, input, 4); }, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, errorNumberOf(c.action)) << c.name;
  EXPECT_EQ("a", readLine(&table, 4));
  EXPECT_EQ("a", readLine(&table, 1));
}

enum class Mode { reading, writing };

// The path as the open was asked for goes with every error raised for the channel.
TEST(Channels, EveryErrorOfAChannelNamesItsPath) {
  TempDir dir;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  writeFile("in.txt", "one\r\n" + std::string(text::kMaxLineLength + 1, 'x') + "\r\n");
  struct Case {
    const char* name;
    std::function<void(ChannelTable*)> action;
    text::RunError expected;
  };
  const std::string longer = "longer than " + std::to_string(text::kMaxLineLength) + " bytes";
  const Case cases[] = {
      {"a line too long, with the line the caller counted",
       [](ChannelTable* table) {
         openForReading(table, "./in.txt", 1);
         readLine(table, 1, 1);
         readLine(table, 1, 2);
       },
       text::makeError(5, {.path = "./in.txt", .line = 2, .reason = longer})},
      {"reading past the end",
       [](ChannelTable* table) {
         openForReading(table, "./in.txt", 1);
         consumeBytes(table, 1, peekBufferedBytes(table, 1).size());
         readLine(table, 1);
       },
       text::makeError(62, {.path = "./in.txt"})},
      {"writing a channel being read",
       [](ChannelTable* table) {
         openForReading(table, "./in.txt", 1);
         writeLine(table, 1, "no");
       },
       text::makeError(54, {.path = "./in.txt"})},
      {"reading a channel being written",
       [](ChannelTable* table) {
         openForWriting(table, "out.txt", 2);
         readLine(table, 2);
       },
       text::makeError(62, {.path = "out.txt"})},
      {"a missing file", [](ChannelTable* table) { openForReading(table, "gone/../in.txt", 1); },
       text::makeError(76, {.hostError = ENOENT, .path = "gone/../in.txt"})},
  };
  for (const Case& c : cases) {
    ChannelTable table;
    const text::RunError error = support::errorOf([&] { c.action(&table); });
    EXPECT_EQ(c.expected.number, error.number) << c.name;
    EXPECT_EQ(c.expected.hostError, error.hostError) << c.name;
    EXPECT_EQ(c.expected.path, error.path) << c.name;
    EXPECT_EQ(c.expected.line, error.line) << c.name;
    EXPECT_EQ(c.expected.reason, error.reason) << c.name;
    abandonAllChannels(&table);
  }
  std::filesystem::current_path(home);
}

TEST(OpenErrors, HostFailuresMapOntoErrorNumbers) {
  TempDir dir;
  writeFile(dir.file("file.txt"), "keep\r\n");
  ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0644));
  ASSERT_EQ(0, symlink("loop2", dir.file("loop1").c_str()));
  ASSERT_EQ(0, symlink("loop1", dir.file("loop2").c_str()));
  const std::string longest(NAME_MAX, 'n');
  struct Case {
    Mode mode;
    std::string path;  // inside the test directory unless it starts with "/" or is a device
    int channel;
    int error;
  };
  const Case cases[] = {
      {Mode::reading, "missing.txt", 1, 53},
      {Mode::reading, longest, 1, 53},
      {Mode::reading, "nodir/x.txt", 1, 76},
      {Mode::writing, "nodir/x.txt", 1, 76},
      {Mode::reading, "file.txt/x", 1, 76},
      {Mode::writing, "file.txt/x", 1, 76},
      {Mode::reading, "sub", 1, 75},
      {Mode::writing, "sub", 1, 75},
      {Mode::reading, "fifo", 1, 68},
      {Mode::writing, "fifo", 1, 68},
      {Mode::reading, "/dev/zero", 1, 68},
      {Mode::writing, "/dev/null", 1, 68},
      {Mode::reading, "LPT1:", 1, 68},
      {Mode::writing, "lpt1:", 1, 68},
      {Mode::reading, "Com2:x", 1, 68},
      {Mode::writing, "PIPE:", 1, 68},
      {Mode::reading, "LPT4:", 1, 53},
      {Mode::reading, "a*b", 1, 64},
      {Mode::writing, "a?b", 1, 64},
      {Mode::reading, "a\tb", 1, 64},
      {Mode::writing, "a\x7f", 1, 64},
      {Mode::reading, "a\0b"s, 1, 64},
      {Mode::reading, longest + "n", 1, 64},
      {Mode::writing, "sub/" + longest + "n/x", 1, 64},
      {Mode::reading, "loop1", 1, 64},
      {Mode::writing, "loop1", 1, 64},
      {Mode::reading, "", 1, 52},
      {Mode::writing, "", 0, 52},
      {Mode::reading, "a*b", 0, 64},    // the name rules come before the channel number
      {Mode::reading, "LPT1:", 0, 52},  // the device names come after it
      {Mode::writing, "LPT1:", 9, 55},
      {Mode::writing, "file.txt", 256, 52},
      {Mode::reading, "file.txt", 1, -1},
      {Mode::writing, "new.txt", 1, -1},
  };
  for (const Case& c : cases) {
    ChannelTable table;
    openForReading(&table, dir.file("file.txt"), 9);
    const bool plain = !c.path.empty() && c.path[0] != '/' && c.path.find(':') == std::string::npos;
    const std::string path = plain ? dir.file(c.path) : c.path;
    const int error = errorNumberOf([&] {
      if (c.mode == Mode::reading) {
        openForReading(&table, path, c.channel);
      } else {
        openForWriting(&table, path, c.channel);
      }
    });
    EXPECT_EQ(c.error, error) << (c.mode == Mode::reading ? "reading " : "writing ")
                              << describe(c.path) << " on channel " << c.channel;
    if (c.error > 0 && c.channel >= 1 && c.channel <= 255 && c.channel != 9) {
      EXPECT_EQ(nullptr, table.channels[static_cast<size_t>(c.channel)]) << describe(c.path);
    }
  }
  EXPECT_EQ("keep\r\n", readFile(dir.file("file.txt")));
}

TEST(OpenErrors, ProtectedFilesAreNeverOpenedForWriting) {
  TempDir dir;
  const std::string log = dir.file("log.txt");
  writeFile(log, "downloads\r\n");
  ASSERT_EQ(0, symlink("log.txt", dir.file("alias").c_str()));
  ASSERT_EQ(0, link(log.c_str(), dir.file("hard").c_str()));
  ChannelTable table;
  protectFile(&table, log, "is the log");
  protectFile(&table, dir.file("missing.txt"), "is missing");
  EXPECT_EQ(1u, table.protectedFiles.size());
  for (const std::string& path : {log, dir.file("alias"), dir.file("hard")}) {
    const text::RunError error = support::errorOf([&] { openForWriting(&table, path, 1); });
    EXPECT_EQ(75, error.number) << path;
    EXPECT_EQ(path, error.path);
    EXPECT_EQ("is the log", error.reason) << path;
    EXPECT_EQ(nullptr, table.channels[1]);
  }
  EXPECT_EQ("downloads\r\n", readFile(log));
  openForReading(&table, log, 1);  // reading stays allowed
  openForWriting(&table, dir.file("missing.txt"), 2);
  closeAllChannels(&table);
}

TEST(OpenErrors, AFileOpenElsewhereIsKnownByItsIdentity) {
  TempDir dir;
  const std::string path = dir.file("in.txt");
  writeFile(path, "keep\r\n");
  ASSERT_EQ(0, symlink("in.txt", dir.file("alias").c_str()));
  ChannelTable table;
  openForReading(&table, path, 1);
  EXPECT_EQ(55, errorNumberOf([&] { openForWriting(&table, dir.file("alias"), 2); }));
  EXPECT_EQ(55, errorNumberOf([&] { openForWriting(&table, dir.file("./in.txt"), 2); }));
  closeChannel(&table, 1);
  EXPECT_EQ("keep\r\n", readFile(path));
}

TEST(OpenErrors, RefusedAccessRaises75AndLeavesTheFile) {
  TempDir dir;
  const std::string readOnly = dir.file("read-only.txt");
  const std::string unreadable = dir.file("unreadable.txt");
  writeFile(readOnly, "keep\r\n");
  writeFile(unreadable, "secret\r\n");
  ASSERT_EQ(0, chmod(readOnly.c_str(), 0444));
  ASSERT_EQ(0, chmod(unreadable.c_str(), 0));
  const auto inChild = [](const std::function<void()>& action) {
    return support::inChild([&] { return errorNumberOf(action); }, /*asNobody=*/true);
  };
  EXPECT_EQ(75, inChild([&] {
              ChannelTable table;
              openForWriting(&table, readOnly, 1);
            }));
  EXPECT_EQ(75, inChild([&] {
              ChannelTable table;
              openForReading(&table, unreadable, 1);
            }));
  EXPECT_EQ(75, inChild([&] {
              ChannelTable table;
              openForWriting(&table, unreadable, 1);
            }));
  EXPECT_EQ("keep\r\n", readFile(readOnly));
  EXPECT_EQ("secret\r\n", readFile(unreadable));
}

// A file being replaced keeps its old content whole; one written in place (its folder refuses
// new files to user nobody) keeps the bytes that fit, as it always did.
// Written in place, the new content is measured against the limit before the old bytes are
// touched.
TEST(WriteErrors, AFileSizeLimitRaises61AndLeavesTheOldFile) {
  struct Case {
    std::string name;
    rlim_t limit;
    size_t lines;  // of 600 bytes each, then the close
    bool inPlace;
  };
  const Case cases[] = {
      {"fails at the close", 1000, 3, false},
      {"fails at a full block", 100000, 500, false},
      {"in place, fails at the close", 1000, 3, true},
      {"in place, fails at a full block", 100000, 500, true},
  };
  for (const Case& c : cases) {
    if (c.inPlace && geteuid() != 0) continue;  // needs a folder that refuses the runner
    TempDir dir;
    const std::string path = dir.file("out.txt");
    const std::string old(2 * c.limit, 'o');
    writeFile(path, old);
    ASSERT_EQ(0, chmod(path.c_str(), 0666));
    std::string expected;
    for (size_t i = 0; i < c.lines; ++i) expected += std::string(598, 'a' + i % 26) + "\r\n";
    const int code = support::inChild(
        [&] {
          if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return 1;
          const struct rlimit limit = {c.limit, c.limit};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
          ChannelTable table;
          openForWriting(&table, path, 1);
          const int writeError = errorNumberOf([&] {
            for (size_t i = 0; i < c.lines; ++i)
              writeLine(&table, 1, expected.substr(i * 600, 598));
          });
          const int closeError = errorNumberOf([&] { closeAllChannels(&table); });
          if (table.channels[1] != nullptr) return 3;
          return writeError > 0 ? writeError : closeError;
        },
        /*asNobody=*/c.inPlace);
    EXPECT_EQ(61, code) << c.name;
    const std::string content = readFile(path);
    EXPECT_TRUE(old == content) << c.name << ": " << content.size() << " bytes";
    EXPECT_EQ(std::vector<std::string>{"out.txt"}, support::entriesOf(dir.path())) << c.name;
  }
}

TEST(WriteErrors, AFailedCloseStillClosesEveryOtherChannel) {
  TempDir dir;
  const std::string big = dir.file("big.txt");
  const std::string small = dir.file("small.txt");
  const int code = support::inChild(
      [&] {
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return 1;
        const struct rlimit limit = {100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        ChannelTable table;
        openForWriting(&table, big, 1);
        openForWriting(&table, small, 2);
        writeLine(&table, 1, std::string(200, 'b'));
        writeLine(&table, 2, "fits");
        const text::RunError error = support::errorOf([&] { closeAllChannels(&table); });
        for (const auto& channel : table.channels) {
          if (channel != nullptr) return 3;
        }
        return error.path == big ? error.number : 4;
      },
      /*asNobody=*/false);
  EXPECT_EQ(61, code);
  EXPECT_FALSE(std::filesystem::exists(big)) << "a new file that did not fit is not made";
  EXPECT_EQ("fits\r\n", readFile(small));
}

// One run per board: the lock is taken on the folder of an open channel and outlives it; a
// save by rename of the file does not free it.
TEST(LockFolderOf, ASecondLockIsRefusedAtOnceWith70) {
  TempDir dir;
  const std::string path = dir.file("qxvorn.cfg");
  writeFile(path, "a\r\n");
  const int holder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, flock(holder, LOCK_EX));
  ChannelTable table;
  openForReading(&table, path, 1);
  try {
    lockFolderOf(&table, 1);
    ADD_FAILURE() << "the lock was taken while another was held";
  } catch (const text::RunError& error) {
    EXPECT_EQ(70, error.number);
    EXPECT_EQ(EWOULDBLOCK, error.hostError);
    // The holder is this process, which /proc/locks names.
    std::string name = support::readBytes("/proc/self/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    EXPECT_EQ("another process holds the board's lock (process " + std::to_string(getpid()) + ", " +
                  name + ")",
              error.reason);
  }
  EXPECT_TRUE(table.heldLocks.empty());
  EXPECT_EQ("a", readLine(&table, 1)) << "the channel is still there to read";
  close(holder);
}

TEST(LockFolderOf, HeldUntilTheTableGoesWithTheChannelClosedAndTheFileReplaced) {
  TempDir dir;
  const std::string path = dir.file("qxvorn.cfg");
  writeFile(path, "a\r\n");
  const int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  {
    ChannelTable table;
    openForReading(&table, path, 1);
    lockFolderOf(&table, 1);
    closeAllChannels(&table);
    // An editor's save: a new file renamed over the old one.
    writeFile(dir.file("qxvorn.cfg.new"), "b\r\n");
    ASSERT_EQ(0, rename(dir.file("qxvorn.cfg.new").c_str(), path.c_str()));
    ChannelTable second;
    openForReading(&second, path, 1);
    EXPECT_EQ(70, errorNumberOf([&] { lockFolderOf(&second, 1); })) << "after the save";
    EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
    EXPECT_EQ(EWOULDBLOCK, errno);
    EXPECT_EQ(52, errorNumberOf([&] { lockFolderOf(&table, 1); })) << "a closed channel";
  }
  EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
}

}  // namespace
}  // namespace files
