// Files replaced whole, seen through the channels: the old file stays until the new one takes its
// place at the close, a write that does not finish leaves the old file and nothing else, the old
// file's mode and owner carry over, leftovers under the temporary name are removed only when
// proved, and a file whose folder refuses new files is written in place.
#include "files/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/channels.h"
#include "support/in_child.h"
#include "support/test_support.h"
#include "text/run_error.h"

namespace files {
namespace {

using support::entriesOf;
using support::errorNumberOf;
using support::readBytes;
using support::TempFolder;
using Names = std::vector<std::string>;

constexpr size_t kBlock = 256 * 1024;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr char kOld[] = "old bulletin\r\n";

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
  return info;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Writes `bytes` to `path` through channel 1 and closes it; returns the error number or -1.
int writeWhole(const std::string& path, const std::string& bytes) {
  return errorNumberOf([&] {
    ChannelTable table;
    openForWriting(&table, path, 1);
    writeText(&table, 1, bytes);
    closeAllChannels(&table);
  });
}

// A folder of its own under `parent`, with the mode given (chmod, past the umask).
std::string folderIn(const TempFolder& parent, const std::string& name, mode_t mode) {
  const std::string path = parent.file(name);
  EXPECT_EQ(0, mkdir(path.c_str(), 0700));
  EXPECT_EQ(0, chmod(path.c_str(), mode));
  return path;
}

TEST(Replacement, TheOldFileStaysWholeUntilTheNewOneTakesItsPlace) {
  const TempFolder folder;
  const std::string path = folder.write("bulletin.bbs", kOld);
  const ino_t oldInode = statOf(path).st_ino;
  // A caller reading the old bulletin while it is replaced.
  const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ChannelTable table;
  openForWriting(&table, path, 1);
  const std::string fresh(3 * kBlock + 10, 'n');  // several blocks go out before the close
  writeText(&table, 1, fresh);
  EXPECT_EQ(kOld, readBytes(path));
  EXPECT_EQ((Names{"bulletin.bbs"}), entriesOf(folder.path())) << "the new file has no name";
  closeChannel(&table, 1);
  EXPECT_TRUE(fresh == readBytes(path)) << readBytes(path).size() << " bytes";
  EXPECT_NE(oldInode, statOf(path).st_ino);
  EXPECT_EQ((Names{"bulletin.bbs"}), entriesOf(folder.path()));
  char seen[64] = {};
  EXPECT_EQ(static_cast<ssize_t>(sizeof kOld - 1), read(reader, seen, sizeof seen));
  EXPECT_STREQ(kOld, seen);
  close(reader);
}

// Two files held and put in place together, the second's rename failing (a folder put under its
// name meanwhile, which no file is renamed over): the first is put back, or gone again where
// there was none, and nothing is left beside them.
TEST(Replacement, AFailedSecondRenamePutsTheFirstBack) {
  for (const bool firstExisted : {true, false}) {
    const TempFolder folder;
    const std::string first = folder.file("areas.bbs");
    const std::string second = folder.write("ranked.bbs", kOld);
    if (firstExisted) writeFile(first, kOld);
    ChannelTable table;
    openForWriting(&table, first, 1);
    writeText(&table, 1, "new areas\r\n");
    holdChannel(&table, 1);
    openForWriting(&table, second, 2);
    writeText(&table, 2, "new ranked\r\n");
    holdChannel(&table, 2);
    ASSERT_EQ(0, unlink(second.c_str()));
    ASSERT_EQ(0, mkdir(second.c_str(), 0700));
    try {
      commitHeldFiles(&table);
      ADD_FAILURE() << "a file was renamed over a folder";
    } catch (const text::RunError& error) {
      EXPECT_EQ(75, error.number);
      EXPECT_EQ(EISDIR, error.hostError);
      EXPECT_EQ(second, error.path);
      EXPECT_EQ("", error.outcome) << "nothing stays new";
    }
    abandonAllChannels(&table);
    if (firstExisted) {
      EXPECT_EQ(kOld, readBytes(first));
      EXPECT_EQ((Names{"areas.bbs", "ranked.bbs"}), entriesOf(folder.path()));
    } else {
      EXPECT_EQ((Names{"ranked.bbs"}), entriesOf(folder.path()));
    }
  }
}

TEST(Replacement, AWriteThatDoesNotFinishLeavesTheOldFileAndNothingElse) {
  enum class Ending { abandoned, tableGone, sizeLimitAtTheClose, sizeLimitAtABlock };
  struct Case {
    const char* name;
    Ending ending;
    size_t bytes;  // written before the ending
    int error;     // the number the ending raises, or 0
  };
  const Case cases[] = {
      {"abandoned before any write", Ending::abandoned, 0, 0},
      {"abandoned within the first block", Ending::abandoned, 1000, 0},
      {"abandoned after several blocks", Ending::abandoned, 3 * kBlock + 7, 0},
      {"the table gone without a close", Ending::tableGone, kBlock + 7, 0},
      {"a size limit met at the close", Ending::sizeLimitAtTheClose, 5000, 61},
      {"a size limit met at a full block", Ending::sizeLimitAtABlock, 3 * kBlock, 61},
  };
  for (const bool oldFile : {true, false}) {
    for (const Case& c : cases) {
      const TempFolder folder;
      const std::string path = folder.file("bulletin.bbs");
      if (oldFile) folder.write("bulletin.bbs", kOld);
      const int code = support::inChild([&] {
        if (c.ending == Ending::sizeLimitAtTheClose || c.ending == Ending::sizeLimitAtABlock) {
          const rlim_t size = c.ending == Ending::sizeLimitAtABlock ? kBlock / 2 : 100;
          const struct rlimit limit = {size, size};
          if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 200;
          }
        }
        ChannelTable table;
        int error = errorNumberOf([&] {
          openForWriting(&table, path, 1);
          writeText(&table, 1, std::string(c.bytes, 'n'));
        });
        if (c.ending == Ending::abandoned) abandonAllChannels(&table);
        if (c.ending == Ending::sizeLimitAtTheClose) {
          error = errorNumberOf([&] { closeAllChannels(&table); });
        }
        return error < 0 ? 0 : error;
      });
      const std::string what = std::string(c.name) + (oldFile ? ", over an old file" : "");
      EXPECT_EQ(c.error, code) << what;
      if (oldFile) {
        EXPECT_EQ(kOld, readBytes(path)) << what;
        EXPECT_EQ((Names{"bulletin.bbs"}), entriesOf(folder.path())) << what;
      } else {
        EXPECT_EQ((Names{}), entriesOf(folder.path())) << what;
      }
    }
  }
}

TEST(Replacement, PermissionBitsAndAsRootTheOwnerCarryOver) {
  const bool root = geteuid() == 0;
  for (const mode_t mode : {0644, 0600, 0640, 0604, 0660, 0666, 0400, 02664, 0755}) {
    const TempFolder folder;
    const std::string path = folder.write("bulletin.bbs", kOld);
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    if (root) {
      ASSERT_EQ(0, chown(path.c_str(), kNobody, kNogroup));
      ASSERT_EQ(0, chmod(path.c_str(), mode));  // a change of owner clears the set-group bit
    }
    if ((mode & 0200) == 0 && !root) continue;  // only root may write a read-only file
    ASSERT_EQ(-1, writeWhole(path, "new\r\n")) << std::oct << mode;
    const struct stat info = statOf(path);
    // The set-group bit is never carried over: the new file is a bulletin, not a program.
    EXPECT_EQ(mode & 01777, info.st_mode & 07777) << std::oct << mode;
    EXPECT_EQ("new\r\n", readBytes(path)) << std::oct << mode;
    if (root) {
      EXPECT_EQ(kNobody, info.st_uid) << std::oct << mode;
      EXPECT_EQ(kNogroup, info.st_gid) << std::oct << mode;
    }
  }
}

TEST(Replacement, ANewFileGetsTheUsualModeAndAUserOtherThanRootKeepsTheBits) {
  const TempFolder folder;
  const std::string fresh = folder.file("fresh.bbs");
  EXPECT_EQ(0, support::inChild([&] {
              umask(027);
              return writeWhole(fresh, "new\r\n") == -1 ? 0 : 1;
            }));
  EXPECT_EQ(0640u, statOf(fresh).st_mode & 07777);

  // A shared folder: the old bulletin is root's, the run is nobody's. The file becomes the
  // runner's, with the old bits.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's file";
  const std::string shared = folderIn(folder, "shared", 0777);
  const std::string path = shared + "/bulletin.bbs";
  writeFile(path, kOld);
  ASSERT_EQ(0, chmod(path.c_str(), 0646));
  EXPECT_EQ(0, support::inChild([&] { return writeWhole(path, "new\r\n") == -1 ? 0 : 1; },
                                /*asNobody=*/true));
  const struct stat info = statOf(path);
  EXPECT_EQ("new\r\n", readBytes(path));
  EXPECT_EQ(0646u, info.st_mode & 07777);
  EXPECT_EQ(kNobody, info.st_uid);
}

// As nobody: the board's folder is root's and may not be written, or is a shared sticky one
// where another user's file may not be renamed over; a bulletin that nobody may write is written
// in place, its new content gathered until the close: abandoned before it, the old one stays
// whole. The same file in a folder nobody may write is replaced.
TEST(Replacement, WrittenInPlaceWhereTheFolderRefusesANewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up folders that refuse user nobody";
  enum class Ending { closed, abandonedEarly, abandonedAfterABlock };
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t fileOwner;
    Ending ending;
    bool inPlace;
    const char* expected;  // "old" or "new"
  };
  const Case cases[] = {
      {"folder not writable", 0755, 0, Ending::closed, true, "new"},
      {"folder not writable, abandoned early", 0755, 0, Ending::abandonedEarly, true, "old"},
      {"folder not writable, abandoned late", 0755, 0, Ending::abandonedAfterABlock, true, "old"},
      {"sticky folder, another user's file", 01777, 0, Ending::closed, true, "new"},
      {"sticky folder, the runner's own file", 01777, kNobody, Ending::closed, false, "new"},
      {"writable folder", 0777, 0, Ending::closed, false, "new"},
      {"writable folder, abandoned late", 0777, 0, Ending::abandonedAfterABlock, false, "old"},
  };
  std::string lines;
  while (lines.size() < kBlock + 1000) lines += "a line of the new bulletin\r\n";
  for (const Case& c : cases) {
    const TempFolder top;
    const std::string folder = folderIn(top, "board", c.folderMode);
    const std::string path = folder + "/bulletin.bbs";
    writeFile(path, kOld);
    ASSERT_EQ(0, chmod(path.c_str(), 0666));
    ASSERT_EQ(0, chown(path.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : kNogroup));
    const ino_t oldInode = statOf(path).st_ino;
    const int code = support::inChild(
        [&] {
          const int error = errorNumberOf([&] {
            ChannelTable table;
            openForWriting(&table, path, 1);
            if (c.ending == Ending::abandonedEarly) writeText(&table, 1, "new\r\n");
            if (c.ending == Ending::abandonedAfterABlock) writeText(&table, 1, lines);
            if (c.ending == Ending::closed) writeText(&table, 1, "new\r\n");
            if (c.ending == Ending::closed) {
              closeAllChannels(&table);
            } else {
              abandonAllChannels(&table);
            }
          });
          return error < 0 ? 0 : error;
        },
        /*asNobody=*/true);
    EXPECT_EQ(0, code) << c.name;
    const std::string expected =
        std::string(c.expected) == "old" ? std::string(kOld) : std::string("new\r\n");
    EXPECT_TRUE(expected == readBytes(path))
        << c.name << ": " << readBytes(path).size() << " bytes";
    // Replaced means a new file; in place or left alone, the old one.
    const bool replaced = !c.inPlace && expected != kOld;
    EXPECT_EQ(!replaced, statOf(path).st_ino == oldInode) << c.name;
    EXPECT_EQ((Names{"bulletin.bbs"}), entriesOf(folder)) << c.name;
  }
}

