// A clock a test sets: it reads what the test says, and each wait moves it forward by the time
// waited, across midnight and month ends as a calendar does.
#pragma once

#include <cstdint>

#include "text/clock.h"

namespace support {

using text::ClockReading;

class FakeClock final : public text::Clock {
 public:
  explicit FakeClock(ClockReading start) : reading_(start) {}
  ClockReading now() const override { return reading_; }
  bool waitMilliseconds(int milliseconds) const override {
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
  void set(ClockReading reading) { reading_ = reading; }

 private:
  static constexpr int64_t kHundredthsPerDay = int64_t{24} * 60 * 60 * 100;

  static bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

  static int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year)) return 29;
    return kDays[(month - 1) % 12];
  }

  static void advanceOneDay(ClockReading* reading) {
    reading->day += 1;
    if (reading->day <= daysInMonth(reading->year, reading->month)) return;
    reading->day = 1;
    reading->month += 1;
    if (reading->month <= 12) return;
    reading->month = 1;
    reading->year += 1;
  }

  static int64_t hundredthsOfDay(const ClockReading& reading) {
    return ((int64_t{reading.hour} * 60 + reading.minute) * 60 + reading.second) * 100 +
           reading.hundredths;
  }

  mutable ClockReading reading_;
};

}  // namespace support
