#include "run/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "run/run_error.h"

namespace run {
namespace {

// The only process-wide state: what a signal handler must reach.
volatile sig_atomic_t pendingSignal = 0;
int wakePipe[2] = {-1, -1};

void onStopSignal(int signal) {
  const int savedErrno = errno;
  if (pendingSignal == 0) pendingSignal = signal;
  if (wakePipe[1] >= 0) {
    const ssize_t ignored = write(wakePipe[1], "", 1);
    (void)ignored;
  }
  errno = savedErrno;
}

}  // namespace

void installStopHandlers() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal the caller ignores (nohup, a background job of a script) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  // Standard error may be a pipe whose reader has gone: the trap's lines are then lost, but the
  // run still ends with its own status instead of dying of SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() { return pendingSignal; }

int stopWakeDescriptor() { return wakePipe[0]; }

void raiseIfStopRequested() {
  const int signal = pendingSignal;
  if (signal != 0) throw RunError{0, signal};
}

}  // namespace run
