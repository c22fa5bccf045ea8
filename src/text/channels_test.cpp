#include "text/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

#include "run/test_support.h"

namespace text {
namespace {

using run::errorNumberOf;
using namespace std::string_literals;

// The size of the blocks the channels read; fixtures place bytes on either side of a boundary.
constexpr size_t kBlock = 256 * 1024;

// A fresh directory that goes away with the test, readable by every user.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "channels-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Binary mode keeps CR, LF and byte 26 as given, and truncation lets the cases of one test reuse a
// path. The function must return void for ASSERT_TRUE to compile; a failed assertion leaves this
// helper, not the test that called it.
void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Gives an empty string for a file that cannot be opened.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads every line the way the system does: end test, then a line, until the end test says -1.
// The end test is asked twice each time, since it must not consume anything.
std::vector<Text> readAllLines(const std::string& path) {
  ChannelTable table;
  openForReading(&table, path, 1);
  std::vector<Text> lines;
  while (atEndOfFile(&table, 1) == 0) {
    EXPECT_EQ(0, atEndOfFile(&table, 1));
    lines.push_back(readLine(&table, 1));
  }
  EXPECT_EQ(-1, atEndOfFile(&table, 1));
  // Reading once more at the end must raise 62, not hand back an empty line, so that a caller who
  // skips the end test still notices.
  EXPECT_EQ(62, errorNumberOf([&] { readLine(&table, 1); }));
  closeChannel(&table, 1);
  return lines;
}

std::string describe(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      out += c;
    } else {
      out += "<" + std::to_string(code) + ">";
    }
  }
  return out;
}

// Runs byte strings through readAllLines, so each case also checks the end test and the 62 after
// the last line.
TEST(ReadLine, LineEndsNulsAndEndOfData) {
  struct Case {
    std::string bytes;
    std::vector<Text> lines;
  };
  // A CR directly after a lone LF is data: "a\n\r\rb" keeps LF CR in the first line, and the
  // second CR ends it. An LF already taken by a CR does not count for this, so in "a\r\n\rb" the
  // last CR ends an empty line. Literals with a NUL inside carry the s suffix, since building a
  // string from a plain pointer would stop at the NUL. "\x1a" stands apart from a following "abc"
  // or "cd" because a hex escape swallows every hex digit after it.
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

TEST(WriteLine, WritesBytesThenCrLfAndReplacesTheOldContent) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  writeFile(path, std::string(5000, 'o'));
  ChannelTable table;
  openForWriting(&table, path, 1);
  EXPECT_EQ(5000u, readFile(path).size()) << "the old content stays until a block goes out";
  writeLine(&table, 1, "");
  writeText(&table, 1, "ab");
  writeLine(&table, 1, "c\x1a\0"s);
  writeLine(&table, 1, std::string(1000, 'x'));
  closeChannel(&table, 1);
  EXPECT_EQ("\r\nabc\x1a\0\r\n"s + std::string(1000, 'x') + "\r\n", readFile(path));
}

}  // namespace
}  // namespace text
