// The clock seam: the local date and time of day to the hundredth, and the stamps read from it.
#pragma once

#include <ctime>

#include "text/numbers.h"
#include "text/text_ops.h"

namespace text {

struct ClockReading {
  int year = 1970;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;     // 0 to 23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// What the program may ask of a clock: the current reading, and a short wait between readings.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() const = 0;
  // Waits about `milliseconds`; returns early (false) when the run has been asked to stop.
  virtual bool waitMilliseconds(int milliseconds) const = 0;
};

// The operating system's local time.
class SystemClock final : public Clock {
 public:
  ClockReading now() const override;
  bool waitMilliseconds(int milliseconds) const override;
};

// The reading of a local time broken down by the host, with its hundredths; a leap second reads as
// the last second of its minute. Both hosts' clocks build their readings with it.
ClockReading readingOf(const std::tm& local, int hundredths);

// "MM-DD-YYYY".
Text dateStamp(const Clock& clock);
// "HH:MM:SS", the second rounded by the hundredths; the hour does not wrap ("24:00:00").
Text timeStamp(const Clock& clock);
// The time of day in seconds, rounded to a single-precision float.
float secondsSinceMidnight(const Clock& clock);

}  // namespace text
