#include "text/stop_request.h"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "text/run_error.h"

namespace text {
namespace {

// The only process-wide state: what a signal handler (or, on Windows, the console's control
// handler on a thread of its own) must reach, and the redraw a change of the window leads to.
// Lock-free, so safe in a handler.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> windowChanged{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::function<void()> windowRedraw;
std::thread::id redrawThread;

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
