#include "run/signals.h"

#include <csignal>
#include <initializer_list>

#include "text/stop_request.h"

namespace run {
namespace {

void onStopSignal(int signal) { text::requestStop(signal); }
void onWindowChange(int /*signal*/) { text::noteWindowChange(); }

}  // namespace

void installShowHandlers() {
  text::prepareStopRequests();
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
}

void installStopHandlers() {
  installShowHandlers();
  // A change of the window's size is drawn at once, also in the middle of reading the log; the
  // reads and writes it interrupts go on.
  struct sigaction windowChange {};
  windowChange.sa_handler = onWindowChange;
  sigemptyset(&windowChange.sa_mask);
  windowChange.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &windowChange, nullptr);
  // Standard error may be a pipe whose reader has gone: the trap's lines are then lost, but the
  // run still ends with its own status instead of dying of SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

void prepareStandardStreams() {}

}  // namespace run
