// Where a file to be written lands, seen through the channels: a symbolic link, on the last
// component or as a folder part, is followed only when the running user or root owns it, and
// then its target is replaced and the link stays as it was.
#include "files/write_target.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/channels.h"
#include "support/in_child.h"
#include "support/test_support.h"

namespace files {
namespace {

using support::entriesOf;
using support::errorNumberOf;
using support::readBytes;
using Names = std::vector<std::string>;

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 4321;  // a user that neither runs the test nor is root
constexpr char kOld[] = "old bulletin\r\n";
constexpr char kNew[] = "new\r\n";

std::string linkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), text, sizeof text);
  return length < 0 ? "(not a link)" : std::string(text, static_cast<size_t>(length));
}

// Each case: the links made in a board folder (as root, each given its owner), the path the run
// writes as user nobody, and what it must come to. The folder holds "target.bbs" (old content)
// and a folder "sub" holding "far.bbs"; all of it is writable by nobody.
TEST(WriteTarget, ASymbolicLinkIsWrittenThroughOnlyWhenItsOwnerIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links their owners";
  struct Link {
    const char* name;
    const char* target;  // "@" is replaced by the board folder's path
    uid_t owner;
  };
  struct Case {
    const char* name;
    std::vector<Link> links;
    const char* path;     // written by the run, in the board folder
    int error;            // -1 when the write succeeds
    const char* written;  // the file that must hold the new bulletin, or nullptr
  };
  const Case cases[] = {
      {"the runner's link", {{"link.bbs", "target.bbs", kNobody}}, "link.bbs", -1, "target.bbs"},
      {"root's link", {{"link.bbs", "target.bbs", 0}}, "link.bbs", -1, "target.bbs"},
      {"another user's link", {{"link.bbs", "target.bbs", kStranger}}, "link.bbs", 75, nullptr},
      {"a chain of trusted links",
       {{"link.bbs", "mid.bbs", kNobody}, {"mid.bbs", "target.bbs", 0}},
       "link.bbs",
       -1,
       "target.bbs"},
      {"another user's link in a chain",
       {{"link.bbs", "mid.bbs", kNobody}, {"mid.bbs", "target.bbs", kStranger}},
       "link.bbs",
       75,
       nullptr},
      {"a relative link into a folder",
       {{"link.bbs", "sub/far.bbs", kNobody}},
       "link.bbs",
       -1,
       "sub/far.bbs"},
      {"a link in a folder, read from there",
       {{"sub/up.bbs", "../target.bbs", kNobody}},
       "sub/up.bbs",
       -1,
       "target.bbs"},
      {"an absolute link", {{"link.bbs", "@/target.bbs", 0}}, "link.bbs", -1, "target.bbs"},
      {"a link to a file yet to be made",
       {{"link.bbs", "made.bbs", kNobody}},
       "link.bbs",
       -1,
       "made.bbs"},
      {"another user's link to a file yet to be made",
       {{"link.bbs", "made.bbs", kStranger}},
       "link.bbs",
       75,
       nullptr},
      {"a link to a folder", {{"link.bbs", "sub", kNobody}}, "link.bbs", 75, nullptr},
      {"the runner's link as a folder part",
       {{"dir", "sub", kNobody}},
       "dir/far.bbs",
       -1,
       "sub/far.bbs"},
      {"root's link as a folder part", {{"dir", "sub", 0}}, "dir/far.bbs", -1, "sub/far.bbs"},
      {"another user's link as a folder part",
       {{"dir", "sub", kStranger}},
       "dir/far.bbs",
       75,
       nullptr},
      {"another user's link as a folder part, reached through a trusted link",
       {{"link.bbs", "dir/far.bbs", 0}, {"dir", "sub", kStranger}},
       "link.bbs",
       75,
       nullptr},
      {"another user's link as a folder part of an absolute link",
       {{"link.bbs", "@/dir/far.bbs", 0}, {"dir", "sub", kStranger}},
       "link.bbs",
       75,
       nullptr},
      {"a link into a missing folder",
       {{"link.bbs", "gone/x.bbs", kNobody}},
       "link.bbs",
       76,
       nullptr},
  };
  for (const Case& c : cases) {
    const support::TempFolder top;
    const std::string board = top.file("board");
    ASSERT_EQ(0, mkdir(board.c_str(), 0777));
    ASSERT_EQ(0, chmod(board.c_str(), 0777));
    ASSERT_EQ(0, mkdir((board + "/sub").c_str(), 0777));
    ASSERT_EQ(0, chmod((board + "/sub").c_str(), 0777));
    for (const char* file : {"/target.bbs", "/sub/far.bbs"}) {
      std::ofstream(board + file, std::ios::binary) << kOld;
      ASSERT_EQ(0, chmod((board + file).c_str(), 0666));
    }
    for (const Link& link : c.links) {
      std::string target = link.target;
      if (target[0] == '@') target = board + target.substr(1);
      const std::string at = board + "/" + link.name;
      ASSERT_EQ(0, symlink(target.c_str(), at.c_str())) << at;
      ASSERT_EQ(0, lchown(at.c_str(), link.owner, link.owner == 0 ? 0 : link.owner));
    }
    const Names folderBefore = entriesOf(board);
    const Names subBefore = entriesOf(board + "/sub");
    const std::string path = board + "/" + c.path;
    const int code = support::inChild(
        [&] {
          const int error = errorNumberOf([&] {
            ChannelTable table;
            openForWriting(&table, path, 1);
            writeText(&table, 1, kNew);
            closeAllChannels(&table);
          });
          return error < 0 ? 0 : error;
        },
        /*asNobody=*/true);
    EXPECT_EQ(c.error < 0 ? 0 : c.error, code) << c.name;
    for (const char* file : {"target.bbs", "sub/far.bbs", "made.bbs"}) {
      const bool written = c.written != nullptr && std::string(c.written) == file;
      const std::string expected = written ? kNew : std::string(file) == "made.bbs" ? "" : kOld;
      EXPECT_EQ(expected, readBytes(board + "/" + file)) << c.name << ": " << file;
    }
    // The links are as they were, and nothing else came into either folder.
    for (const Link& link : c.links) {
      std::string target = link.target;
      if (target[0] == '@') target = board + target.substr(1);
      EXPECT_EQ(target, linkText(board + "/" + link.name)) << c.name << ": " << link.name;
    }
    Names folderAfter = folderBefore;
    if (c.written != nullptr && std::string(c.written) == "made.bbs") {
      folderAfter.push_back("made.bbs");
      std::sort(folderAfter.begin(), folderAfter.end());
    }
    EXPECT_EQ(folderAfter, entriesOf(board)) << c.name;
    EXPECT_EQ(subBefore, entriesOf(board + "/sub")) << c.name;
  }
}

TEST(WriteTarget, APathThatEndsInAFolderIsRefused) {
  const support::TempFolder folder;
  ASSERT_EQ(0, mkdir(folder.file("sub").c_str(), 0755));
  // As the kernel has it: a final slash makes a folder of any name, "." and ".." need theirs.
  for (const std::string path : {"sub/", "missing/", "sub/.", "sub/..", "nothing/..", "no/."}) {
    const int expected = path == "nothing/.." || path == "no/." ? 76 : 75;
    EXPECT_EQ(expected, errorNumberOf([&] {
                ChannelTable table;
                openForWriting(&table, folder.file(path), 1);
              }))
        << path;
  }
  EXPECT_EQ((Names{"sub"}), entriesOf(folder.path()));
}

}  // namespace
}  // namespace files
