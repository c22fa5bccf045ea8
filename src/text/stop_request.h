// A stop asked for by a signal. The signal handler only records it and wakes any wait; the run
// notices at its next check and ends through the common ending.
#pragma once

namespace text {

// Makes the wake descriptor; call once before any handler can run.
void prepareStopRequests();
// Records a stop for `signal` (the first one wins) and wakes any wait. Safe in a signal handler.
void requestStop(int signal);
// The signal that asked the run to stop, or 0.
int stopSignal();
// A descriptor that becomes readable once a stop has been requested (for poll), or -1.
int stopWakeDescriptor();
// Raises a RunError with number 0 and the signal when a stop has been requested.
void raiseIfStopRequested();

}  // namespace text
