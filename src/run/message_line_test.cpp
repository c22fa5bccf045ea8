#include "run/message_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/run_state.h"
#include "run/configuration.h"
#include "support/test_support.h"
#include "text/channels.h"

namespace run {
namespace {

text::RunError failure(int number, std::string_view path, int hostError = 0, int64_t line = 0,
                       std::string reason = "") {
  return text::makeError(
      number, {.hostError = hostError, .path = path, .line = line, .reason = std::move(reason)});
}

// `error` with what it left of the files written with the one it names.
text::RunError leaving(text::RunError error, std::string outcome) {
  error.outcome = std::move(outcome);
  return error;
}

// Fixing utf8 to false keeps the expected lines independent of the locale the tests run in.
std::string lineFor(const text::RunError& error) { return messageLine(error, /*utf8=*/false); }

TEST(MessageLine, WhatTheRaiserKnew) {
  struct Case {
    const char* name;
    text::RunError error;
    std::string line;
  };
  const Case cases[] = {
      {"the host's reason for a full disk", failure(61, "areas.bbs", ENOSPC),
       "qxvorn: areas.bbs: No space left on device"},
      {"the host's reason for a missing file", failure(53, "qxvorn.cfg", ENOENT),
       "qxvorn: qxvorn.cfg: No such file or directory"},
      {"a file-size limit", failure(61, "ranked.bbs", EFBIG), "qxvorn: ranked.bbs: File too large"},
      {"the path as configured, not as resolved", failure(76, "./gone/../x/areas.bbs", ENOENT),
       "qxvorn: ./gone/../x/areas.bbs: No such file or directory"},
      {"a log line and its reason",
       failure(6, "downloads.log", 0, 1207, "area number \"1E9\" out of range"),
       "qxvorn: downloads.log:1207: area number \"1E9\" out of range"},
      {"a line too long", failure(5, "downloads.log", 0, 77, "longer than 32766 bytes"),
       "qxvorn: downloads.log:77: longer than 32766 bytes"},
      {"a log line and the host's reason", failure(57, "downloads.log", EIO, 5),
       "qxvorn: downloads.log:5: Input/output error"},
      {"the raiser's reason before the host's",
       failure(62, "qxvorn.cfg", EIO, 0, "fewer than 4 lines"),
       "qxvorn: qxvorn.cfg: fewer than 4 lines"},
      {"control bytes in a reason are shown, not sent",
       failure(13, "downloads.log", 0, 3, "area number \"\x1b[2\" has a bad type mark"),
       "qxvorn: downloads.log:3: area number \"\\x1b[2\" has a bad type mark"},
      {"no file concerned", failure(76, "", ENOTDIR), "qxvorn: Not a directory"},
      {"what the failure left, after the host's reason",
       leaving(failure(70, "ranked.bbs", EROFS), "areas.bbs was replaced, ranked.bbs was not"),
       "qxvorn: ranked.bbs: Read-only file system; areas.bbs was replaced, ranked.bbs was not"},
      {"what the failure left, after the raiser's reason",
       leaving(failure(25, "ranked.bbs", EIO, 0, "written in place and is incomplete"),
               "areas.bbs was replaced"),
       "qxvorn: ranked.bbs: written in place and is incomplete; areas.bbs was replaced"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, lineFor(c.error)) << c.name;
}

TEST(MessageLine, WordsForTheNumberWhereNothingElseIsKnown) {
  struct Case {
    int number;
    std::string path;
    std::string line;
  };
  const std::string overlong = std::string(300, 'n') + ".bbs";
  // Neither a reason nor a host error is set, so every line comes from the number. 64 borrows the
  // host's words for ENAMETOOLONG, 5 is built from the line limit, and 99, which has no entry,
  // falls back to "error 99". With an empty path, as for 11, the reason directly follows the
  // program's prefix.
  const Case cases[] = {
      {64, overlong, "qxvorn: " + overlong + ": File name too long"},
      {62, "areas.bbs", "qxvorn: areas.bbs: ends too soon"},
      {5, "downloads.log", "qxvorn: downloads.log: a line longer than 32766 bytes"},
      {6, "downloads.log", "qxvorn: downloads.log: an area number outside -32768 to 32767"},
      {68, "areas.bbs", "qxvorn: areas.bbs: not a regular file"},
      {75, "areas.bbs", "qxvorn: areas.bbs: access refused"},
      {11, "", "qxvorn: division by zero"},
      {99, "areas.bbs", "qxvorn: areas.bbs: error 99"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, lineFor(failure(c.number, c.path))) << "error " << c.number << ", " << c.path;
  }
}

// In a board folder of its own: the open that fails knows what the path names, and its error
// says so.
class MessageLineOnDisk : public ::testing::Test {
 protected:
  // The current directory changes here, after home_ was initialised with the old one, so TearDown
  // can go back. The one-line qxvorn.cfg is enough for a test that only protects the file; a test
  // that loads it writes a longer one first.
  void SetUp() override {
    std::filesystem::current_path(folder_.path());
    folder_.write("qxvorn.cfg", "downloads.log\r\n");
    folder_.write("downloads.log", "log\r\n");
  }
  void TearDown() override { std::filesystem::current_path(home_); }

  const std::filesystem::path home_ = std::filesystem::current_path();
  const support::TempFolder folder_;
};

TEST_F(MessageLineOnDisk, WhatThePathNames) {
  ASSERT_EQ(0, mkfifo("fifo.bbs", 0644));
  const int unix = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(unix, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket.bbs");
  // Binding creates the socket's entry in the folder, and the entry stays after the descriptor is
  // closed. Nothing has to listen on it.
  ASSERT_EQ(0, bind(unix, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  close(unix);
  ASSERT_EQ(0, mkdir("folder.bbs", 0755));
  // The hard link and the symbolic link have names of their own but lead to the protected files,
  // so refusing them takes more than comparing path texts.
  ASSERT_EQ(0, link("downloads.log", "log-hard.bbs"));
  ASSERT_EQ(0, symlink("qxvorn.cfg", "cfg-link.bbs"));

  struct Case {
    int number;
    std::string path;
    std::string line;
  };
  const std::string overlong = std::string(300, 'n') + ".bbs";
  // 64 stands for a name that cannot be used, 68 for something that is not a regular file, and 75
  // for a refused target. In "LPT1::" the first colon belongs to the path and the second is the
  // separator. "Is a directory" is the host's wording, while the reasons in lower case come from
  // the raiser.
  const Case cases[] = {
      {64, "are*.bbs",
       "qxvorn: are*.bbs: a file name may not hold \"*\", \"?\" or a control character"},
      {64, "down\x02.log",
       "qxvorn: down\\x02.log: a file name may not hold \"*\", \"?\" or a control character"},
      {64, "\tareas.bbs",
       "qxvorn: \\x09areas.bbs: a file name may not hold \"*\", \"?\" or a control character"},
      {64, overlong, "qxvorn: " + overlong + ": File name too long"},
      {68, "LPT1:", "qxvorn: LPT1:: names a device"},
      {68, "com2:areas", "qxvorn: com2:areas: names a device"},
      {68, "/dev/null", "qxvorn: /dev/null: is a character device"},
      {68, "fifo.bbs", "qxvorn: fifo.bbs: is a FIFO"},
      {68, "socket.bbs", "qxvorn: socket.bbs: is a socket"},
      {75, "folder.bbs", "qxvorn: folder.bbs: Is a directory"},
      {75, "downloads.log", "qxvorn: downloads.log: is the log, which a bulletin never replaces"},
      {75, "./log-hard.bbs", "qxvorn: ./log-hard.bbs: is the log, which a bulletin never replaces"},
      {75, "cfg-link.bbs", "qxvorn: cfg-link.bbs: is qxvorn.cfg, which a bulletin never replaces"},
  };
  for (const Case& c : cases) {
    // A new table for each case starts with no open channels, so channel 1 is free again and both
    // files have to be protected anew.
    text::ChannelTable channels;
    text::protectFile(&channels, "qxvorn.cfg", "is qxvorn.cfg, which a bulletin never replaces");
    text::protectFile(&channels, "downloads.log", "is the log, which a bulletin never replaces");
    const text::RunError error =
        support::errorOf([&] { text::openForWriting(&channels, c.path, 1); });
    EXPECT_EQ(c.number, error.number) << c.path;
    EXPECT_EQ(c.line, lineFor(error)) << "error " << c.number << ", " << c.path;
  }
}

TEST_F(MessageLineOnDisk, AnEmptyPathIsNamedByItsLineOfQxvornCfg) {
  struct Case {
    std::string configuration;
    std::string line;
  };
  const Case cases[] = {
      {"\r\nareas.bbs\r\nranked.bbs\r\nGames\r\n", "qxvorn: qxvorn.cfg:1: empty path"},
      {"downloads.log\r\n  \r\n\r\nGames\r\n", "qxvorn: qxvorn.cfg:2: empty path"},
      {"downloads.log\r\nareas.bbs\r\n\r\nGames\r\n", "qxvorn: qxvorn.cfg:3: empty path"},
      // No path is empty: 52 for a path the program got wrong names no line.
      {"downloads.log\r\nareas.bbs\r\nranked.bbs\r\nGames\r\n", "qxvorn: empty path"},
  };
  for (const Case& c : cases) {
    folder_.write("qxvorn.cfg", c.configuration);
    analysis::RunState state;
    loadConfiguration(&state);
    // The empty path is opened directly. The channel table, filled in by the load, lets the error
    // name qxvorn.cfg and the line in place of a path that shows nothing.
    const text::RunError error =
        support::errorOf([&] { text::openForWriting(&state.channels, "", 1); });
    EXPECT_EQ(52, error.number);
    EXPECT_EQ(c.line, lineFor(error)) << c.line;
  }
}

TEST(ShownText, BytesATerminalCouldTakeForControlsAreWrittenOut) {
  struct Case {
    std::string bytes;
    std::string plain;  // for a locale that is not UTF-8
    std::string utf8;
  };
  // A sequence that is refused loses one byte at a time: after \xc3 is escaped, the "z" behind it
  // is read afresh and stays. \xc2\x9b is well formed but decodes to 0x9B, a C1 control, so both
  // bytes are escaped. \xe2\x80\x93 is U+2013, between the invisible ranges that end at U+200F and
  // start at U+2028, so it is kept. Some literals are split because a following "b" or "d" would
  // be taken as another hex digit of the escape, and the text with a zero byte needs its length
  // given.
  const Case cases[] = {
      {"areas.bbs", "areas.bbs", "areas.bbs"},
      {"C:\\BBS\\AREAS.BBS", "C:\\BBS\\AREAS.BBS", "C:\\BBS\\AREAS.BBS"},
      {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"\t\r\n\x7f", "\\x09\\x0d\\x0a\\x7f", "\\x09\\x0d\\x0a\\x7f"},
      {"B\xc3\xbcro", "B\\xc3\\xbcro", "B\xc3\xbcro"},
      {"\xe2\x82\xac 5", "\\xe2\\x82\\xac 5", "\xe2\x82\xac 5"},
      {"\xf0\x9f\x98\x80", "\\xf0\\x9f\\x98\\x80", "\xf0\x9f\x98\x80"},
      {"\xc2\x9b[J", "\\xc2\\x9b[J", "\\xc2\\x9b[J"},  // CSI as a C1 control in UTF-8
      {"\x9b[J", "\\x9b[J", "\\x9b[J"},
      {"\x82.log", "\\x82.log", "\\x82.log"},                  // a code page 437 letter
      {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},                // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "\\xe2\\x82", "\\xe2\\x82"},                              // cut short
      {"\xc3z", "\\xc3z", "\\xc3z"},
      // Characters that show nothing are escaped too: a byte order mark, a zero-width space, a
      // soft hyphen, the marks that turn text around, a line separator.
      {"\xef\xbb\xbf"
       "downloads.log",
       "\\xef\\xbb\\xbfdownloads.log", "\\xef\\xbb\\xbfdownloads.log"},
      {"a\xe2\x80\x8b"
       "b",
       "a\\xe2\\x80\\x8bb", "a\\xe2\\x80\\x8bb"},
      {"a\xc2\xad"
       "b",
       "a\\xc2\\xadb", "a\\xc2\\xadb"},
      {"\xe2\x80\xaegol.bbs", "\\xe2\\x80\\xaegol.bbs", "\\xe2\\x80\\xaegol.bbs"},
      {"\xe2\x81\xa6x", "\\xe2\\x81\\xa6x", "\\xe2\\x81\\xa6x"},
      {"a\xe2\x80\xa8"
       "b",
       "a\\xe2\\x80\\xa8b", "a\\xe2\\x80\\xa8b"},
      {"\xf3\xa0\x80\x81", "\\xf3\\xa0\\x80\\x81", "\\xf3\\xa0\\x80\\x81"},  // a tag
      // Visible characters near those stay: an en dash, the registered sign.
      {"a\xe2\x80\x93"
       "b",
       "a\\xe2\\x80\\x93b",
       "a\xe2\x80\x93"
       "b"},
      {"\xc2\xae", "\\xc2\\xae", "\xc2\xae"},
  };
  for (const Case& c : cases) {
    // The plain form labels both checks because it is printable ASCII, so a failure report cannot
    // send control bytes to the terminal.
    EXPECT_EQ(c.plain, shownText(c.bytes, /*utf8=*/false)) << c.plain;
    EXPECT_EQ(c.utf8, shownText(c.bytes, /*utf8=*/true)) << c.plain;
  }
}

TEST(ShownText, TheMessageLineShowsPathsAsTheLocaleAllows) {
  // The same error is formatted twice, so the flag alone decides whether the two bytes of the
  // accented letter stay or are escaped.
  const text::RunError missing = failure(53, "B\xc3\xbcro/downloads.log", ENOENT);
  EXPECT_EQ("qxvorn: B\xc3\xbcro/downloads.log: No such file or directory",
            messageLine(missing, /*utf8=*/true));
  EXPECT_EQ("qxvorn: B\\xc3\\xbcro/downloads.log: No such file or directory",
            messageLine(missing, /*utf8=*/false));
}

TEST(PathFrom, ARelativePathIsNamedFromWhereTheCommandWasTyped) {
  struct Case {
    std::string folder;
    std::string path;
    std::string named;
  };
  // The join works on text alone: "board" and "../x.bbs" keep their "..", and a folder that
  // already ends in a slash gets no second one. An empty path stays empty, so that messageLine
  // leaves the path out instead of naming the folder.
  const Case cases[] = {
      {"", "qxvorn.cfg", "qxvorn.cfg"},
      {"/srv/bbs", "qxvorn.cfg", "/srv/bbs/qxvorn.cfg"},
      {"/srv/bbs/", "logs/downloads.log", "/srv/bbs/logs/downloads.log"},
      {"board", "../x.bbs", "board/../x.bbs"},
      {"/srv/bbs", "/var/log/bbs.log", "/var/log/bbs.log"},
      {"/srv/bbs", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.named, pathFrom(c.folder, c.path)) << c.named;
}

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, possibly after another object had changed
  // the variable.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  // Empty when the variable was not set at all, which differs from being set to an empty text: the
  // destructor then removes it.
  std::optional<std::string> old_;
};

// LC_ALL takes precedence over LC_CTYPE and LANG, so the machine's own settings do not affect the
// result.
TEST(EnvironmentUsesUtf8, FollowsTheLocaleNamed) {
  {
    // The C.UTF-8 locale has to exist on the machine: if newlocale cannot load it,
    // environmentUsesUtf8 returns false and this check fails.
    const ScopedVariable all("LC_ALL", "C.UTF-8");
    EXPECT_TRUE(environmentUsesUtf8());
  }
  {
    const ScopedVariable all("LC_ALL", "C");
    EXPECT_FALSE(environmentUsesUtf8());
  }
}

}  // namespace
}  // namespace run
