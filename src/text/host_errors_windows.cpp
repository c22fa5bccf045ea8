#include "text/host_errors.h"

#include <windows.h>

#include <span>

#include "text/run_error.h"

namespace text {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct OpenError {
  DWORD hostError;
  int forReading;
  int forWriting;
};

constexpr OpenError kOpenErrors[] = {
    {ERROR_FILENAME_EXCED_RANGE, kBadFileName, kBadFileName},
    {ERROR_INVALID_NAME, kBadFileName, kBadFileName},
    {ERROR_CANT_RESOLVE_FILENAME, kBadFileName, kBadFileName},
    {ERROR_DIRECTORY, kPathNotFound, kPathNotFound},
    {ERROR_PATH_NOT_FOUND, kPathNotFound, kPathNotFound},
    {ERROR_BAD_NETPATH, kPathNotFound, kPathNotFound},
    {ERROR_BAD_NET_NAME, kPathNotFound, kPathNotFound},
    // A file to be written that is missing leaves only its folder to be missing.
    {ERROR_FILE_NOT_FOUND, kFileNotFound, kPathNotFound},
    {ERROR_ACCESS_DENIED, kPathFileAccessError, kPathFileAccessError},
    {ERROR_WRITE_PROTECT, kPermissionDenied, kPermissionDenied},
    {ERROR_SHARING_VIOLATION, kPermissionDenied, kPermissionDenied},
    {ERROR_LOCK_VIOLATION, kPermissionDenied, kPermissionDenied},
    {ERROR_TOO_MANY_OPEN_FILES, kTooManyFiles, kTooManyFiles},
    {ERROR_DISK_FULL, kFileNotFound, kTooManyFiles},
    {ERROR_HANDLE_DISK_FULL, kFileNotFound, kTooManyFiles},
    {kDiskQuotaExceeded, kFileNotFound, kTooManyFiles},
    {ERROR_INVALID_DRIVE, kDeviceUnavailable, kDeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, kDeviceUnavailable, kDeviceUnavailable},
    {ERROR_NOT_READY, kDriveNotReady, kDriveNotReady},
    {ERROR_UNRECOGNIZED_MEDIA, kDiskMediumNotRecognised, kDiskMediumNotRecognised},
    {ERROR_CRC, kDiskFailure, kDiskFailure},
    {ERROR_GEN_FAILURE, kDiskFailure, kDiskFailure},
};
constexpr OpenError kOtherOpenError = {0, kFileNotFound, kPathFileAccessError};

struct HostError {
  DWORD hostError;
  int number;
};

constexpr HostError kWriteErrors[] = {
    {ERROR_DISK_FULL, kDiskFull},
    {ERROR_HANDLE_DISK_FULL, kDiskFull},
    {kDiskQuotaExceeded, kDiskFull},
    {ERROR_FILE_TOO_LARGE, kDiskFull},
    {ERROR_WRITE_FAULT, kDiskWriteFault},
    {ERROR_CRC, kDiskWriteFault},
    {ERROR_GEN_FAILURE, kDiskWriteFault},
    {ERROR_WRITE_PROTECT, kPermissionDenied},
    {ERROR_SHARING_VIOLATION, kPermissionDenied},
    {ERROR_LOCK_VIOLATION, kPermissionDenied},
    {ERROR_NOT_READY, kDriveNotReady},
};
constexpr int kOtherWriteError = kPathFileAccessError;

constexpr HostError kReadErrors[] = {
    {ERROR_ACCESS_DENIED, kPathFileAccessError},
    {ERROR_LOCK_VIOLATION, kPermissionDenied},
    {ERROR_SHARING_VIOLATION, kPermissionDenied},
    {ERROR_NOT_READY, kDriveNotReady},
};
constexpr int kOtherReadError = kDiskFailure;

int lookUp(std::span<const HostError> table, int hostError, int otherwise) {
  for (const HostError& entry : table) {
    if (entry.hostError == static_cast<DWORD>(hostError)) return entry.number;
  }
  return otherwise;
}

}  // namespace

int errorForOpen(int hostError, FileMode mode, bool parentFound) {
  OpenError found = kOtherOpenError;
  for (const OpenError& entry : kOpenErrors) {
    if (entry.hostError == static_cast<DWORD>(hostError)) found = entry;
  }
  if (mode == FileMode::writing) return found.forWriting;
  if (hostError == ERROR_FILE_NOT_FOUND && !parentFound) return kPathNotFound;
  return found.forReading;
}

int errorForWrite(int hostError) { return lookUp(kWriteErrors, hostError, kOtherWriteError); }

int errorForRead(int hostError) { return lookUp(kReadErrors, hostError, kOtherReadError); }

}  // namespace text
