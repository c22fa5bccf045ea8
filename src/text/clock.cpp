#include "text/clock.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "text/run_error.h"

namespace text {
namespace {

int64_t hundredthsOfDay(const ClockReading& reading) {
  return ((int64_t{reading.hour} * 60 + reading.minute) * 60 + reading.second) * 100 +
         reading.hundredths;
}

Text twoFieldStamp(const char* format, int first, int second, int third) {
  char buffer[48];
  const int length = std::snprintf(buffer, sizeof buffer, format, first, second, third);
  // snprintf returns the length the full text needs, so 48 or more means the buffer holds a cut
  // copy and the length must not be used to read it.
  if (length < 0 || static_cast<size_t>(length) >= sizeof buffer)
    text::raiseError(text::kIllegalFunctionCall);
  try {
    return Text(buffer, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    text::raiseError(text::kOutOfStringSpace);
  }
}

}  // namespace

ClockReading readingOf(const std::tm& local, int hundredths) {
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.hundredths = hundredths;
  return reading;
}

Text dateStamp(const Clock& clock) {
  const ClockReading reading = clock.now();
  return twoFieldStamp("%02d-%02d-%04d", reading.month, reading.day, reading.year);
}

Text timeStamp(const Clock& clock) {
  const ClockReading reading = clock.now();
  int64_t seconds = (int64_t{reading.hour} * 60 + reading.minute) * 60 + reading.second;
  // Added to the total, not to the second, so the carry reaches minute and hour: 09:59:59.50 is
  // 35999 + 1 = 36000, or 10:00:00.
  if (reading.hundredths >= 50) seconds += 1;
  return twoFieldStamp("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                       static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

float secondsSinceMidnight(const Clock& clock) {
  const Real quotient = static_cast<Real>(hundredthsOfDay(clock.now())) / Real{100};
  return static_cast<float>(quotient);
}

}  // namespace text
