#include "text/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "run/run_error.h"
#include "run/signals.h"

namespace text {
namespace {

constexpr int64_t kHundredthsPerDay = int64_t{24} * 60 * 60 * 100;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

void advanceOneDay(ClockReading* reading) {
  reading->day += 1;
  if (reading->day <= daysInMonth(reading->year, reading->month)) return;
  reading->day = 1;
  reading->month += 1;
  if (reading->month <= 12) return;
  reading->month = 1;
  reading->year += 1;
}

int64_t hundredthsOfDay(const ClockReading& reading) {
  return ((int64_t{reading.hour} * 60 + reading.minute) * 60 + reading.second) * 100 +
         reading.hundredths;
}

Text twoFieldStamp(const char* format, int first, int second, int third) {
  char buffer[48];
  const int length = std::snprintf(buffer, sizeof buffer, format, first, second, third);
  if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) run::raiseError(5);
  try {
    return Text(buffer, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    run::raiseError(14);
  }
}

int64_t monotonicMilliseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) run::raiseError(5);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ClockReading SystemClock::now() const {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) run::raiseError(5);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) run::raiseError(5);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // A leap second reads as the last second of its minute.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return reading;
}

bool SystemClock::waitMilliseconds(int milliseconds) const {
  const int64_t deadline = monotonicMilliseconds() + (milliseconds > 0 ? milliseconds : 0);
  const int wakeDescriptor = run::stopWakeDescriptor();
  for (;;) {
    if (run::stopSignal() != 0) return false;
    const int64_t remaining = deadline - monotonicMilliseconds();
    if (remaining <= 0) return true;
    pollfd wake{};
    wake.fd = wakeDescriptor;
    wake.events = POLLIN;
    const int ready = poll(wakeDescriptor >= 0 ? &wake : nullptr, wakeDescriptor >= 0 ? 1 : 0,
                           static_cast<int>(remaining));
    if (ready < 0 && errno != EINTR) run::raiseError(5);
    if (ready > 0) return run::stopSignal() == 0;
  }
}

bool FakeClock::waitMilliseconds(int milliseconds) const {
  if (milliseconds <= 0) return true;
  // Rounded up to whole hundredths, so that even a short wait moves the clock on.
  int64_t total = hundredthsOfDay(reading_) + (int64_t{milliseconds} + 9) / 10;
  while (total >= kHundredthsPerDay) {
    total -= kHundredthsPerDay;
    advanceOneDay(&reading_);
  }
  reading_.hundredths = static_cast<int>(total % 100);
  reading_.second = static_cast<int>(total / 100 % 60);
  reading_.minute = static_cast<int>(total / 6000 % 60);
  reading_.hour = static_cast<int>(total / 360000);
  return true;
}

Text dateStamp(const Clock& clock) {
  const ClockReading reading = clock.now();
  return twoFieldStamp("%02d-%02d-%04d", reading.month, reading.day, reading.year);
}

Text timeStamp(const Clock& clock) {
  const ClockReading reading = clock.now();
  int64_t seconds = (int64_t{reading.hour} * 60 + reading.minute) * 60 + reading.second;
  if (reading.hundredths >= 50) seconds += 1;
  return twoFieldStamp("%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                       static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

float secondsSinceMidnight(const Clock& clock) {
  const Real quotient = static_cast<Real>(hundredthsOfDay(clock.now())) / 100.0L;
  return static_cast<float>(quotient);
}

}  // namespace text
