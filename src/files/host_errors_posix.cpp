#include "files/host_errors.h"

#include <cerrno>
#include <span>

#include "text/run_error.h"

namespace files {
namespace {

struct OpenError {
  int hostError;
  int forReading;
  int forWriting;
};

constexpr OpenError kOpenErrors[] = {
    {ENAMETOOLONG, text::kBadFileName, text::kBadFileName},
    {ELOOP, text::kBadFileName, text::kBadFileName},
    {ENOTDIR, text::kPathNotFound, text::kPathNotFound},
    // With O_CREAT only a missing folder is left to be missing.
    {ENOENT, text::kFileNotFound, text::kPathNotFound},
    {EACCES, text::kPathFileAccessError, text::kPathFileAccessError},
    {EPERM, text::kPathFileAccessError, text::kPathFileAccessError},
    {EISDIR, text::kPathFileAccessError, text::kPathFileAccessError},
    {EROFS, text::kPermissionDenied, text::kPermissionDenied},
    {ETXTBSY, text::kPermissionDenied, text::kPermissionDenied},
    {EBUSY, text::kPermissionDenied, text::kPermissionDenied},
    {EAGAIN, text::kPermissionDenied, text::kPermissionDenied},
    {EMFILE, text::kTooManyFiles, text::kTooManyFiles},
    {ENFILE, text::kTooManyFiles, text::kTooManyFiles},
    {ENOSPC, text::kFileNotFound, text::kTooManyFiles},
    {EDQUOT, text::kFileNotFound, text::kTooManyFiles},
    {ENXIO, text::kDeviceUnavailable, text::kDeviceUnavailable},
    {ENODEV, text::kDeviceUnavailable, text::kDeviceUnavailable},
    {EIO, text::kDiskFailure, text::kDiskFailure},
};
constexpr OpenError kOtherOpenError = {0, text::kFileNotFound, text::kPathFileAccessError};

struct HostError {
  int hostError;
  int number;
};

constexpr HostError kWriteErrors[] = {
    {ENOSPC, text::kDiskFull},        {EDQUOT, text::kDiskFull},
    {EFBIG, text::kDiskFull},         {EIO, text::kDiskWriteFault},
    {EROFS, text::kPermissionDenied}, {ETXTBSY, text::kPermissionDenied},
    {EBUSY, text::kPermissionDenied}, {EAGAIN, text::kPermissionDenied},
};
constexpr int kOtherWriteError = text::kPathFileAccessError;

constexpr HostError kReadErrors[] = {
    {EACCES, text::kPathFileAccessError},
    {EPERM, text::kPathFileAccessError},
    {EISDIR, text::kPathFileAccessError},
    {EAGAIN, text::kPermissionDenied},
};
constexpr int kOtherReadError = text::kDiskFailure;  // EIO above all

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
  if (hostError == ENOENT && !parentFound) return text::kPathNotFound;
  return found.forReading;
}

int errorForWrite(int hostError) { return lookUp(kWriteErrors, hostError, kOtherWriteError); }

int errorForRead(int hostError) { return lookUp(kReadErrors, hostError, kOtherReadError); }

}  // namespace files
