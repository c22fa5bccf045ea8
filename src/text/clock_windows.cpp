#include "text/clock.h"

#include <windows.h>

#include <cstdint>
#include <ctime>

#include "text/run_error.h"
#include "text/stop_request.h"

// The system clock on Windows: the system time in 100-nanosecond units since 1601, made local by
// localtime_s (the TZ variable, else the system's time zone); the wait a wait on the stop
// request's event.

namespace text {
namespace {

// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;

}  // namespace

ClockReading SystemClock::now() const {
  FILETIME system{};
  GetSystemTimeAsFileTime(&system);
  const int64_t units =
      (int64_t{system.dwHighDateTime} << 32 | system.dwLowDateTime) - kUnixEpochInFileTime;
  const __time64_t seconds = units / 10000000;
  tm local{};
  if (_localtime64_s(&local, &seconds) != 0) text::raiseError(text::kIllegalFunctionCall);
  return readingOf(local, static_cast<int>(units % 10000000 / 100000));
}

bool SystemClock::waitMilliseconds(int milliseconds) const {
  const uint64_t deadline =
      GetTickCount64() + static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0);
  for (;;) {
    if (text::stopSignal() != 0) return false;
    const uint64_t now = GetTickCount64();
    if (now >= deadline) return true;
    const DWORD result =
        WaitForSingleObject(text::stopWakeEvent(), static_cast<DWORD>(deadline - now));
    if (result == WAIT_FAILED) text::raiseError(text::kIllegalFunctionCall);
    if (result == WAIT_OBJECT_0) return text::stopSignal() == 0;
  }
}

}  // namespace text
