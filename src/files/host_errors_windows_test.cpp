#include "files/host_errors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "files/host_errors.h"

namespace files {
namespace {

TEST(HostErrorsOnWindows, Open) {
  struct Case {
    DWORD hostError;
    int reading;  // with the folder found
    int writing;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 53, 76},       {ERROR_PATH_NOT_FOUND, 76, 76},
      {ERROR_FILENAME_EXCED_RANGE, 64, 64}, {ERROR_INVALID_NAME, 64, 64},
      {ERROR_ACCESS_DENIED, 75, 75},        {ERROR_SHARING_VIOLATION, 70, 70},
      {ERROR_LOCK_VIOLATION, 70, 70},       {ERROR_WRITE_PROTECT, 70, 70},
      {ERROR_TOO_MANY_OPEN_FILES, 67, 67},  {ERROR_DISK_FULL, 53, 67},
      {ERROR_HANDLE_DISK_FULL, 53, 67},     {ERROR_NOT_READY, 71, 71},
      {ERROR_INVALID_DRIVE, 68, 68},        {ERROR_CRC, 57, 57},
      {ERROR_INVALID_PARAMETER, 53, 75},
  };
  for (const Case& c : cases) {
    const int code = static_cast<int>(c.hostError);
    EXPECT_EQ(c.reading, errorForOpen(code, FileMode::reading, true)) << c.hostError;
    EXPECT_EQ(c.writing, errorForOpen(code, FileMode::writing, true)) << c.hostError;
  }
  EXPECT_EQ(76, errorForOpen(ERROR_FILE_NOT_FOUND, FileMode::reading, /*parentFound=*/false));
  EXPECT_EQ(75, errorForOpen(ERROR_ACCESS_DENIED, FileMode::reading, /*parentFound=*/false));
}

TEST(HostErrorsOnWindows, WriteAndRead) {
  struct Case {
    DWORD hostError;
    int writing;
    int reading;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, 61, 57},         {ERROR_HANDLE_DISK_FULL, 61, 57},
      {ERROR_FILE_TOO_LARGE, 61, 57},    {ERROR_WRITE_FAULT, 25, 57},
      {ERROR_SHARING_VIOLATION, 70, 70}, {ERROR_LOCK_VIOLATION, 70, 70},
      {ERROR_ACCESS_DENIED, 75, 75},     {ERROR_BROKEN_PIPE, 75, 57},
      {ERROR_NOT_READY, 71, 71},
  };
  for (const Case& c : cases) {
    const int code = static_cast<int>(c.hostError);
    EXPECT_EQ(c.writing, errorForWrite(code)) << c.hostError;
    EXPECT_EQ(c.reading, errorForRead(code)) << c.hostError;
  }
}

}  // namespace
}  // namespace files
