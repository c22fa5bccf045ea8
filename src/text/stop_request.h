// A stop asked for by a signal. The signal handler only records it and wakes any wait; the run
// notices at its next check and ends through the common ending. And the other thing a signal
// handler records: a change of the terminal window's size, which the reading of a file looks
// for at every block so that the screen is drawn again at once.
#pragma once

#include <functional>

namespace text {

// Makes the wake (a descriptor, or on Windows an event); call once before any handler can run.
void prepareStopRequests();
// Records a stop for `signal` (the first one wins) and wakes any wait. Safe in a signal handler.
void requestStop(int signal);
// The signal that asked the run to stop, or 0.
int stopSignal();
// The host's side of the wake, each defined by its own platform side:
// - wakeStopWaiters: makes the wake ready; safe in a signal handler. requestStop calls it.
// - stopWakeDescriptor (POSIX): a descriptor that becomes readable once a stop has been requested
//   (for poll), or -1.
// - stopWakeEvent (Windows): the HANDLE of an event set once a stop has been requested (for
//   WaitForSingleObject); made at the first call.
void wakeStopWaiters();
int stopWakeDescriptor();
void* stopWakeEvent();
// Raises a RunError with number 0 and the signal when a stop has been requested.
void raiseIfStopRequested();

// Records a change of the window's size (SIGWINCH). Safe in a signal handler.
void noteWindowChange();
// While it lives, a change of the window's size noted since the last redraw runs `redraw` on the
// thread that made it, at that thread's next redrawIfWindowChanged: every block of a file it
// reads, and every wait of it for the workers that read a log. One lives at a time.
class WindowRedraw {
 public:
  explicit WindowRedraw(std::function<void()> redraw);
  ~WindowRedraw();
  WindowRedraw(const WindowRedraw&) = delete;
  WindowRedraw& operator=(const WindowRedraw&) = delete;
};
// Runs the living WindowRedraw's redraw once, when a window change was noted and the calling
// thread is the one that made it; anywhere else it does nothing.
void redrawIfWindowChanged();

}  // namespace text
