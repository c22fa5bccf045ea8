#include "text/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// The wake of a POSIX host: a pipe whose write end a signal handler writes a byte to.

namespace text {
namespace {

int wakePipe[2] = {-1, -1};

}  // namespace

void prepareStopRequests() {
#ifdef __linux__
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
#else
  // Hosts without pipe2: the same flags set one by one (no other thread runs yet).
  if (wakePipe[0] < 0 && pipe(wakePipe) == 0) {
    for (const int fd : wakePipe) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  } else if (wakePipe[0] < 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
#endif
}

void wakeStopWaiters() {
  const int savedErrno = errno;
  if (wakePipe[1] >= 0) {
    const ssize_t ignored = write(wakePipe[1], "", 1);
    (void)ignored;
  }
  errno = savedErrno;
}

int stopWakeDescriptor() { return wakePipe[0]; }

}  // namespace text
