#include "text/host_errors.h"

#include <cerrno>
#include <span>

#include "text/run_error.h"

namespace text {
namespace {

struct OpenError {
  int hostError;
  int forReading;
  int forWriting;
};

constexpr OpenError kOpenErrors[] = {
    {ENAMETOOLONG, kBadFileName, kBadFileName},
    {ELOOP, kBadFileName, kBadFileName},
    {ENOTDIR, kPathNotFound, kPathNotFound},
    // With O_CREAT only a missing folder is left to be missing.
    {ENOENT, kFileNotFound, kPathNotFound},
    {EACCES, kPathFileAccessError, kPathFileAccessError},
    {EPERM, kPathFileAccessError, kPathFileAccessError},
    {EISDIR, kPathFileAccessError, kPathFileAccessError},
    {EROFS, kPermissionDenied, kPermissionDenied},
    {ETXTBSY, kPermissionDenied, kPermissionDenied},
    {EBUSY, kPermissionDenied, kPermissionDenied},
    {EAGAIN, kPermissionDenied, kPermissionDenied},
    {EMFILE, kTooManyFiles, kTooManyFiles},
    {ENFILE, kTooManyFiles, kTooManyFiles},
    {ENOSPC, kFileNotFound, kTooManyFiles},
    {EDQUOT, kFileNotFound, kTooManyFiles},
    {ENXIO, kDeviceUnavailable, kDeviceUnavailable},
    {ENODEV, kDeviceUnavailable, kDeviceUnavailable},
    {EIO, kDiskFailure, kDiskFailure},
};
constexpr OpenError kOtherOpenError = {0, kFileNotFound, kPathFileAccessError};

struct HostError {
  int hostError;
  int number;
};

constexpr HostError kWriteErrors[] = {
    {ENOSPC, kDiskFull},        {EDQUOT, kDiskFull},         {EFBIG, kDiskFull},
    {EIO, kDiskWriteFault},     {EROFS, kPermissionDenied},  {ETXTBSY, kPermissionDenied},
    {EBUSY, kPermissionDenied}, {EAGAIN, kPermissionDenied},
};
constexpr int kOtherWriteError = kPathFileAccessError;

constexpr HostError kReadErrors[] = {
    {EACCES, kPathFileAccessError},
    {EPERM, kPathFileAccessError},
    {EISDIR, kPathFileAccessError},
    {EAGAIN, kPermissionDenied},
};
constexpr int kOtherReadError = kDiskFailure;  // EIO above all

int lookUp(std::span<const HostError> table, int hostError, int otherwise) {
  for (const HostError& entry : table) {
    if (entry.hostError == hostError) return entry.number;
  }
  return otherwise;
}

}  // namespace

int errorForOpen(int hostError, FileMode mode, bool parentFound) {
  OpenError found = kOtherOpenError;
  for (const OpenError& entry : kOpenErrors) {
    if (entry.hostError == hostError) found = entry;
  }
  if (mode == FileMode::writing) return found.forWriting;
  if (hostError == ENOENT && !parentFound) return kPathNotFound;
  return found.forReading;
}

int errorForWrite(int hostError) { return lookUp(kWriteErrors, hostError, kOtherWriteError); }

int errorForRead(int hostError) { return lookUp(kReadErrors, hostError, kOtherReadError); }

}  // namespace text
