// The retrace wait of threads other than the game main thread: host threads wait on the interrupt
// without spinning, and interrupt context never waits. The test display's timer retrace: only for
// a game thread asleep in one wait other than its retrace wait for a whole second.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"
#include "port/retrace.h"

namespace {

TEST(RetraceWait, HostThreadSleepsUntilTheNextRetrace) {
  testing::internal::CaptureStderr();
  const std::uint32_t before = VIRetraceCount();
  std::atomic<bool> returned{false};
  std::atomic<std::uint32_t> seen{0};
  std::thread waiter([&] {
    VIAwaitRetrace();
    seen = VIRetraceCount();
    returned = true;
  });
  // Retraces until the waiter is through; one that comes before it waits only makes it wait for
  // the next.
  while (!returned) {
    port::retrace_interrupt();
    std::this_thread::yield();
  }
  waiter.join();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(seen.load(), before);
  EXPECT_EQ(std::string::npos, log.find("blocking call")) << "the waiter spun around a refused sleep:\n"
                                                            << log.substr(0, 400);
}

TEST(RetraceWait, InterruptContextReturnsAtOnce) {
  // With the interrupt lock held for this call no retrace can come: waiting would never end.
  const std::uint32_t before = VIRetraceCount();
  OSRunWithInterruptsBlocked([](void*) { VIAwaitRetrace(); }, nullptr);
  EXPECT_EQ(before, VIRetraceCount());
}

// ---- The test display's timer retrace, polled on a test clock from a host thread (as the timer's).

constexpr std::int64_t kMs = 1'000'000;

struct PollCall {
  port::retrace_detail::TestFallback* fallback;
  const OSThreadRecord* thread;
  std::int64_t now;
  bool fired;
};

// In interrupt context, as the timer's handler.
bool poll_at(port::retrace_detail::TestFallback& fallback, const OSThreadRecord* thread, std::int64_t now) {
  PollCall call{&fallback, thread, now, false};
  OSRunWithInterruptsBlocked(
      [](void* argument) {
        auto* c = static_cast<PollCall*>(argument);
        c->fired = c->fallback->poll(c->thread, c->now);
      },
      &call);
  return call.fired;
}

// Host-side waits of the poller for a state of the game thread; bounded against a hang.
template <typename F>
bool eventually(F&& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

bool asleep(const OSThreadRecord* thread) { return OSThreadWaitOf(thread).waiting; }

// The game main thread of one case: an emulated thread better than the test's own.
struct GameThread {
  OSThreadQueueRecord queue{};
  std::atomic<bool> release{false};
  std::atomic<int> sleeps{0};  // counted before each sleep
  std::atomic<bool> inside{false};
};

void* SleepOnItsQueue(void* argument) {
  auto* g = static_cast<GameThread*>(argument);
  g->inside = true;
  while (!g->release.load()) {
    ++g->sleeps;
    OSSleepOnQueue(&g->queue);
  }
  return nullptr;
}

void* SleepOnTheRetraceQueue(void* argument) {
  auto* g = static_cast<GameThread*>(argument);
  g->inside = true;
  while (!g->release.load()) {
    ++g->sleeps;
    OSSleepOnQueue(port::retrace_queue());
  }
  return nullptr;
}

// Works (runs) for as long as the case lasts.
void* KeepRunning(void* argument) {
  auto* g = static_cast<GameThread*>(argument);
  g->inside = true;
  while (!g->release.load()) {
  }
  return nullptr;
}

// Waits on host work (the render thread, a readback, the present).
void* WaitOnHostWork(void* argument) {
  auto* g = static_cast<GameThread*>(argument);
  const int token = OSBeginHostWait();
  g->inside = true;
  g->release.wait(false);
  OSEndHostWait(token);
  return nullptr;
}

struct FallbackCase {
  const char* name;
  OSThreadEntry body;
  bool sleeps;
  OSThreadQueueRecord* (*woken_on)(GameThread&);
  std::int64_t woken_at_ms;  // woken once, to sleep again at once; -1: never
  std::vector<std::int64_t> fires_ms;
};

OSThreadQueueRecord* own_queue(GameThread& g) { return &g.queue; }
OSThreadQueueRecord* the_retrace_queue(GameThread&) { return port::retrace_queue(); }

TEST(TestDisplayFallback, ARetraceOnlyAfterAWholeSecondAsleepInOneWaitOtherThanTheRetraceWait) {
  const FallbackCase cases[] = {
      {"asleep on a queue", SleepOnItsQueue, true, own_queue, -1, {1000}},
      {"asleep on a queue, woken at 500 ms and asleep again", SleepOnItsQueue, true, own_queue, 500, {1500}},
      {"running", KeepRunning, false, nullptr, -1, {}},
      {"waiting on host work", WaitOnHostWork, false, nullptr, -1, {}},
      {"asleep in the retrace wait", SleepOnTheRetraceQueue, true, the_retrace_queue, -1, {}},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    GameThread g;
    OSThreadRecord thread{};
    port::retrace_detail::TestFallback fallback;
    std::vector<std::int64_t> fires;
    bool synced = true;
    // Polls every 100 ms of the test clock for two seconds, then lets the thread end.
    std::thread poller([&] {
      synced = eventually([&] { return g.inside.load() && (!c.sleeps || asleep(&thread)); });
      for (std::int64_t ms = 0; ms < 2000 && synced; ms += 100) {
        if (ms == c.woken_at_ms) {
          OSWakeQueue(c.woken_on(g));
          synced = eventually([&] { return g.sleeps.load() == 2 && asleep(&thread); });
        }
        if (poll_at(fallback, &thread, ms * kMs)) fires.push_back(ms);
      }
      g.release = true;
      g.release.notify_all();
      if (c.woken_on != nullptr) OSWakeQueue(c.woken_on(g));
    });
    ASSERT_EQ(OSSpawnThread(&thread, c.body, &g, nullptr, 0, 10, 0), 1);
    OSUnsuspendThread(&thread);
    EXPECT_EQ(OSWaitForThread(&thread, nullptr), 1);
    poller.join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(synced) << "the game thread never reached its state";
    EXPECT_EQ(c.fires_ms, fires);
    std::size_t said = 0;
    for (std::size_t at = log.find("retrace by the timer"); at != std::string::npos;
         at = log.find("retrace by the timer", at + 1)) {
      ++said;
    }
    EXPECT_EQ(c.fires_ms.size(), said) << log;
  }
}

// A stage load: the game thread waits for a message from a loader thread that waits for three
// retraces first, so every emulated thread sleeps and only the timer's retraces carry the load on.
struct StageLoad {
  OSMessageRing ring{};
  OSMessage slots[1] = {};
  std::atomic<bool> loaded{false};
};

void* Loader(void* argument) {
  auto* load = static_cast<StageLoad*>(argument);
  for (int i = 0; i < 3; ++i) VIAwaitRetrace();
  OSPostMessage(&load->ring, nullptr, kOSMessageBlock);
  return nullptr;
}

void* AwaitTheLoad(void* argument) {
  auto* load = static_cast<StageLoad*>(argument);
  OSMessage message = nullptr;
  OSTakeMessage(&load->ring, &message, kOSMessageBlock);
  load->loaded = true;
  return nullptr;
}

TEST(TestDisplayFallback, AStageLoadWaitingOnRetracesGoesOnWithARetraceEachSecond) {
  testing::internal::CaptureStderr();
  StageLoad load;
  OSSetupMessageRing(&load.ring, load.slots, 1);
  OSThreadRecord game{}, loader{};
  port::retrace_detail::TestFallback fallback;
  std::vector<std::int64_t> fires;
  std::atomic<bool> started{false};
  bool loaded_by_timer = false;
  std::thread poller([&] {
    if (eventually([&] { return started.load() && asleep(&game) && asleep(&loader); })) {
      for (std::int64_t ms = 0; ms <= 10'000 && !load.loaded.load(); ms += 100) {
        if (poll_at(fallback, &game, ms * kMs)) fires.push_back(ms);
        // A woken thread runs on before the next poll, as between the timer's polls.
        eventually([&] { return load.loaded.load() || (asleep(&game) && asleep(&loader)); });
      }
    }
    loaded_by_timer = load.loaded.load();
    // Else the test's own retraces end it, so that the threads end.
    while (!load.loaded.load()) {
      port::retrace_interrupt();
      std::this_thread::yield();
    }
  });
  ASSERT_EQ(OSSpawnThread(&game, AwaitTheLoad, &load, nullptr, 0, 10, 0), 1);
  ASSERT_EQ(OSSpawnThread(&loader, Loader, &load, nullptr, 0, 12, 0), 1);
  OSUnsuspendThread(&game);
  OSUnsuspendThread(&loader);
  started = true;
  EXPECT_EQ(OSWaitForThread(&loader, nullptr), 1);
  EXPECT_EQ(OSWaitForThread(&game, nullptr), 1);
  poller.join();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loaded_by_timer) << "the load did not end in ten seconds of the timer's polls";
  EXPECT_EQ((std::vector<std::int64_t>{1000, 2000, 3000}), fires);
}

}  // namespace
