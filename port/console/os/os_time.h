// OS time in ticks of 40.5 MHz from 2000-01-01 00:00:00 local time, the calendar, stopwatches.
#pragma once

#include <cstdint>

inline constexpr std::int64_t kOSTicksPerSecond = 40'500'000;

// ns x 40,500,000 / 1,000,000,000: the conversion of every delay and period given in nanoseconds.
constexpr std::int64_t OSNanosecondsToTicks(std::int64_t ns) { return ns * 405 / 10'000; }

struct OSDateRecord {
  std::int32_t second;
  std::int32_t minute;
  std::int32_t hour;
  std::int32_t dayOfMonth;  // 1 .. 31
  std::int32_t month;       // 0 = January
  std::int32_t year;
  std::int32_t weekday;  // 0 = Sunday
  std::int32_t dayOfYear;  // 0 = 1 January
  std::int32_t millisecond;
  std::int32_t microsecond;  // within the millisecond
};

struct OSStopwatchRecord {
  const char* name;
  std::uint32_t hits;
  std::int64_t total;
  std::int64_t minimum;
  std::int64_t maximum;
  std::int64_t start;
  std::uint32_t running;
};

// Both pass a preemption point first: game code polls the time in waiting loops.
std::int64_t OSTimeNow();
std::uint32_t OSTickNow();
void OSTicksToDate(std::int64_t ticks, OSDateRecord* date);

void OSStopwatchSetup(OSStopwatchRecord* watch, const char* name);
void OSStopwatchBegin(OSStopwatchRecord* watch);
void OSStopwatchEnd(OSStopwatchRecord* watch);
std::int64_t OSStopwatchRead(OSStopwatchRecord* watch);
void OSStopwatchClear(OSStopwatchRecord* watch);
void OSStopwatchPrint(OSStopwatchRecord* watch);
