#include "files/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace files {
namespace {

TEST(HostErrors, Open) {
  struct Case {
    int hostError;
    int reading;  // with the folder found
    int writing;
  };
  const Case cases[] = {
      {ENAMETOOLONG, 64, 64}, {ELOOP, 64, 64},  {ENOTDIR, 76, 76}, {ENOENT, 53, 76},
      {EACCES, 75, 75},       {EPERM, 75, 75},  {EISDIR, 75, 75},  {EROFS, 70, 70},
      {ETXTBSY, 70, 70},      {EBUSY, 70, 70},  {EAGAIN, 70, 70},  {EMFILE, 67, 67},
      {ENFILE, 67, 67},       {ENOSPC, 53, 67}, {EDQUOT, 53, 67},  {ENXIO, 68, 68},
      {ENODEV, 68, 68},       {EIO, 57, 57},    {EINVAL, 53, 75},  {EOVERFLOW, 53, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reading, errorForOpen(c.hostError, FileMode::reading, true))
        << std::strerror(c.hostError);
    EXPECT_EQ(c.writing, errorForOpen(c.hostError, FileMode::writing, true))
        << std::strerror(c.hostError);
  }
}

TEST(HostErrors, AMissingFileInAMissingFolderIsAMissingPath) {
  EXPECT_EQ(76, errorForOpen(ENOENT, FileMode::reading, /*parentFound=*/false));
  // Only the missing file looks at the folder.
  EXPECT_EQ(75, errorForOpen(EACCES, FileMode::reading, /*parentFound=*/false));
  EXPECT_EQ(76, errorForOpen(ENOENT, FileMode::writing, /*parentFound=*/false));
}

TEST(HostErrors, WriteAndRead) {
  struct Case {
    int hostError;
    int writing;
    int reading;
  };
  const Case cases[] = {
      {ENOSPC, 61, 57}, {EDQUOT, 61, 57},  {EFBIG, 61, 57},  {EIO, 25, 57},
      {EROFS, 70, 57},  {ETXTBSY, 70, 57}, {EBUSY, 70, 57},  {EAGAIN, 70, 70},
      {EACCES, 75, 75}, {EPERM, 75, 75},   {EISDIR, 75, 75}, {EBADF, 75, 57},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.writing, errorForWrite(c.hostError)) << std::strerror(c.hostError);
    EXPECT_EQ(c.reading, errorForRead(c.hostError)) << std::strerror(c.hostError);
  }
}

}  // namespace
}  // namespace files