// Written in place, a bulletin has no business with the temporary name: what is there stays.
TEST(Replacement, WrittenInPlaceTheTemporaryNameIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a folder that refuses user nobody";
  const TempFolder folder;
  const std::string path = folder.write("bulletin.bbs", kOld);
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  const std::string other = folder.write(".bulletin.bbs.qxvorn-new", "root's\r\n");
  EXPECT_EQ(0, support::inChild([&] { return writeWhole(path, "new\r\n") == -1 ? 0 : 1; },
                                /*asNobody=*/true));
  EXPECT_EQ("new\r\n", readBytes(path));
  EXPECT_EQ("root's\r\n", readBytes(other));
}

// A bulletin nobody may write is refused whatever its folder allows, and nothing is made there.
TEST(Replacement, AFileThatMayNotBeWrittenIsNeverReplacedThroughItsFolder) {
  const TempFolder top;
  const std::string folder = folderIn(top, "board", 0777);
  const std::string path = folder + "/bulletin.bbs";
  writeFile(path, kOld);
  ASSERT_EQ(0, chmod(path.c_str(), 0444));
  EXPECT_EQ(75, support::inChild([&] { return writeWhole(path, "new\r\n"); }, /*asNobody=*/true));
  EXPECT_EQ(kOld, readBytes(path));
  EXPECT_EQ((Names{"bulletin.bbs"}), entriesOf(folder));
}

