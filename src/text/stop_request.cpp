#include "text/stop_request.h"

#include <atomic>

#include "text/run_error.h"

namespace text {
namespace {

// The only process-wide state: what a signal handler (or, on Windows, the console's control
// handler on a thread of its own) must reach. Lock-free, so safe in a handler.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void requestStop(int signal) {
  int none = 0;
  (void)pendingSignal.compare_exchange_strong(none, signal);
  wakeStopWaiters();
}

int stopSignal() { return pendingSignal.load(); }

void raiseIfStopRequested() {
  const int signal = pendingSignal.load();
  if (signal == 0) return;
  raiseError(0, {.signal = signal});
}

}  // namespace text
