// The render worker: ordering, back-pressure, nested submits, waits, start and stop; slot pools.
#include "nimbus/gfx/render_worker.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace rw = nimbus::gfx::render_worker;
using nimbus::gfx::SlotPool;

class RenderWorkerTest : public ::testing::Test {
 protected:
  // Stops the worker after each test, so the next one starts from the stopped state that the first
  // test asserts. It may follow a test that has already stopped the worker, because a second stop
  // is allowed.
  void TearDown() override { rw::stop(); }
};

TEST_F(RenderWorkerTest, StoppedWorkerRunsItemsOnTheCaller) {
  ASSERT_FALSE(rw::running());
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran;
  // With no worker running, the item finishes before submit_task returns, so the plain thread id
  // can be read on the next line without a wait.
  rw::submit_task([&] { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, caller);
  rw::wait_until_idle();  // returns at once
  EXPECT_TRUE(rw::is_idle());
}

// A deferred task never runs inside its caller: on the worker it follows the current item, from
// another thread it is queued.
TEST_F(RenderWorkerTest, DeferredTasksRunOnTheWorkerAfterTheCurrentItem) {
  rw::start();
  std::vector<int> order;  // written only on the worker, read after wait_until_idle
  rw::submit_task([&order] {
    rw::defer([&order] {
      order.push_back(2);
      rw::defer([&order] { order.push_back(3); });
    });
    order.push_back(1);
  });
  // The result is the same whether or not the worker has already begun the first item: tasks
  // deferred from inside an item run before the next queued one, so 2 and 3 come ahead of 4.
  rw::submit_task([&order] { order.push_back(4); });
  std::atomic<bool> onWorker{false};
  rw::defer([&order, &onWorker] {
    onWorker = rw::is_worker_thread();
    order.push_back(5);
  });
  rw::wait_until_idle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(onWorker);
}

TEST_F(RenderWorkerTest, ItemsRunInSubmissionOrderOnTheWorker) {
  rw::start();
  std::vector<int> order;  // written only on the worker, read after wait_until_idle
  std::atomic<bool> onWorker{true};
  for (int i = 0; i < 1000; ++i) {
    // The index is captured by value because the loop moves on while items are still queued. The
    // vector and the flag are captured by reference and must outlive the wait below.
    rw::submit_op(1, i, [&order, &onWorker, i] {
      // The flag starts true and is and-ed, so a single item run off the worker leaves it false
      // for good.
      onWorker = onWorker && rw::is_worker_thread();
      order.push_back(i);
    });
  }
  rw::submit_frame_end(1, [&order] { order.push_back(-1); });
  rw::wait_until_idle();
  ASSERT_EQ(order.size(), 1001u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(order[i], i);
  }
  EXPECT_EQ(order.back(), -1);
  EXPECT_TRUE(onWorker);
  EXPECT_FALSE(rw::is_worker_thread());
}

TEST_F(RenderWorkerTest, NestedSubmitRunsAtOnceAndWaitReturnsOnTheWorker) {
  rw::start();
  std::vector<std::string> steps;
  rw::submit_task([&] {
    steps.push_back("outer begins");
    rw::submit_task([&] { steps.push_back("nested"); });
    // The wait is called from inside an item. Waiting there for the queue to drain would mean
    // waiting for the item itself, so on the worker it has to return at once.
    rw::wait_until_idle();
    steps.push_back("outer ends");
  });
  rw::wait_until_idle();
  EXPECT_EQ(steps, (std::vector<std::string>{"outer begins", "nested", "outer ends"}));
}

TEST_F(RenderWorkerTest, FullQueueBlocksTheSubmitterUntilTheWorkerTakesOne) {
  rw::start();
  std::mutex gate;
  gate.lock();
  std::atomic<bool> blockerRunning{false};
  rw::submit_task([&] {
    blockerRunning = true;
    std::lock_guard wait(gate);
  });
  // Spins until the blocker is running, and so no longer queued. Only then do exactly 256 further
  // items fill the queue; one slot still held by the blocker would make the filling loop itself
  // block.
  while (!blockerRunning) {
    std::this_thread::yield();
  }
  for (uint64_t i = 0; i < rw::kQueueCapacity; ++i) {
    rw::submit_task([] {});
  }
  std::atomic<bool> submitted{false};
  std::thread producer([&] {
    rw::submit_task([] {});
    submitted = true;
  });
  // Gives the producer time to reach the full queue. The check is one-sided: a producer that is
  // slow to start also leaves the flag false, so a loaded machine cannot fail it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(submitted) << "the 257th item waits while 256 are queued";
  // The gate must open before the join, since the producer returns only once the worker has taken
  // an item.
  gate.unlock();
  producer.join();
  EXPECT_TRUE(submitted);
  rw::wait_until_idle();
}

TEST_F(RenderWorkerTest, StartAndStopTwice) {
  rw::start();
  std::thread::id first;
  rw::submit_task([&] { first = std::this_thread::get_id(); });
  rw::wait_until_idle();
  rw::start();  // already running: the same thread
  std::thread::id second;
  rw::submit_task([&] { second = std::this_thread::get_id(); });
  rw::wait_until_idle();
  EXPECT_EQ(first, second);
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) {
    rw::submit_task([&] { ++ran; });
  }
  rw::stop();
  EXPECT_EQ(ran, 10) << "stop runs what was queued before it";
  rw::stop();
  EXPECT_FALSE(rw::running());
  EXPECT_TRUE(rw::is_idle());
  rw::start();
  EXPECT_TRUE(rw::is_idle());
  std::thread::id third;
  rw::submit_task([&] { third = std::this_thread::get_id(); });
  rw::wait_until_idle();
  // A thread id may be reused after its thread has ended, so the restarted worker is compared with
  // the caller and with the empty id, not with the first worker.
  EXPECT_NE(third, std::this_thread::get_id());
  EXPECT_NE(third, std::thread::id());
}

TEST(SlotPoolTest, LowestFreeSlotFirst) {
  SlotPool pool(2);
  EXPECT_EQ(pool.try_acquire(), 0u);
  EXPECT_EQ(pool.try_acquire(), 1u);
  EXPECT_EQ(pool.try_acquire(), std::nullopt);
  // Slot 7 is outside a pool of two. Releasing it is ignored and frees nothing, as the next
  // acquire shows.
  pool.release(7);
  EXPECT_EQ(pool.try_acquire(), std::nullopt);
  pool.release(0);
  EXPECT_EQ(pool.try_acquire(), 0u);
  pool.release_all();
  EXPECT_EQ(pool.try_acquire(), 0u);
  EXPECT_EQ(pool.try_acquire(), 1u);
}

}  // namespace
