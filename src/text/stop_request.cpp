#include "text/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>

#include "text/run_error.h"

namespace text {
namespace {

// The only process-wide state: what a signal handler must reach, and the redraw it leads to.
volatile sig_atomic_t pendingSignal = 0;
int wakePipe[2] = {-1, -1};
std::atomic<bool> windowChanged{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
std::function<void()> windowRedraw;
std::thread::id redrawThread;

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

void noteWindowChange() { windowChanged.store(true, std::memory_order_relaxed); }

WindowRedraw::WindowRedraw(std::function<void()> redraw) {
  windowRedraw = std::move(redraw);
  redrawThread = std::this_thread::get_id();
}

WindowRedraw::~WindowRedraw() {
  windowRedraw = nullptr;
  redrawThread = {};
}

void redrawIfWindowChanged() {
  // The flag first: a worker's look costs one load, and leaves the change to the redraw's thread.
  if (!windowChanged.load(std::memory_order_relaxed)) return;
  if (!windowRedraw || std::this_thread::get_id() != redrawThread) return;
  windowChanged.store(false, std::memory_order_relaxed);
  windowRedraw();
}

}  // namespace text
