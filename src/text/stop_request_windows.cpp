#include "text/stop_request.h"

#include <windows.h>

// The wake on Windows: a manual-reset event, set once a stop is requested and never reset.

namespace text {

void prepareStopRequests() { (void)stopWakeEvent(); }

void wakeStopWaiters() { (void)SetEvent(stopWakeEvent()); }

void* stopWakeEvent() {
  // Made at the first use, by whichever thread comes first.
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace text
