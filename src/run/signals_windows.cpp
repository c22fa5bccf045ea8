#include "run/signals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "text/stop_request.h"

// The stops on Windows come through the console's control handler, which the system calls on a
// thread of its own: Ctrl-C stops as SIGINT (2), Ctrl-Break as SIGBREAK (21), the console's
// closing, a log-off and a shut-down as SIGHUP (1) would on Linux, so that the run ends with 128
// plus that number (130, 149, 129). There is no SIGPIPE or SIGXFSZ to ignore: a write to a pipe
// whose reader has gone and a write past a limit fail as writes.

namespace run {
namespace {

constexpr int kInterrupt = 2;
constexpr int kHangUp = 1;
constexpr int kBreak = 21;

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      text::requestStop(kInterrupt);
      return TRUE;
    case CTRL_BREAK_EVENT:
      text::requestStop(kBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      text::requestStop(kHangUp);
      // The system ends the process once this returns: the run is given the few seconds it
      // allows to end through the common ending (the old bulletins whole, the console given
      // back), which ends the process itself.
      Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void installShowHandlers() {
  text::prepareStopRequests();
  (void)SetConsoleCtrlHandler(onControl, TRUE);
}

void installStopHandlers() { installShowHandlers(); }

void prepareStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) (void)_setmode(_fileno(stream), _O_BINARY);
}

}  // namespace run
