#include "run/host_words.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

namespace run {
namespace {

// The words a message line gives for a Windows error are those Linux gives for the same failure.
TEST(HostWordsOnWindows, TheWordsOfTheLinuxCounterpart) {
  EXPECT_EQ("No such file or directory", hostWords(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ("No such file or directory", hostWords(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ("Permission denied", hostWords(ERROR_ACCESS_DENIED));
  EXPECT_EQ("No space left on device", hostWords(ERROR_DISK_FULL));
  EXPECT_EQ("No space left on device", hostWords(ERROR_HANDLE_DISK_FULL));
  EXPECT_EQ("Device or resource busy", hostWords(ERROR_SHARING_VIOLATION));
  EXPECT_EQ("File name too long", nameTooLongWords());
  EXPECT_EQ("Windows error 4390", hostWords(4390));
}

TEST(HostWordsOnWindows, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char* all;
    const char* type;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {"", "", "", true},  // none set: the console is given UTF-8
      {"", "", "C", false},       {"", "", "en_US.UTF-8", true}, {"", "C", "en_US.UTF-8", false},
      {"C.utf8", "C", "C", true},
  };
  for (const Case& c : cases) {
    (void)_putenv_s("LC_ALL", c.all);
    (void)_putenv_s("LC_CTYPE", c.type);
    (void)_putenv_s("LANG", c.lang);
    EXPECT_EQ(c.utf8, environmentUsesUtf8()) << c.all << "|" << c.type << "|" << c.lang;
  }
}

}  // namespace
}  // namespace run
