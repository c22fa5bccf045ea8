// The stop handlers: a stop signal requests a stop, unless the caller left it ignored.
#include "run/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "text/stop_request.h"

namespace run {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool isIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// Each case runs in a child process of its own: handlers and the stop request are process-wide.
TEST(StopHandlersDeathTest, SignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal : kStopSignals) {
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_IGN);
          installStopHandlers();
          std::raise(signal);
          std::_Exit(isIgnored(signal) && text::stopSignal() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

TEST(StopHandlersDeathTest, SignalWithItsDefaultActionRequestsAStop) {
  for (const int signal : kStopSignals) {
    EXPECT_EXIT(
        {
          std::signal(signal, SIG_DFL);
          installStopHandlers();
          std::raise(signal);
          std::_Exit(text::stopSignal() == signal ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

}  // namespace
}  // namespace run
