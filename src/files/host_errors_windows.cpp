#include "files/host_errors.h"

#include <windows.h>

#include <span>

#include "text/run_error.h"

namespace files {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct OpenError {
  DWORD hostError;
  int forReading;
  int forWriting;
};

constexpr OpenError kOpenErrors[] = {
    {ERROR_FILENAME_EXCED_RANGE, text::kBadFileName, text::kBadFileName},
    {ERROR_INVALID_NAME, text::kBadFileName, text::kBadFileName},
    {ERROR_CANT_RESOLVE_FILENAME, text::kBadFileName, text::kBadFileName},
    {ERROR_DIRECTORY, text::kPathNotFound, text::kPathNotFound},
    {ERROR_PATH_NOT_FOUND, text::kPathNotFound, text::kPathNotFound},
    {ERROR_BAD_NETPATH, text::kPathNotFound, text::kPathNotFound},
    {ERROR_BAD_NET_NAME, text::kPathNotFound, text::kPathNotFound},
    // A file to be written that is missing leaves only its folder to be missing.
    {ERROR_FILE_NOT_FOUND, text::kFileNotFound, text::kPathNotFound},
    {ERROR_ACCESS_DENIED, text::kPathFileAccessError, text::kPathFileAccessError},
    {ERROR_WRITE_PROTECT, text::kPermissionDenied, text::kPermissionDenied},
    {ERROR_SHARING_VIOLATION, text::kPermissionDenied, text::kPermissionDenied},
    {ERROR_LOCK_VIOLATION, text::kPermissionDenied, text::kPermissionDenied},
    {ERROR_TOO_MANY_OPEN_FILES, text::kTooManyFiles, text::kTooManyFiles},
    {ERROR_DISK_FULL, text::kFileNotFound, text::kTooManyFiles},
    {ERROR_HANDLE_DISK_FULL, text::kFileNotFound, text::kTooManyFiles},
    {kDiskQuotaExceeded, text::kFileNotFound, text::kTooManyFiles},
    {ERROR_INVALID_DRIVE, text::kDeviceUnavailable, text::kDeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, text::kDeviceUnavailable, text::kDeviceUnavailable},
    {ERROR_NOT_READY, text::kDriveNotReady, text::kDriveNotReady},
    {ERROR_UNRECOGNIZED_MEDIA, text::kDiskMediumNotRecognised, text::kDiskMediumNotRecognised},
    {ERROR_CRC, text::kDiskFailure, text::kDiskFailure},
    {ERROR_GEN_FAILURE, text::kDiskFailure, text::kDiskFailure},
};
constexpr OpenError kOtherOpenError = {0, text::kFileNotFound, text::kPathFileAccessError};

struct HostError {
  DWORD hostError;
  int number;
};

constexpr HostError kWriteErrors[] = {
    {ERROR_DISK_FULL, text::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, text::kDiskFull},
    {kDiskQuotaExceeded, text::kDiskFull},
    {ERROR_FILE_TOO_LARGE, text::kDiskFull},
    {ERROR_WRITE_FAULT, text::kDiskWriteFault},
    {ERROR_CRC, text::kDiskWriteFault},
    {ERROR_GEN_FAILURE, text::kDiskWriteFault},
    {ERROR_WRITE_PROTECT, text::kPermissionDenied},
    {ERROR_SHARING_VIOLATION, text::kPermissionDenied},
    {ERROR_LOCK_VIOLATION, text::kPermissionDenied},
    {ERROR_NOT_READY, text::kDriveNotReady},
};
constexpr int kOtherWriteError = text::kPathFileAccessError;

constexpr HostError kReadErrors[] = {
    {ERROR_ACCESS_DENIED, text::kPathFileAccessError},
    {ERROR_LOCK_VIOLATION, text::kPermissionDenied},
    {ERROR_SHARING_VIOLATION, text::kPermissionDenied},
    {ERROR_NOT_READY, text::kDriveNotReady},
};
constexpr int kOtherReadError = text::kDiskFailure;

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
  if (hostError == ERROR_FILE_NOT_FOUND && !parentFound) return text::kPathNotFound;
  return found.forReading;
}

int errorForWrite(int hostError) { return lookUp(kWriteErrors, hostError, kOtherWriteError); }

int errorForRead(int hostError) { return lookUp(kReadErrors, hostError, kOtherReadError); }

}  // namespace files
