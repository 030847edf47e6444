// Alarms: a handler called as an interrupt at a given time, once or periodically.
#pragma once

#include <cstdint>

struct OSAlarmRecord;
// `context` is the 712-byte alarm context record that stands in for the processor context.
using OSAlarmHandler = void (*)(OSAlarmRecord* alarm, void* context);

struct OSAlarmRecord {
  OSAlarmHandler handler;  // null while idle
  std::intptr_t tag;
  std::int64_t fireTime;  // scheduler clock ticks
  OSAlarmRecord* previous;
  OSAlarmRecord* next;
  std::int64_t period;  // 0 for a one-shot alarm
  std::int64_t start;   // OS time of a periodic alarm's start
};

// Idle alarm: an armed one leaves the alarm list first.
void OSSetupAlarm(OSAlarmRecord* alarm);
void OSArmAlarmIn(OSAlarmRecord* alarm, std::int64_t ticks, OSAlarmHandler handler);
void OSArmAlarmAt(OSAlarmRecord* alarm, std::int64_t osTime, OSAlarmHandler handler);
void OSArmPeriodicAlarm(OSAlarmRecord* alarm, std::int64_t start, std::int64_t period,
                        OSAlarmHandler handler);
void OSDisarmAlarm(OSAlarmRecord* alarm);
