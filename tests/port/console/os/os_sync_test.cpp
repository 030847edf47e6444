// Mutexes, conditions and message rings between emulated threads, and the fatal stop of a mutex
// lock that cannot wait.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_sync.h"

namespace {

// The id repeats the priority the thread is spawned with, so the shared order list reads as a list
// of priorities.
struct Contender {
  OSMutexRecord* mutex;
  std::vector<int>* order;  // touched only by the current thread
  int id;
};

// Appends while it holds the mutex, so the list shows the order in which the threads acquired it,
// not the order in which they were started.
void* LockRecordRelease(void* argument) {
  auto* c = static_cast<Contender*>(argument);
  OSLockMutex(c->mutex);
  c->order->push_back(c->id);
  OSReleaseMutex(c->mutex);
  return nullptr;
}

// The main thread (priority 16) holds the mutex three deep while a worse (20) and a better (12)
// thread want it.
TEST(OSSync, RecursiveMutexWakesWaitersOnlyAtTheLastReleaseBestFirst) {
  OSMutexRecord m;
  OSSetupMutex(&m);
  for (int i = 0; i < 3; ++i) OSLockMutex(&m);
  EXPECT_EQ(m.owner, OSCurrentThread());
  EXPECT_EQ(m.lockCount, 3);

  std::vector<int> order;
  Contender low{&m, &order, 20}, high{&m, &order, 12};
  OSThreadRecord tLow{}, tHigh{};
  ASSERT_EQ(OSSpawnThread(&tLow, LockRecordRelease, &low, nullptr, 0, 20, 0), 1);
  ASSERT_EQ(OSSpawnThread(&tHigh, LockRecordRelease, &high, nullptr, 0, 12, 0), 1);
  OSUnsuspendThread(&tLow);
  OSUnsuspendThread(&tHigh);  // runs at once and waits for the mutex
  // The priority-20 thread is ready but has not run, so it is not in the wait queue yet and the
  // head is the only waiter.
  ASSERT_EQ(m.waiters.head, &tHigh);

  // The priority-20 thread reaches the mutex only when the main thread sleeps.
  OSReleaseMutex(&m);
  OSReleaseMutex(&m);
  EXPECT_TRUE(order.empty()) << "still held once";
  EXPECT_EQ(m.lockCount, 1);
  // The count goes from 1 to 0 here. The woken thread displaces the main thread inside this call,
  // so its entry is already in the list when the call returns.
  OSReleaseMutex(&m);
  EXPECT_EQ(order, (std::vector<int>{12})) << "the priority-12 waiter took it at the release";
  EXPECT_EQ(OSWaitForThread(&tLow, nullptr), 1);
  EXPECT_EQ(order, (std::vector<int>{12, 20}));
  EXPECT_EQ(OSWaitForThread(&tHigh, nullptr), 1);

  // The main thread gave up ownership above. This extra release must not disturb the count, or the
  // two acquisitions below would not end at 2.
  OSReleaseMutex(&m);
  EXPECT_EQ(m.owner, nullptr) << "a release by a non-owner does nothing";
  EXPECT_EQ(OSTryAcquireMutex(&m), 1);
  EXPECT_EQ(OSTryAcquireMutex(&m), 1);
  EXPECT_EQ(m.lockCount, 2);
  OSReleaseMutex(&m);
  OSReleaseMutex(&m);
}

struct Notifier {
  OSMutexRecord* mutex;
  OSConditionRecord* condition;
  bool done;
};

// Sets the flag under the mutex and before the notify, so the waiter finds it true once it has the
// mutex back.
void* SetAndNotify(void* argument) {
  auto* n = static_cast<Notifier*>(argument);
  OSLockMutex(n->mutex);
  n->done = true;
  OSNotifyCondition(n->condition);
  OSReleaseMutex(n->mutex);
  return nullptr;
}

TEST(OSSync, ConditionWaitRestoresTheWholeRecursion) {
  OSMutexRecord m;
  OSSetupMutex(&m);
  OSConditionRecord c{};
  OSClearCondition(&c);
  // Nobody would notify at this point, so a wait that slept here would hang the test.
  OSAwaitCondition(&c, &m);  // not the owner: returns at once

  Notifier n{&m, &c, false};
  OSLockMutex(&m);
  // With two levels held, the wait must give up both, or the notifier could never lock the mutex,
  // and must then restore a count of 2.
  OSLockMutex(&m);
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, SetAndNotify, &n, nullptr, 0, 20, 0), 1);
  // Priority 20 is worse than the main thread's 16, so the notifier first runs when the wait below
  // sleeps, and its notify cannot come too early.
  OSUnsuspendThread(&t);
  while (!n.done) OSAwaitCondition(&c, &m);
  EXPECT_EQ(m.owner, OSCurrentThread());
  EXPECT_EQ(m.lockCount, 2);
  OSReleaseMutex(&m);
  OSReleaseMutex(&m);
  EXPECT_EQ(OSWaitForThread(&t, nullptr), 1);
}

