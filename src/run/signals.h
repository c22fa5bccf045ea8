// The handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT: each records a stop request, which the
// run notices at its next check and ends through the common ending.
#pragma once

namespace run {

// Installs the handlers (without SA_RESTART) and ignores SIGXFSZ, so that a file-size limit
// shows as a failed write. A stop signal that is ignored when the program starts stays ignored.
void installStopHandlers();

}  // namespace run
