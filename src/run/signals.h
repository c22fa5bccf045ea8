// Stop requests from SIGINT, SIGTERM, SIGHUP and SIGQUIT. The handler only records the signal
// and wakes any wait; the run notices at its next check and ends through the common ending.
#pragma once

namespace run {

// Installs the handlers (without SA_RESTART) and ignores SIGXFSZ, so that a file-size limit
// shows as a failed write. A stop signal that is ignored when the program starts stays ignored.
void installStopHandlers();
// The signal that asked the run to stop, or 0.
int stopSignal();
// A descriptor that becomes readable once a stop has been requested (for poll).
int stopWakeDescriptor();
// Raises RunError{0, signal} when a stop has been requested.
void raiseIfStopRequested();

}  // namespace run
