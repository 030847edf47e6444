// The 40.5 MHz time base on the host counter, the calendar from 2000-01-01, and stopwatches.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"
#include "platform/clock.h"

namespace {

// Written once by OSSetupSystem before any other thread exists, read without a lock afterwards.
struct TimeBase {
  // The value 1 doubles as the mark of a time base that is not set up: both conversions test for a
  // frequency above 1 before they use it.
  std::int64_t frequency = 1;
  std::int64_t bootCounter = 0;
  // Ticks from 2000-01-01 local time to the moment of bootCounter, so the two must be taken
  // together.
  std::int64_t calendarOffset = 0;
};
TimeBase gTimeBase;

// While set, gManualCounter replaces the host counter for every reader of OSReadCounter.
std::atomic<bool> gManual{false};
std::atomic<std::int64_t> gManualCounter{0};

// Floor division and the matching non-negative remainder.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, so a quotient with a remainder and operands of opposite
  // sign is lowered by one: FloorDiv(-1, 86400) is -1, and FloorMod gives 86399.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsLeap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
std::int64_t YearLength(std::int64_t year) { return IsLeap(year) ? 366 : 365; }

}  // namespace

void OSSetupTimeBase() {
  gTimeBase.frequency = static_cast<std::int64_t>(platform::perf_frequency());
  gTimeBase.bootCounter = static_cast<std::int64_t>(platform::perf_counter());
  // Local wall time now and 2000-01-01 00:00:00 as counts of 100 ns, without any time-zone
  // conversion between them: the local calendar fields are read as if they were UTC.
  const auto wall = std::chrono::system_clock::now().time_since_epoch();
  // Seconds and fraction come from the same reading, so they cannot fall on different sides of a
  // second boundary.
  const std::time_t seconds = static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(wall).count());
  const std::int64_t subsecond100ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() % 1'000'000'000 / 100;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::int64_t localAsUtc = static_cast<std::int64_t>(timegm(&local));
  constexpr std::int64_t kEpoch2000 = 946'684'800;
  const std::int64_t d = (localAsUtc - kEpoch2000) * 10'000'000 + subsecond100ns;
  // Split so that the products fit 64 bits: d = 15,000,000 (1.5 s) gives 40,500,000 + 20,250,000
  // ticks.
  gTimeBase.calendarOffset =
      (d / 10'000'000) * kOSTicksPerSecond + (d % 10'000'000) * kOSTicksPerSecond / 10'000'000;
}

std::int64_t OSCounterFrequency() { return gTimeBase.frequency; }

std::int64_t OSReadCounter() {
  if (gManual.load(std::memory_order_acquire)) {
    return gManualCounter.load(std::memory_order_acquire);
  }
  return static_cast<std::int64_t>(platform::perf_counter());
}

std::int64_t OSCountsToTicks(std::int64_t counts) {
  // Whole seconds and remainder separately keep the products inside 64 bits. Before the time base
  // is set up (a unit test's early call) the host's own frequency serves, so nothing overflows.
  const std::int64_t f =
      gTimeBase.frequency > 1 ? gTimeBase.frequency : static_cast<std::int64_t>(platform::perf_frequency());
  return (counts / f) * kOSTicksPerSecond + (counts % f) * kOSTicksPerSecond / f;
}

std::int64_t OSTicksToCounts(std::int64_t ticks) {
  const std::int64_t f =
      gTimeBase.frequency > 1 ? gTimeBase.frequency : static_cast<std::int64_t>(platform::perf_frequency());
  if (ticks <= 0) return 0;
  // Rounds up, so that the counts converted back never fall short of the ticks asked for. At 10
  // MHz, 5 ticks become 2 counts (8 ticks); rounding down would give 1 count, only 4 ticks.
  return (ticks / kOSTicksPerSecond) * f + ((ticks % kOSTicksPerSecond) * f + kOSTicksPerSecond - 1) / kOSTicksPerSecond;
}

// Counts from the counter's own zero, without the calendar offset, so its values do not compare
// with those of OSTimeNow.
std::int64_t OSSchedulerClock() { return OSCountsToTicks(OSReadCounter()); }

std::int64_t OSTimeNowRaw() {
  return gTimeBase.calendarOffset + OSCountsToTicks(OSReadCounter() - gTimeBase.bootCounter);
}

std::int64_t OSTimeNow() {
  OSPreemptionPoint();
  return OSTimeNowRaw();
}

// The low 32 bits wrap about every 106 seconds; an unsigned difference of two readings holds only
// for shorter spans.
std::uint32_t OSTickNow() { return static_cast<std::uint32_t>(OSTimeNow()); }