// What may be under the temporary name when a run begins: only a proved leftover of the running
// user's goes; anything else stops the run before it writes a byte.
TEST(Replacement, OnlyAProvedLeftoverUnderTheTemporaryNameIsRemoved) {
  const bool root = geteuid() == 0;
  enum class Left { ownFile, lockedFile, otherUsersFile, link, secondLink, folder };
  struct Case {
    const char* name;
    Left left;
    int error;  // -1: the leftover goes and the bulletin is replaced
  };
  const Case cases[] = {
      {"a leftover of the running user's", Left::ownFile, -1},
      {"a file a live writer holds the lock of", Left::lockedFile, 70},
      {"another user's file", Left::otherUsersFile, 75},
      {"a symbolic link", Left::link, 75},
      {"a file with a second link", Left::secondLink, 75},
      {"a folder", Left::folder, 75},
  };
  for (const Case& c : cases) {
    if (c.left == Left::otherUsersFile && !root) continue;
    const TempFolder folder;
    const std::string path = folder.write("bulletin.bbs", kOld);
    const std::string temporary = folder.file(".bulletin.bbs.qxvorn-new");
    Names expected = {".bulletin.bbs.qxvorn-new", "bulletin.bbs"};
    int holder = -1;
    switch (c.left) {
      case Left::ownFile:
        folder.write(".bulletin.bbs.qxvorn-new", "a bulletin a killed run left\r\n");
        expected = {"bulletin.bbs"};
        break;
      case Left::lockedFile:
        folder.write(".bulletin.bbs.qxvorn-new", "being written\r\n");
        holder = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(0, flock(holder, LOCK_EX));
        break;
      case Left::otherUsersFile:
        folder.write(".bulletin.bbs.qxvorn-new", "someone else's\r\n");
        ASSERT_EQ(0, chown(temporary.c_str(), kNobody, kNogroup));
        break;
      case Left::link:
        folder.write("elsewhere", "kept\r\n");
        ASSERT_EQ(0, symlink("elsewhere", temporary.c_str()));
        expected = {".bulletin.bbs.qxvorn-new", "bulletin.bbs", "elsewhere"};
        break;
      case Left::secondLink:
        folder.write("elsewhere", "kept\r\n");
        ASSERT_EQ(0, link(folder.file("elsewhere").c_str(), temporary.c_str()));
        expected = {".bulletin.bbs.qxvorn-new", "bulletin.bbs", "elsewhere"};
        break;
      case Left::folder:
        ASSERT_EQ(0, mkdir(temporary.c_str(), 0755));
        break;
    }
    const std::string before = c.left == Left::folder ? "" : readBytes(temporary);
    EXPECT_EQ(c.error, writeWhole(path, "new\r\n")) << c.name;
    EXPECT_EQ(c.error < 0 ? "new\r\n" : kOld, readBytes(path)) << c.name;
    EXPECT_EQ(expected, entriesOf(folder.path())) << c.name;
    if (c.error > 0 && c.left != Left::folder) {
      EXPECT_EQ(before, readBytes(temporary)) << c.name;
    }
    if (holder >= 0) close(holder);
  }
}

// A name of the longest length a name may have still gets a temporary name of its own.
TEST(Replacement, TheLongestNameIsReplacedToo) {
  const TempFolder folder;
  const std::string name(NAME_MAX, 'b');
  const std::string path = folder.write(name, kOld);
  folder.write("." + name.substr(0, NAME_MAX - 12) + ".qxvorn-new", "left\r\n");
  EXPECT_EQ(-1, writeWhole(path, "new\r\n"));
  EXPECT_EQ("new\r\n", readBytes(path));
  EXPECT_EQ((Names{name}), entriesOf(folder.path()));
}

}  // namespace
}  // namespace files
