#include "text/clock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "text/stop_request.h"

namespace text {
namespace {

int64_t secondsOfDay(int hour, int minute, int second) {
  return (int64_t{hour} * 60 + minute) * 60 + second;
}

// The reading's local time is the one the system keeps: the same date and, within a second or two
// of each other, the same time of day as GetLocalTime gives in the system's time zone.
TEST(SystemClockOnWindows, ReadsTheSystemsLocalTime) {
  (void)_putenv("TZ=");
  _tzset();
  const SystemClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME system{};
    GetLocalTime(&system);
    const ClockReading reading = clock.now();
    // Read across midnight: once more.
    if (reading.day != system.wDay) continue;
    EXPECT_EQ(system.wYear, reading.year);
    EXPECT_EQ(system.wMonth, reading.month);
    const int64_t apart = secondsOfDay(reading.hour, reading.minute, reading.second) -
                          secondsOfDay(system.wHour, system.wMinute, system.wSecond);
    EXPECT_LE(std::llabs(apart), 2);
    EXPECT_TRUE(reading.hundredths >= 0 && reading.hundredths <= 99);
    return;
  }
  ADD_FAILURE() << "the day kept changing between the two readings";
}

TEST(SystemClockOnWindows, WaitsAboutTheTimeAsked) {
  const SystemClock clock;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(clock.waitMilliseconds(100));
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// In a process of its own (the death test's), so that the stop request does not outlive the test:
// a stop requested from another thread, as the console's control handler requests it, ends a long
// wait at once, and every later wait too.
TEST(SystemClockOnWindows, AStopFromAnotherThreadEndsAWaitEarly) {
  EXPECT_EXIT(
      {
        prepareStopRequests();
        std::thread stopper([] {
          Sleep(20);
          requestStop(2);
        });
        const SystemClock clock;
        const bool completed = clock.waitMilliseconds(60 * 1000);
        const bool again = clock.waitMilliseconds(60 * 1000);
        stopper.join();
        std::exit(!completed && !again && stopSignal() == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace text
