// The POSIX side of reading a file (files/host_file.h).
#include "files/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// A log over 2 GiB, and ranges in it, on 32-bit processors too.
static_assert(sizeof(off_t) == 8, "file offsets need 64 bits (_FILE_OFFSET_BITS=64)");

namespace files::platform {

Answer readBytes(int fd, char* bytes, size_t count, int64_t offset) {
  const ssize_t got =
      offset < 0 ? read(fd, bytes, count) : pread(fd, bytes, count, static_cast<off_t>(offset));
  if (got < 0) return {.value = -1, .hostError = errno};
  return {.value = got, .hostError = 0};
}

bool interrupted(const Answer& answer) { return answer.value < 0 && answer.hostError == EINTR; }

Answer fileSize(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {.value = -1, .hostError = errno};
  return {.value = static_cast<int64_t>(info.st_size), .hostError = 0};
}

Answer duplicate(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return {.value = -1, .hostError = errno};
  return {.value = copy, .hostError = 0};
}

}  // namespace files::platform
