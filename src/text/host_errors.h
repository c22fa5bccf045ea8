// The failures of the host's file calls mapped onto the system's error numbers: errno values on
// POSIX (host_errors_posix.cpp), the system's error codes (GetLastError) on Windows
// (host_errors_windows.cpp). Plain tables, and the raise they serve: nothing here touches the
// file system.
#pragma once

#include <string_view>

namespace text {

enum class FileMode { reading, writing };

// The number for a failed open. `parentFound` says whether the file's folder exists; it only
// matters for a file to be read that is missing (53, or 76 when its folder is missing too).
int errorForOpen(int hostError, FileMode mode, bool parentFound);
// The number for a failed write, cut or close of a file being written.
int errorForWrite(int hostError);
// Raises the failure of a write, cut, sync, rename or close of the file at `path`, which the
// host refused with `hostError`.
[[noreturn]] void raiseWriteFailure(int hostError, std::string_view path);
// The number for a failed read.
int errorForRead(int hostError);

}  // namespace text