// Posting 1 and 2, pushing 3 in front and posting 4 gives 3, 1, 2, 4. The first take drops 3,
// which leaves 1, 2, 4; the refused 5 must not appear.
TEST(OSSync, MessageRingOrderFullAndPushFront) {
  OSMessage slots[4];
  OSMessageRing ring;
  OSSetupMessageRing(&ring, slots, 4);
  auto msg = [](std::intptr_t v) { return reinterpret_cast<OSMessage>(v); };
  EXPECT_EQ(OSPostMessage(&ring, msg(1), 0), 1);
  EXPECT_EQ(OSPostMessage(&ring, msg(2), 0), 1);
  EXPECT_EQ(OSPushMessageFront(&ring, msg(3), 0), 1);
  EXPECT_EQ(OSPostMessage(&ring, msg(4), 0), 1);
  EXPECT_EQ(OSPostMessage(&ring, msg(5), 0), 0) << "full, not blocking";
  EXPECT_EQ(OSPushMessageFront(&ring, msg(5), 0), 0) << "full, not blocking";
  std::vector<std::intptr_t> taken;
  OSMessage m = nullptr;
  EXPECT_EQ(OSTakeMessage(&ring, nullptr, 0), 1) << "a null out pointer drops the message";
  while (OSTakeMessage(&ring, &m, 0) == 1) taken.push_back(reinterpret_cast<std::intptr_t>(m));
  EXPECT_EQ(taken, (std::vector<std::intptr_t>{1, 2, 4}));
  EXPECT_EQ(OSTakeMessage(&ring, &m, 0), 0) << "empty, not blocking";
}

struct Producer {
  OSMessageRing* ring;
  int count;
};

void* Produce(void* argument) {
  auto* p = static_cast<Producer*>(argument);
  for (int i = 0; i < p->count; ++i) {
    OSPostMessage(p->ring, reinterpret_cast<OSMessage>(static_cast<std::intptr_t>(i)),
                  kOSMessageBlock);
  }
  return nullptr;
}

// Ten messages pass through four slots: 0 to 3 fill the ring and the post of 4 sleeps until the
// first take.
TEST(OSSync, BlockingPostSleepsUntilATakeFreesASlot) {
  OSMessage slots[4];
  OSMessageRing ring;
  OSSetupMessageRing(&ring, slots, 4);
  Producer p{&ring, 10};
  OSThreadRecord t{};
  ASSERT_EQ(OSSpawnThread(&t, Produce, &p, nullptr, 0, 10, 0), 1);
  OSUnsuspendThread(&t);  // fills the ring and sleeps as a sender
  EXPECT_EQ(ring.count, 4);
  EXPECT_EQ(ring.senders.head, &t);
  // Expecting exactly i checks that a message whose post had to sleep is neither lost nor
  // overtaken.
  for (int i = 0; i < 10; ++i) {
    OSMessage m = nullptr;
    ASSERT_EQ(OSTakeMessage(&ring, &m, kOSMessageBlock), 1);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(m), i);
  }
  // The ring is empty by now, as the host thread's take below needs: a message left over would
  // make it return 1 without having to wait.
  EXPECT_EQ(OSWaitForThread(&t, nullptr), 1);
  // From a host thread that runs no emulated thread a blocking take cannot wait: it returns 0.
  int result = -1;
  std::thread([&] { result = OSTakeMessage(&ring, nullptr, kOSMessageBlock); }).join();
  EXPECT_EQ(result, 0);
}

struct Holder {
  OSMutexRecord* mutex;
  OSThreadQueueRecord* park;
};

// Ends up asleep with the mutex still held, and nothing here wakes the queue, so a later lock by
// another thread meets contention.
void* HoldAndPark(void* argument) {
  auto* h = static_cast<Holder*>(argument);
  OSLockMutex(h->mutex);
  OSSleepOnQueue(h->park);
  return nullptr;
}

void LockFromHandler(void* mutex) { OSLockMutex(static_cast<OSMutexRecord*>(mutex)); }

// The last line is reached only if the lock returns. The process then does not stop with code 3,
// and the death test fails.
void LockFromForeignHostThread() {
  static OSMutexRecord m;
  OSSetupMutex(&m);
  OSLockMutex(&m);  // held by the main thread
  std::thread([] { OSLockMutex(&m); }).join();
  std::fputs("returned without the mutex\n", stderr);
}

void LockFromInterruptContext() {
  static OSMutexRecord m;
  static OSThreadQueueRecord park;
  static Holder holder{&m, &park};
  static OSThreadRecord t;
  OSSetupMutex(&m);
  // The holder is a second emulated thread because the mutex is recursive: a lock by its owner
  // would just raise the count. Priority 10 makes it run before the unsuspend returns.
  OSSpawnThread(&t, HoldAndPark, &holder, nullptr, 0, 10, 0);
  OSUnsuspendThread(&t);  // takes the mutex and sleeps holding it
  OSRunWithInterruptsBlocked(LockFromHandler, &m);
  std::fputs("returned without the mutex\n", stderr);
}

// Both cases expect the same message, since a host thread that runs no emulated thread is treated
// like interrupt context.
TEST(OSSyncDeathTest, LockThatCannotWaitIsAFatalStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const message = "\\[port\\] OSLockMutex contention in interrupt context";
  EXPECT_EXIT(LockFromForeignHostThread(), testing::ExitedWithCode(3), message);
  EXPECT_EXIT(LockFromInterruptContext(), testing::ExitedWithCode(3), message);
}

}  // namespace
