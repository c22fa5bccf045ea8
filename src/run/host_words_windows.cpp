#include "run/host_words.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>

namespace run {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct CodeWords {
  DWORD code;
  const char* words;
};

// The system's error codes that the file calls and the console give, each in the words of the
// errno that stands for the same failure on Linux.
constexpr CodeWords kCodeWords[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_BAD_PATHNAME, "No such file or directory"},
    {ERROR_BAD_NETPATH, "No such file or directory"},
    {ERROR_BAD_NET_NAME, "No such file or directory"},
    {ERROR_INVALID_DRIVE, "No such device"},
    {ERROR_DEV_NOT_EXIST, "No such device"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_NOT_READY, "No medium found"},
    {ERROR_CRC, "Input/output error"},
    {ERROR_WRITE_FAULT, "Input/output error"},
    {ERROR_READ_FAULT, "Input/output error"},
    {ERROR_GEN_FAILURE, "Input/output error"},
    {ERROR_SHARING_VIOLATION, "Device or resource busy"},
    {ERROR_LOCK_VIOLATION, "Resource temporarily unavailable"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_DISK_FULL, "No space left on device"},
    {kDiskQuotaExceeded, "Disk quota exceeded"},
    {ERROR_FILE_TOO_LARGE, "File too large"},
    {ERROR_NOT_SUPPORTED, "Operation not supported"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_INVALID_NAME, "Invalid argument"},
    {ERROR_NEGATIVE_SEEK, "Invalid argument"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_DIRECTORY, "Not a directory"},
    {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of symbolic links"},
};

bool namesUtf8(std::string_view locale) {
  return locale.find("UTF-8") != std::string_view::npos ||
         locale.find("utf-8") != std::string_view::npos ||
         locale.find("utf8") != std::string_view::npos ||
         locale.find("UTF8") != std::string_view::npos;
}

}  // namespace

std::string hostWords(int hostError) {
  for (const CodeWords& entry : kCodeWords) {
    if (entry.code == static_cast<DWORD>(hostError)) return entry.words;
  }
  return "Windows error " + std::to_string(hostError);
}

std::string nameTooLongWords() { return hostWords(ERROR_FILENAME_EXCED_RANGE); }

bool environmentUsesUtf8() {
  // The first of the three that is set decides, as the C library's locale does.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return namesUtf8(value);
  }
  return true;
}

}  // namespace run
