#include "files/host_files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "text/code_page.h"

namespace files {
namespace {

// ERROR_UNABLE_TO_REMOVE_REPLACED and ERROR_UNABLE_TO_MOVE_REPLACEMENT: ReplaceFile's ways of
// saying the old file is held, the new one left where it was.
constexpr DWORD kUnableToRemoveReplaced = 1175;
constexpr DWORD kUnableToMoveReplacement = 1176;
constexpr int kRetryMilliseconds = 50;

bool isHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION || error == kUnableToRemoveReplaced ||
         error == kUnableToMoveReplacement;
}

DWORD lastError() { return GetLastError(); }

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

void HostHandle::reset(void* handle) {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = handle;
}

std::wstring hostName(std::string_view path) {
  std::wstring name;
  name.reserve(path.size());
  for (const char byte : path) {
    name.push_back(static_cast<wchar_t>(text::unicodeOf(static_cast<uint8_t>(byte))));
  }
  return name;
}

bool namesHostDevice(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string upper = upperAscii(name);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kDevices), std::end(kDevices), upper) != std::end(kDevices)) {
    return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

unsigned long openHostFileForReading(std::string_view path, HostReadFile* file) {
  const HANDLE handle = CreateFileW(
      hostName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  HostHandle owned(handle);
  if (GetFileType(handle) != FILE_TYPE_DISK) return ERROR_BAD_FILE_TYPE;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) return lastError();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_DIRECTORY;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) == 0) return lastError();
  file->handle = std::move(owned);
  file->size = size.QuadPart;
  file->identity = {information.dwVolumeSerialNumber,
                    uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
  return 0;
}

unsigned long readHostFileAt(const HostHandle& handle, int64_t offset, char* bytes, size_t count,
                             size_t* got) {
  *got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
  if (ReadFile(handle.get(), bytes, wanted, &read, &at) == 0) {
    const DWORD error = lastError();
    return error == ERROR_HANDLE_EOF ? 0 : error;
  }
  *got = read;
  return 0;
}

unsigned long hostIdentityOf(const HostHandle& handle, HostIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle.get(), &information) == 0) return lastError();
  *identity = {information.dwVolumeSerialNumber,
               uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
  return 0;
}

unsigned long createNewHostFile(std::string_view path, HostHandle* handle) {
  const HANDLE made = CreateFileW(hostName(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) return lastError();
  handle->reset(made);
  return 0;
}

unsigned long writeHostFile(const HostHandle& handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (WriteFile(handle.get(), bytes.data(), piece, &written, nullptr) == 0) return lastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

unsigned long flushHostFile(const HostHandle& handle) {
  return FlushFileBuffers(handle.get()) != 0 ? 0 : lastError();
}

unsigned long putHostFileInPlace(std::string_view from, std::string_view to,
                                 int patienceMilliseconds) {
  const std::wstring source = hostName(from);
  const std::wstring target = hostName(to);
  for (int waited = 0;; waited += kRetryMilliseconds) {
    DWORD error = 0;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                       nullptr) == 0) {
        error = lastError();
      }
    } else if (MoveFileExW(source.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      error = lastError();
    }
    if (error == 0) return 0;
    if (!isHeld(error) || waited >= patienceMilliseconds) {
      return error == kUnableToRemoveReplaced || error == kUnableToMoveReplacement
                 ? ERROR_SHARING_VIOLATION
                 : error;
    }
    Sleep(kRetryMilliseconds);
  }
}

unsigned long removeHostFile(std::string_view path) {
  return DeleteFileW(hostName(path).c_str()) != 0 ? 0 : lastError();
}

unsigned long lockHostFile(const HostHandle& handle) {
  OVERLAPPED whole{};
  if (LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                 MAXDWORD, &whole) == 0) {
    return lastError();
  }
  return 0;
}

bool crossesReparsePoint(std::string_view path) {
  size_t end = 0;
  while (end < path.size()) {
    end = path.find_first_of("/\\", end + 1);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(0, end);
    // A drive ("C:") or the root is no component of its own.
    if (part.empty() || part.back() == ':') continue;
    const DWORD attributes = GetFileAttributesW(hostName(part).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  }
  return false;
}

}  // namespace files
