// The host's side of reading a file: the few calls ReadFile (files/read_file.h) makes of the
// operating system, each one answer or the host's error, never a raise. host_file_posix.cpp is the
// side for POSIX hosts; a host of another kind is a sibling file of the same functions
// (host_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace files::platform {

// What a call gave: a count (bytes, a size, a descriptor), or -1 with the host's error.
struct Answer {
  int64_t value = -1;
  int hostError = 0;
};

// The host's error of a call that a signal interrupted.
bool interrupted(const Answer& answer);

// Up to `count` bytes into `bytes` from the file's own position (offset below 0), which moves on,
// or from `offset`, which leaves it; 0 at the end of the file. A call a signal interrupted gives
// the host's error for that (EINTR), for the caller to look for a stop and call again.
Answer readBytes(int fd, char* bytes, size_t count, int64_t offset);
// The size of the file.
Answer fileSize(int fd);
// A second descriptor of the same open file, closed on exec.
Answer duplicate(int fd);

}  // namespace files::platform
