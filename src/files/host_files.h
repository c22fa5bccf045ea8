// The host's own file calls that the Windows side of the file layer stands on: a configured
// path turned into the host's name, the names the host keeps for its devices, files opened for
// reading and read at an offset, new files made, written and flushed, put in place whole, locked,
// and known by their identity. Each call gives back the host's error code (0 for none); the
// caller raises it with the path it was asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace files {

// A handle with one owner, closed when the owner goes.
class HostHandle {
 public:
  HostHandle() = default;
  explicit HostHandle(void* handle) : handle_(handle) {}
  ~HostHandle() { reset(); }
  HostHandle(HostHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  HostHandle& operator=(HostHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  HostHandle(const HostHandle&) = delete;
  HostHandle& operator=(const HostHandle&) = delete;

  void* get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }
  void reset(void* handle = nullptr);

 private:
  void* handle_ = nullptr;
};

// Which file a handle stands for, whatever path led to it: its volume and its index there.
struct HostIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const HostIdentity&) const = default;
};

// The configured path, code page 437 bytes, in the host's characters: each byte by the code
// page's table, so that a name means the same file whatever the console's code page is.
std::wstring hostName(std::string_view path);

// Whether the last component of the path is one of the names the host keeps for its devices
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), in any letter case, with or
// without an extension, with blanks or dots after it: such a name opens the device wherever the
// folder is.
bool namesHostDevice(std::string_view path);

// A file open for reading: its handle, size and identity.
struct HostReadFile {
  HostHandle handle;
  int64_t size = 0;
  HostIdentity identity;
};

// Opens an existing regular file for reading, sharing it with every other reader and writer.
// A device, a pipe or a folder is refused: ERROR_BAD_FILE_TYPE (222) for the first two,
// ERROR_DIRECTORY for a folder.
unsigned long openHostFileForReading(std::string_view path, HostReadFile* file);
// Reads up to `count` bytes from `offset`, by the offset alone (several threads may read one
// handle side by side); `*got` is 0 at the end of the file.
unsigned long readHostFileAt(const HostHandle& handle, int64_t offset, char* bytes, size_t count,
                             size_t* got);
unsigned long hostIdentityOf(const HostHandle& handle, HostIdentity* identity);

// Makes a new file, failing with ERROR_FILE_EXISTS where there is one; nobody else may open it
// for writing or delete it while it is being written.
unsigned long createNewHostFile(std::string_view path, HostHandle* handle);
unsigned long writeHostFile(const HostHandle& handle, std::string_view bytes);
// Writes what the host still holds of the file to the disk.
unsigned long flushHostFile(const HostHandle& handle);
// Puts the closed new file `from` in the place of `to`, whole: over an existing file with
// ReplaceFile (which keeps the old file's security and attributes), else by a move; both write
// through. A file at `to` that another process holds open without letting it be deleted is
// waited for briefly (`patienceMilliseconds`), then its sharing violation is given back, both
// files as they were.
unsigned long putHostFileInPlace(std::string_view from, std::string_view to,
                                 int patienceMilliseconds = 1000);
unsigned long removeHostFile(std::string_view path);

// Takes an exclusive lock on the whole of the file open on `handle`, at once or not at all:
// ERROR_LOCK_VIOLATION when another handle holds one. It lasts until the handle is closed.
unsigned long lockHostFile(const HostHandle& handle);

// Whether a component of the path, the last one as well, is a reparse point (a symbolic link,
// a junction); a component that does not exist ends the look.
bool crossesReparsePoint(std::string_view path);

}  // namespace files
