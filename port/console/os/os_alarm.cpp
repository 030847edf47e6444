// Alarms on the timer thread's sorted alarm list.
#include "port/console/os/os_alarm.h"

#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"

namespace {

// Timer lock held. `fireTime` is in the scheduler clock.
void Arm(OSTimerState& timer, OSAlarmRecord* alarm, OSAlarmHandler handler,
         std::int64_t fireTime) {
  alarm->handler = handler;
  alarm->fireTime = fireTime;
  OSInsertAlarm(timer, alarm);
  OSWakeTimerFor(timer, fireTime);
}

// Timer lock held: re-arming an armed alarm moves it.
void UnlinkIfLinked(OSTimerState& timer, OSAlarmRecord* alarm) {
  if (OSAlarmLinked(timer, alarm)) OSUnlinkAlarm(timer, alarm);
}

}  // namespace

void OSSetupAlarm(OSAlarmRecord* alarm) {
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  // Set up again while armed (an object initialised twice), the alarm leaves the list first, or
  // clearing its links would cut off the alarms behind it. Before the first set-up its links may
  // be anything, so the list is searched instead of read through them.
  for (OSAlarmRecord* a = timer.head; a != nullptr; a = a->next) {
    if (a == alarm) {
      OSUnlinkAlarm(timer, alarm);
      break;
    }
  }
  alarm->handler = nullptr;
  alarm->tag = 0;
  alarm->previous = nullptr;
  alarm->next = nullptr;
}

void OSArmAlarmIn(OSAlarmRecord* alarm, std::int64_t ticks, OSAlarmHandler handler) {
  OSSchedulerStart();
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  UnlinkIfLinked(timer, alarm);
  alarm->period = 0;
  Arm(timer, alarm, handler, OSSchedulerClock() + ticks);
}

void OSArmAlarmAt(OSAlarmRecord* alarm, std::int64_t osTime, OSAlarmHandler handler) {
  OSSchedulerStart();
  const std::int64_t t = OSTimeNow();  // a preemption point: read before the lock
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  UnlinkIfLinked(timer, alarm);
  alarm->period = 0;
  Arm(timer, alarm, handler, OSSchedulerClock() + (osTime - t));
}

void OSArmPeriodicAlarm(OSAlarmRecord* alarm, std::int64_t start, std::int64_t period,
                        OSAlarmHandler handler) {
  OSSchedulerStart();
  const std::int64_t t = OSTimeNow();
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  UnlinkIfLinked(timer, alarm);
  alarm->period = period;
  alarm->start = start;
  std::int64_t fireTime = OSSchedulerClock() + (start - t);
  // A start in the past fires first at the first start + k * period (k >= 1) after now.
  if (start <= t && period > 0) fireTime += period * ((t - start) / period + 1);
  Arm(timer, alarm, handler, fireTime);
}

void OSDisarmAlarm(OSAlarmRecord* alarm) {
  OSTimerState& timer = OSTimer();
  std::lock_guard<std::mutex> guard(timer.lock);
  UnlinkIfLinked(timer, alarm);
  alarm->previous = nullptr;
  alarm->next = nullptr;
  alarm->handler = nullptr;
}
