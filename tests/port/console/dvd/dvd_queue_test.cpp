// The request queue on a counter the test sets: the 257th request, completion at the modelled
// drive time, completions that queue the next read, cancelling, and the drive status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

using dvd_test::test_disc;

// Completions run on the OS's timer thread; each one wakes the test thread, which then checks what
// it waits for. The time limit only stops a test that would otherwise hang.
std::mutex gEventLock;
std::condition_variable gEvent;
void Notify() {
  std::lock_guard<std::mutex> held(gEventLock);
  gEvent.notify_all();
}
template <typename Done>
bool WaitFor(Done done) {
  std::unique_lock<std::mutex> held(gEventLock);
  return gEvent.wait_for(held, std::chrono::seconds(30), done);
}

std::atomic<int> gCalls{0};
std::atomic<std::int32_t> gLastResult{1234};
void Record(std::int32_t result, DVDFileRecord*) {
  gLastResult = result;
  gCalls.fetch_add(1);
  Notify();
}

std::atomic<bool> gMarkerDone{false};
void MarkDone(std::int32_t, DVDFileRecord*) {
  gMarkerDone = true;
  Notify();
}

class DVDQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    test_disc();
    DVDPrepareEntryTable();
    OSEnableDeferredCompletions();
    // A fresh second of the counter, later than everything before; time stands still until set.
    static std::int64_t last = 0;
    base_ = (OSReadCounter() / 1'000'000'000 + 1) * 1'000'000'000;
    if (base_ <= last) base_ = last + 1'000'000'000;
    last = base_ + 100'000'000'000;
    OSTestSetCounter(base_);
    gCalls = 0;
    gLastResult = 1234;
    ASSERT_EQ(DVDOpen("/d/f.arc", &record_), 1);
  }
  void TearDown() override {
    Drain(base_ + 50'000'000'000);
    EXPECT_EQ(DVDHasPendingReads(), 0) << "requests left over";
    OSTestUseHostCounter();
  }
  // Sets the counter to `at` and waits until everything queued so far has completed: completions
  // run in queue order, so that is when a seek queued last has completed.
  void Drain(std::int64_t at) {
    static DVDFileRecord marker;
    marker = record_;
    gMarkerDone = false;
    ASSERT_EQ(DVDStartSeek(&marker, 0, 0, MarkDone), 1);
    OSTestSetCounter(at);
    ASSERT_TRUE(WaitFor([] { return gMarkerDone.load(); })) << "the last seek never completed";
  }
  std::int64_t base_ = 0;
  DVDFileRecord record_{};
};

TEST_F(DVDQueue, The257thRequestIsRefusedAndOneCompletionMakesRoom) {
  std::vector<DVDFileRecord> records(kDVDQueueSlots, record_);
  for (DVDFileRecord& r : records) ASSERT_EQ(DVDStartSeek(&r, 0, 0, Record), 1);
  EXPECT_EQ(records[0].cb.state, 1) << "the first outstanding request";
  EXPECT_EQ(records[1].cb.state, 2) << "waits behind the first";
  // Outlives the test: its last request completes in TearDown.
  static DVDFileRecord extra;
  extra = record_;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DVDStartSeek(&extra, 0, 0, Record), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[port] DVD: request queue full\n");
  EXPECT_EQ(DVDHasPendingReads(), 1);
  EXPECT_EQ(gCalls.load(), 0) << "nothing completes while time stands still";

  OSTestSetCounter(base_ + 1'000'000'000);
  ASSERT_TRUE(WaitFor([] { return gCalls.load() == kDVDQueueSlots; })) << gCalls.load() << " completions";
  EXPECT_EQ(gLastResult.load(), 0) << "a seek's result";
  EXPECT_EQ(DVDHasPendingReads(), 0);
  EXPECT_EQ(DVDStartSeek(&extra, 0, 0, Record), 1);
}

TEST_F(DVDQueue, ASeekCompletesAboutATwoHundredMicrosecondsAfterQueuing) {
  ASSERT_EQ(DVDStartSeek(&record_, 0, 0, Record), 1);
  EXPECT_EQ(DVDHasPendingReads(), 1);
  // Setting the counter runs every timer pass due by then before it returns, so a completion due
  // by 0.19 ms would have run.
  OSTestSetCounter(base_ + 190'000);
  EXPECT_EQ(gCalls.load(), 0) << "completed before 0.19 ms";
  EXPECT_EQ(DVDHasPendingReads(), 1);
  OSTestSetCounter(base_ + 201'000);
  ASSERT_TRUE(WaitFor([] { return gCalls.load() == 1; }));
  EXPECT_EQ(gLastResult.load(), 0);
  EXPECT_EQ(DVDFileState(&record_), 0);
  EXPECT_EQ(DVDHasPendingReads(), 0);
}

struct Chain {
  DVDFileRecord record;
  std::uint8_t buffer[0x40];
  std::atomic<int> reads{0};
};
Chain gChain;
void ReadNext(std::int32_t result, DVDFileRecord* record) {
  if (result != 0x40) gLastResult = result;
  const int done = gChain.reads.load() + 1;
  if (done < 3) {
    EXPECT_EQ(DVDStartRead(record, gChain.buffer, 0x40, 0x40 * done, ReadNext), 1);
  }
  // Counted only once the next read is queued: the test moves the clock on when it sees the count,
  // and a read queued after that would be due at a time the clock never reaches.
  gChain.reads = done;
  Notify();
}

TEST_F(DVDQueue, ACompletionMayQueueTheNextRead) {
  gChain.record = record_;
  gChain.reads = 0;
  ASSERT_EQ(DVDStartRead(&gChain.record, gChain.buffer, 0x40, 0, ReadNext), 1);
  for (int i = 1; i <= 3; ++i) {
    OSTestSetCounter(base_ + i * 10'000'000);
    ASSERT_TRUE(WaitFor([&] { return gChain.reads.load() >= i; })) << "read " << i;
  }
  EXPECT_EQ(gLastResult.load(), 1234) << "every read returned its length";
  EXPECT_EQ(gChain.buffer[0], 0x5A);
}

TEST_F(DVDQueue, CancellingCallsTheCompletionWithMinusThreeAndNothingLater) {
  std::uint8_t buffer[0x100];
  ASSERT_EQ(DVDStartRead(&record_, buffer, sizeof buffer, 0, Record), 1);
  EXPECT_EQ(DVDCancelRequest(&record_), 0);
  EXPECT_EQ(gCalls.load(), 1);
  EXPECT_EQ(gLastResult.load(), -3);
  EXPECT_EQ(DVDFileState(&record_), 10);
  EXPECT_EQ(DVDHasPendingReads(), 1) << "the cancelled request still passes the worker";
  Drain(base_ + 1'000'000'000);
  EXPECT_EQ(DVDHasPendingReads(), 0);
  EXPECT_EQ(gCalls.load(), 1) << "no second completion";
  EXPECT_EQ(DVDFileState(&record_), 10);

  std::atomic<int>& calls = gCalls;
  EXPECT_EQ(DVDCancelRequestAsync(&record_, Record), 1) << "nothing to cancel";
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(gLastResult.load(), 0) << "the cancel's own completion";
}

}  // namespace
