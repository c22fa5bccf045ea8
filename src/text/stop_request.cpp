#include "text/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "text/run_error.h"

namespace text {
namespace {

// The only process-wide state: what a signal handler must reach.
volatile sig_atomic_t pendingSignal = 0;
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

void requestStop(int signal) {
  const int savedErrno = errno;
  if (pendingSignal == 0) pendingSignal = signal;
  if (wakePipe[1] >= 0) {
    const ssize_t ignored = write(wakePipe[1], "", 1);
    (void)ignored;
  }
  errno = savedErrno;
}

int stopSignal() { return pendingSignal; }

int stopWakeDescriptor() { return wakePipe[0]; }

void raiseIfStopRequested() {
  const int signal = pendingSignal;
  if (signal == 0) return;
  raiseError(0, {.signal = signal});
}

}  // namespace text
