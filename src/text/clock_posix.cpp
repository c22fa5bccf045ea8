#include "text/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "text/run_error.h"
#include "text/stop_request.h"

// The system clock on a POSIX host: clock_gettime and localtime_r; the wait a poll on the stop
// request's wake descriptor.

// Dates past 2038 on 32-bit processors too.
static_assert(sizeof(time_t) == 8, "times need 64 bits (_TIME_BITS=64)");

namespace text {
namespace {

int64_t monotonicMilliseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) text::raiseError(text::kIllegalFunctionCall);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ClockReading SystemClock::now() const {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) text::raiseError(text::kIllegalFunctionCall);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) text::raiseError(text::kIllegalFunctionCall);
  return readingOf(local, static_cast<int>(now.tv_nsec / 10000000));
}

bool SystemClock::waitMilliseconds(int milliseconds) const {
  const int64_t deadline = monotonicMilliseconds() + (milliseconds > 0 ? milliseconds : 0);
  const int wakeDescriptor = text::stopWakeDescriptor();
  for (;;) {
    if (text::stopSignal() != 0) return false;
    const int64_t remaining = deadline - monotonicMilliseconds();
    if (remaining <= 0) return true;
    pollfd wake{};
    wake.fd = wakeDescriptor;
    wake.events = POLLIN;
    const int ready = poll(wakeDescriptor >= 0 ? &wake : nullptr, wakeDescriptor >= 0 ? 1 : 0,
                           static_cast<int>(remaining));
    if (ready < 0 && errno != EINTR) text::raiseError(text::kIllegalFunctionCall);
    if (ready > 0) return text::stopSignal() == 0;
  }
}

}  // namespace text