void OSTicksToDate(std::int64_t ticks, OSDateRecord* date) {
  // Floor arithmetic keeps times before 2000 valid: tick -1 becomes 1999-12-31 23:59:59,
  // millisecond 999.
  const std::int64_t r = FloorMod(ticks, kOSTicksPerSecond);
  date->millisecond = static_cast<std::int32_t>(r / 40'500);
  // Microseconds of the whole second, reduced to those within the millisecond: r = 60,750 gives
  // 1,500, hence millisecond 1 and microsecond 500.
  date->microsecond = static_cast<std::int32_t>(r * 1'000'000 / kOSTicksPerSecond % 1'000);

  const std::int64_t s = FloorDiv(ticks, kOSTicksPerSecond);
  const std::int64_t sd = FloorMod(s, 86'400);
  date->hour = static_cast<std::int32_t>(sd / 3'600);
  date->minute = static_cast<std::int32_t>(sd / 60 % 60);
  date->second = static_cast<std::int32_t>(sd % 60);

  std::int64_t days = FloorDiv(s, 86'400);
  date->weekday = static_cast<std::int32_t>(FloorMod(days + 6, 7));  // 2000-01-01 was a Saturday

  std::int64_t year = 2000;
  // Borrows the length of the preceding year until the day is non-negative: day -1 becomes day 364
  // of 1999.
  while (days < 0) {
    days += YearLength(year - 1);
    --year;
  }
  while (days >= YearLength(year)) {
    days -= YearLength(year);
    ++year;
  }
  date->year = static_cast<std::int32_t>(year);
  // Stored before the month search below uses up `days`.
  date->dayOfYear = static_cast<std::int32_t>(days);

  static constexpr std::int64_t kFromMarch[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int32_t month = 0;
  if (days > 30) {
    days -= 31;
    const std::int64_t february = IsLeap(year) ? 29 : 28;
    month = 1;
    // Day 59 leaves 28 here: 29 February in a leap year, 1 March in any other.
    if (days >= february) {
      days -= february;
      month = 2;
      for (const std::int64_t length : kFromMarch) {
        if (days < length) break;
        days -= length;
        ++month;
      }
    }
  }
  date->month = month;
  date->dayOfMonth = static_cast<std::int32_t>(days + 1);
}

void OSStopwatchSetup(OSStopwatchRecord* watch, const char* name) {
  watch->name = name;
  OSStopwatchClear(watch);
}

void OSStopwatchBegin(OSStopwatchRecord* watch) {
  watch->running = 1;
  watch->start = OSTimeNow();
}

void OSStopwatchEnd(OSStopwatchRecord* watch) {
  // An end without a begin leaves the totals and hits untouched.
  if (!watch->running) return;
  const std::int64_t elapsed = OSTimeNow() - watch->start;
  watch->total += elapsed;
  watch->running = 0;
  ++watch->hits;
  if (elapsed > watch->maximum) watch->maximum = elapsed;
  if (elapsed < watch->minimum) watch->minimum = elapsed;
}

std::int64_t OSStopwatchRead(OSStopwatchRecord* watch) {
  std::int64_t total = watch->total;
  // Adds the open interval without closing it; hits, minimum and maximum change only in
  // OSStopwatchEnd.
  if (watch->running) total += OSTimeNow() - watch->start;
  return total;
}

void OSStopwatchClear(OSStopwatchRecord* watch) {
  watch->hits = 0;
  watch->total = 0;
  watch->minimum = 0xFFFFFFFF;
  watch->maximum = 0;
}

void OSStopwatchPrint(OSStopwatchRecord* watch) {
  // The total covers finished intervals only, unlike OSStopwatchRead.
  std::printf("Stopwatch [%s]: hits %lu total %lld\n", watch->name,
              static_cast<unsigned long>(watch->hits), static_cast<long long>(watch->total));
}

void OSTestSetCounter(std::int64_t counts) {
  OSTimerState& timer = OSTimer();
  std::unique_lock<std::mutex> lock(timer.lock);
  // The counter is stored before the flag, so a reader that sees manual mode also sees this value.
  gManualCounter.store(counts, std::memory_order_release);
  gManual.store(true, std::memory_order_release);
  // Taken under the lock and before the kick, so the pass awaited below cannot be missed. The wait
  // gives up the lock while it sleeps.
  const std::uint64_t before = timer.settledPasses;
  OSKickTimer(timer);
  timer.settled.wait(lock, [&] { return timer.settledPasses != before; });
}

void OSTestUseHostCounter() {
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> lock(timer.lock);
  // Unlike OSTestSetCounter, this returns without waiting for a timer pass.
  gManual.store(false, std::memory_order_release);
  OSKickTimer(timer);
}

bool OSTestManualCounter() { return gManual.load(std::memory_order_acquire); }
