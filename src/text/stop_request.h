// A stop asked for by a signal. The signal handler only records it and wakes any wait; the run
// notices at its next check and ends through the common ending.
#pragma once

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

}  // namespace text
