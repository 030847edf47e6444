// Calendar conversion of OS ticks and the stopwatches.
#include <gtest/gtest.h>

#include "port/console/os/os_time.h"

namespace {

constexpr std::int64_t kDay = kOSTicksPerSecond * 86'400;

TEST(OSTime, TicksToDate) {
  const struct {
    const char* what;
    std::int64_t ticks;
    OSDateRecord expected;  // second, minute, hour, day, month, year, weekday, yday, ms, us
  } cases[] = {
      {"epoch", 0, {0, 0, 0, 1, 0, 2000, 6, 0, 0, 0}},
      {"one tick before", -1, {59, 59, 23, 31, 11, 1999, 5, 364, 999, 999}},
      {"59 days: leap day", kDay * 59, {0, 0, 0, 29, 1, 2000, 2, 59, 0, 0}},
      {"69 days", kDay * 69, {0, 0, 0, 10, 2, 2000, 5, 69, 0, 0}},
      {"2001-01-01 01:02:03.5", kDay * 366 + kOSTicksPerSecond * 3723 + kOSTicksPerSecond / 2,
       {3, 2, 1, 1, 0, 2001, 1, 0, 500, 0}},
      {"1999-03-01", -kDay * 306, {0, 0, 0, 1, 2, 1999, 1, 59, 0, 0}},
  };
  for (const auto& c : cases) {
    OSDateRecord d{};
    OSTicksToDate(c.ticks, &d);
    const OSDateRecord& e = c.expected;
    const int got[] = {d.second, d.minute, d.hour, d.dayOfMonth, d.month,
                       d.year,   d.weekday, d.dayOfYear, d.millisecond, d.microsecond};
    const int want[] = {e.second, e.minute, e.hour, e.dayOfMonth, e.month,
                        e.year,   e.weekday, e.dayOfYear, e.millisecond, e.microsecond};
    static const char* const names[] = {"second", "minute",  "hour",      "day",         "month",
                                        "year",   "weekday", "dayOfYear", "millisecond", "microsecond"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << c.what << ": " << names[i];
  }
}

TEST(OSTime, TickNowIsTheLowHalfOfTimeNow) {
  // Both read the same running clock; the low half of a later OSTimeNow is never behind.
  const std::int64_t before = OSTimeNow();
  const std::uint32_t tick = OSTickNow();
  const std::int64_t after = OSTimeNow();
  EXPECT_LE(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before)),
            static_cast<std::uint32_t>(after - before));
}

TEST(OSTime, StopwatchKeepsHitsTotalsAndExtremes) {
  OSStopwatchRecord w{};  // setup leaves start and running as they are
  OSStopwatchSetup(&w, "load");
  EXPECT_EQ(w.minimum, 0xFFFFFFFF);
  OSStopwatchEnd(&w);
  EXPECT_EQ(w.hits, 0u) << "an end without a begin changes nothing";
  OSStopwatchBegin(&w);
  OSStopwatchEnd(&w);
  EXPECT_EQ(w.hits, 1u);
  EXPECT_EQ(w.running, 0u);
  EXPECT_GE(w.total, 0);
  EXPECT_EQ(w.minimum, w.total);
  EXPECT_EQ(w.maximum, w.total);
  // An interval above 0xFFFFFFFF ticks never becomes the minimum of a fresh stopwatch.
  OSStopwatchClear(&w);
  w.running = 1;
  w.start = OSTimeNow() - 0x1'0000'0000LL;
  OSStopwatchEnd(&w);
  EXPECT_EQ(w.minimum, 0xFFFFFFFF);
  EXPECT_GE(w.maximum, 0x1'0000'0000LL);
  EXPECT_GE(OSStopwatchRead(&w), 0x1'0000'0000LL);
}

}  // namespace
