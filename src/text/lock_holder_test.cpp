// The holder of a lock as /proc/locks tells it: only a flock's holder of that very file, never a
// waiter or a lock of another kind, with the device's numbers read as the kernel writes them.
#include "text/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace text {
namespace {

TEST(FlockHolderIn, TheHolderOfThatFileAlone) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 700 08:01:1234 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 800 08:01:999 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 900 103:0a:1234 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 901 08:01:1234 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE -1 08:01:1234 0 EOF\n"
      "5: FLOCK  ADVISORY  WRITE 1000 08:01:1234 0 EOF";
  struct Case {
    const char* name;
    dev_t device;
    ino_t inode;
    pid_t holder;
  };
  const Case cases[] = {
      {"a flock after a POSIX lock, a waiter and a holder not seen", makedev(8, 1), 1234, 1000},
      {"another inode", makedev(8, 1), 999, 800},
      {"a major number past two digits", makedev(0x103, 0x0a), 1234, 900},
      {"no lock on the file", makedev(8, 2), 1234, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.holder, flockHolderIn(locks, c.device, c.inode)) << c.name;
  }
  EXPECT_EQ(0, flockHolderIn("", makedev(8, 1), 1234));
  EXPECT_EQ(0, flockHolderIn("garbage\n1: FLOCK\n\n", makedev(8, 1), 1234));
}

TEST(FlockHolderOf, NamesTheProcessThatHoldsTheLock) {
  const support::TempFolder folder;
  const std::string path = folder.write("locked", "x");
  const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ("", flockHolderOf(held)) << "nobody holds it yet";
  ASSERT_EQ(0, flock(held, LOCK_EX));
  std::string name = support::readBytes("/proc/self/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  EXPECT_EQ("process " + std::to_string(getpid()) + ", " + name, flockHolderOf(held));
  close(held);
}

}  // namespace
}  // namespace text
