// The request queue on a counter the test sets: the 257th request, completion at the modelled
// drive time, completions that queue the next read, cancelling, and the drive status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

using dvd_test::test_disc;

std::atomic<int> gCalls{0};
std::atomic<std::int32_t> gLastResult{1234};
void Record(std::int32_t result, DVDFileRecord*) {
  gLastResult = result;
  gCalls.fetch_add(1);
}

// Waits in real time for something the timer thread or the worker does.
template <typename Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
    OSTestSetCounter(base_ + 50'000'000'000);
    EXPECT_TRUE(Eventually([] { return DVDHasPendingReads() == 0; })) << "requests left over";
    OSTestUseHostCounter();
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
  ASSERT_TRUE(Eventually([] { return gCalls.load() == kDVDQueueSlots; })) << gCalls.load() << " completions";
  EXPECT_EQ(gLastResult.load(), 0) << "a seek's result";
  EXPECT_EQ(DVDHasPendingReads(), 0);
  EXPECT_EQ(DVDStartSeek(&extra, 0, 0, Record), 1);
}

TEST_F(DVDQueue, ASeekCompletesAboutATwoHundredMicrosecondsAfterQueuing) {
  ASSERT_EQ(DVDStartSeek(&record_, 0, 0, Record), 1);
  EXPECT_EQ(DVDHasPendingReads(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is done long before
  OSTestSetCounter(base_ + 190'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gCalls.load(), 0) << "completed before 0.19 ms";
  EXPECT_EQ(DVDHasPendingReads(), 1);
  OSTestSetCounter(base_ + 201'000);
  ASSERT_TRUE(Eventually([] { return gCalls.load() == 1; }));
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
  if (gChain.reads.fetch_add(1) + 1 < 3) {
    EXPECT_EQ(DVDStartRead(record, gChain.buffer, 0x40, 0x40 * gChain.reads.load(), ReadNext), 1);
  }
}

TEST_F(DVDQueue, ACompletionMayQueueTheNextRead) {
  gChain.record = record_;
  gChain.reads = 0;
  ASSERT_EQ(DVDStartRead(&gChain.record, gChain.buffer, 0x40, 0, ReadNext), 1);
  for (int i = 1; i <= 3; ++i) {
    OSTestSetCounter(base_ + i * 10'000'000);
    ASSERT_TRUE(Eventually([&] { return gChain.reads.load() >= i; })) << "read " << i;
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
  OSTestSetCounter(base_ + 1'000'000'000);
  ASSERT_TRUE(Eventually([] { return DVDHasPendingReads() == 0; }));
  EXPECT_EQ(gCalls.load(), 1) << "no second completion";
  EXPECT_EQ(DVDFileState(&record_), 10);

  std::atomic<int>& calls = gCalls;
  EXPECT_EQ(DVDCancelRequestAsync(&record_, Record), 1) << "nothing to cancel";
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(gLastResult.load(), 0) << "the cancel's own completion";
}

}  // namespace
