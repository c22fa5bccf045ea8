#include "text/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <tuple>

#include "support/fake_clock.h"
#include "support/in_child.h"
#include "support/test_support.h"
#include "text/stop_request.h"

namespace text {
namespace {

using support::FakeClock;

ClockReading at(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  return ClockReading{year, month, day, hour, minute, second, hundredths};
}

// Tuples compare from the first element on, so with the year first and the hundredths last, "less
// than" means "earlier". ClockReading itself defines no comparison.
auto fields(const ClockReading& r) {
  return std::make_tuple(r.year, r.month, r.day, r.hour, r.minute, r.second, r.hundredths);
}

TEST(DateStamp, MonthDayAndFourDigitYear) {
  struct Case {
    ClockReading reading;
    std::string_view stamp;
  };
  const Case cases[] = {
      {at(1997, 12, 9, 10, 0, 0, 0), "12-09-1997"},     {at(2000, 1, 1, 0, 0, 0, 0), "01-01-2000"},
      {at(2099, 10, 31, 23, 59, 59, 99), "10-31-2099"}, {at(1899, 3, 4, 0, 0, 0, 0), "03-04-1899"},
      {at(2100, 2, 28, 0, 0, 0, 0), "02-28-2100"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stamp, dateStamp(FakeClock(c.reading))) << c.stamp;
}

TEST(TimeStamp, SecondRoundedByHundredthsWithoutHourWrap) {
  struct Case {
    ClockReading reading;
    std::string_view stamp;
  };
  // The 49 and 50 rows sit on either side of the rounding point. The others carry a rounded second
  // into the minute, the hour and past the end of the day, where the date plays no part.
  const Case cases[] = {
      {at(2024, 5, 6, 9, 5, 7, 49), "09:05:07"},    {at(2024, 5, 6, 9, 5, 7, 50), "09:05:08"},
      {at(2024, 5, 6, 9, 59, 59, 50), "10:00:00"},  {at(2024, 5, 6, 23, 59, 59, 50), "24:00:00"},
      {at(2024, 5, 6, 23, 59, 59, 49), "23:59:59"}, {at(2024, 5, 6, 0, 0, 0, 0), "00:00:00"},
      {at(2024, 5, 6, 12, 34, 59, 99), "12:35:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stamp, timeStamp(FakeClock(c.reading))) << c.stamp;
}

TEST(SecondsSinceMidnight, ExactHundredthsRoundedToSingle) {
  struct Case {
    ClockReading reading;
    float seconds;
  };
  // The expected values are exact singles. For 12:00:00.40, 0.4 * 256 = 102.4 goes to 102, and
  // 102/256 is .3984375; for 23:59:59.99, 0.99 * 128 = 126.72 goes to 127, and 127/128 is
  // .9921875.
  const Case cases[] = {
      {at(2024, 5, 6, 0, 0, 1, 50), 1.5f},
      {at(2024, 5, 6, 0, 0, 2, 50), 2.5f},
      {at(2024, 5, 6, 0, 0, 0, 0), 0.0f},
      // Below 65536 seconds a single holds steps of 1/256, above them steps of 1/128.
      {at(2024, 5, 6, 12, 0, 0, 40), 43200.3984375f},
      {at(2024, 5, 6, 23, 59, 59, 99), 86399.9921875f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.seconds, secondsSinceMidnight(FakeClock(c.reading))) << c.seconds;
  }
  // Both halves come out as 2, since a tie goes to the even integer. This holds only because 1.5
  // and 2.5 reach roundToInt32 exactly.
  EXPECT_EQ(2, roundToInt32(secondsSinceMidnight(FakeClock(at(2024, 5, 6, 0, 0, 1, 50)))));
  EXPECT_EQ(2, roundToInt32(secondsSinceMidnight(FakeClock(at(2024, 5, 6, 0, 0, 2, 50)))));
}

TEST(FakeClock, WaitsMoveTheReadingAcrossEveryBoundary) {
  struct Case {
    ClockReading start;
    int milliseconds;
    ClockReading end;
  };
  // A wait of 1 ms already moves the reading by a whole hundredth. The February rows cover the
  // century rule: 1900 has no 29th, 2000 has one. The last row waits 90000000 ms, which is 25
  // hours, and so crosses both a day and a month.
  const Case cases[] = {
      {at(2024, 5, 6, 9, 0, 0, 0), 0, at(2024, 5, 6, 9, 0, 0, 0)},
      {at(2024, 5, 6, 9, 0, 0, 0), 1, at(2024, 5, 6, 9, 0, 0, 1)},
      {at(2024, 5, 6, 9, 0, 0, 0), 250, at(2024, 5, 6, 9, 0, 0, 25)},
      {at(2024, 5, 6, 9, 0, 59, 95), 50, at(2024, 5, 6, 9, 1, 0, 0)},
      {at(2024, 5, 6, 9, 59, 59, 99), 10, at(2024, 5, 6, 10, 0, 0, 0)},
      {at(2024, 5, 6, 23, 59, 59, 95), 100, at(2024, 5, 7, 0, 0, 0, 5)},
      {at(2024, 4, 30, 23, 59, 59, 99), 10, at(2024, 5, 1, 0, 0, 0, 0)},
      {at(2023, 12, 31, 23, 59, 59, 99), 10, at(2024, 1, 1, 0, 0, 0, 0)},
      {at(2024, 2, 28, 23, 59, 59, 99), 10, at(2024, 2, 29, 0, 0, 0, 0)},
      {at(2023, 2, 28, 23, 59, 59, 99), 10, at(2023, 3, 1, 0, 0, 0, 0)},
      {at(1900, 2, 28, 23, 59, 59, 99), 10, at(1900, 3, 1, 0, 0, 0, 0)},
      {at(2000, 2, 28, 23, 59, 59, 99), 10, at(2000, 2, 29, 0, 0, 0, 0)},
      {at(2024, 1, 31, 12, 0, 0, 0), 90000000, at(2024, 2, 1, 13, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const FakeClock clock(c.start);
    EXPECT_TRUE(clock.waitMilliseconds(c.milliseconds));
    EXPECT_EQ(fields(c.end), fields(clock.now())) << "wait: " << c.milliseconds;
  }
}

TEST(SystemClock, ReadsAPlausibleLocalTimeAndMovesOnAcrossAWait) {
  const SystemClock clock;
  const ClockReading before = clock.now();
  EXPECT_GE(before.year, 2000);
  EXPECT_TRUE(before.month >= 1 && before.month <= 12);
  EXPECT_TRUE(before.day >= 1 && before.day <= 31);
  EXPECT_TRUE(before.hour >= 0 && before.hour <= 23);
  EXPECT_TRUE(before.minute >= 0 && before.minute <= 59);
  EXPECT_TRUE(before.second >= 0 && before.second <= 59);
  EXPECT_TRUE(before.hundredths >= 0 && before.hundredths <= 99);
  // 30 ms spans three hundredths, so the later reading differs even after truncation. The
  // comparison uses local time and needs it not to be set back in between.
  EXPECT_TRUE(clock.waitMilliseconds(30));
  EXPECT_LT(fields(before), fields(clock.now()));
}

// In a child, so that the stop request does not outlive the test.
TEST(SystemClock, AStopRequestEndsAWaitEarly) {
  // The child's result tells the failures apart: 3 when the signal or timer could not be set up, 1
  // when the waits or the recorded signal were wrong, 0 for success.
  const int code = support::inChild([] {
    prepareStopRequests();
    // What the program's handler does, for a SIGTERM that comes while the wait is under way.
    struct sigaction action {};
    // A lambda without captures converts to the plain function pointer that sa_handler takes.
    action.sa_handler = [](int signal) { requestStop(signal); };
    if (sigaction(SIGTERM, &action, nullptr) != 0) return 3;
    timer_t timer;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return 3;
    itimerspec soon{};
    // The interval stays zero, so the timer fires once, 20 ms from now and far inside the 60
    // second wait.
    soon.it_value.tv_nsec = 20 * 1000 * 1000;
    if (timer_settime(timer, 0, &soon, nullptr) != 0) return 3;
    const SystemClock clock;
    const bool completed = clock.waitMilliseconds(60 * 1000);
    // Once stopped, every later wait ends at once.
    const bool again = clock.waitMilliseconds(60 * 1000);
    return !completed && !again && stopSignal() == SIGTERM ? 0 : 1;
  });
  EXPECT_EQ(0, code);
}

}  // namespace
}  // namespace text
