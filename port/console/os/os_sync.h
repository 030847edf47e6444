// Recursive mutexes, conditions and message rings on the thread queues of the scheduler.
#pragma once

#include <cstdint>

#include "port/console/os/os_thread.h"

struct OSMutexRecord {
  OSThreadQueueRecord waiters;
  OSThreadRecord* owner;  // null when free
  std::int32_t lockCount;
  OSMutexRecord* ownerNext;  // zeroed, not maintained
  OSMutexRecord* ownerPrevious;
};

using OSConditionRecord = OSThreadQueueRecord;

using OSMessage = void*;

struct OSMessageRing {
  OSThreadQueueRecord senders;
  OSThreadQueueRecord receivers;
  OSMessage* slots;  // the caller's array
  std::int32_t capacity;
  std::int32_t first;
  std::int32_t count;
};

// Bit 0 of the message flags: block while the ring is full (post, push) or empty (take).
inline constexpr std::int32_t kOSMessageBlock = 1;

void OSSetupMutex(OSMutexRecord* mutex);
void OSLockMutex(OSMutexRecord* mutex);
void OSReleaseMutex(OSMutexRecord* mutex);
int OSTryAcquireMutex(OSMutexRecord* mutex);

void OSClearCondition(OSConditionRecord* condition);
void OSAwaitCondition(OSConditionRecord* condition, OSMutexRecord* mutex);
void OSNotifyCondition(OSConditionRecord* condition);

void OSSetupMessageRing(OSMessageRing* ring, OSMessage* slots, std::int32_t capacity);
int OSPostMessage(OSMessageRing* ring, OSMessage message, std::int32_t flags);
int OSTakeMessage(OSMessageRing* ring, OSMessage* message, std::int32_t flags);
int OSPushMessageFront(OSMessageRing* ring, OSMessage message, std::int32_t flags);
