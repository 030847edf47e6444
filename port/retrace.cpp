// Retrace state shared by the interrupt, the retrace wait and the VI calls; the wait of threads
// other than the game main thread.
#include "port/retrace.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "port/interp_test_display.h"
#include "port/later_subsystems.h"
#include "port/prof.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/malloc_scope.h"

namespace port {
namespace {

// Written by the timer thread (interrupt) and by the main thread (fast forward); waits read it
// under the interrupt lock, so no retrace is missed between the check and the sleep.
std::atomic<std::uint32_t> g_retrace_count{0};
std::atomic<std::int64_t> g_last_retrace{0};
std::atomic<std::int64_t> g_period_ns{kNtscRetracePeriodNs};
std::atomic<int> g_interrupt_slot{-1};
std::atomic<VIRetraceCallback> g_post_retrace{nullptr};
std::atomic<std::uint64_t> g_main_thread{0};
OSThreadQueueRecord g_queue{};

// Game main thread only (VIAwaitRetrace, the scene framework's copy note on the drawing thread,
// which is the game main thread while one emulated thread runs at a time).
// Read by other threads too (the bug-report console readers stamp lines with it).
std::atomic<std::uint32_t> g_frame_count{0};
bool g_game_copied = false;
bool g_logic_copied = false;
std::atomic<bool> g_handed_over{false};

// Host threads that run no emulated thread cannot sleep on the retrace queue: they wait here, and
// every rise of the retrace count wakes them. Never destroyed: the timer thread signals it until
// the process ends.
struct HostRetraceWait {
  std::mutex lock;
  std::condition_variable changed;
};
HostRetraceWait& host_wait() {
  static HostRetraceWait* wait = platform::host_new<HostRetraceWait>();
  return *wait;
}

// After every change of the retrace count. Taking the lock orders the change before a waiter's
// check under it, so a waiter that saw the old count is already waiting when the signal comes.
void signal_host_waiters() {
  HostRetraceWait& wait = host_wait();
  { const std::lock_guard<std::mutex> guard(wait.lock); }
  wait.changed.notify_all();
}

}  // namespace

std::uint32_t frame_count() { return g_frame_count.load(std::memory_order_relaxed); }

namespace {
std::atomic<std::uint32_t> g_play_began{0};
}  // namespace
void note_play_began(std::uint32_t frame) {
  std::uint32_t none = 0;
  g_play_began.compare_exchange_strong(none, frame);
}
std::uint32_t play_began_frame() { return g_play_began.load(); }
void set_frame_count_for_test(std::uint32_t n) { g_frame_count.store(n, std::memory_order_relaxed); }

void set_retrace_period(std::int64_t period_ns) {
  g_period_ns.store(period_ns);
  if (test_display::on()) return;  // the fallback keeps its own period
  if (const int slot = g_interrupt_slot.load(); slot >= 0) OSSetPeriodicInterruptPeriod(slot, period_ns);
}

std::int64_t retrace_period_ns() { return g_period_ns.load(); }
std::int64_t last_retrace_time() { return g_last_retrace.load(std::memory_order_acquire); }
std::uint64_t game_main_thread_id() { return g_main_thread.load(std::memory_order_relaxed); }
OSThreadQueueRecord* retrace_queue() { return &g_queue; }

namespace retrace_detail {

bool TestFallback::poll(const OSThreadRecord* main_thread, std::int64_t now_ns) {
  const OSThreadWait wait = OSThreadWaitOf(main_thread);
  if (!wait.waiting || wait.queue == &g_queue) {
    mBlocked = false;
    return false;
  }
  if (!mBlocked || wait.wait != mWait) {
    mBlocked = true;
    mWait = wait.wait;
    mSince = now_ns;
    return false;
  }
  if (now_ns - mSince < kTestFallbackAfterNs) return false;
  mSince = now_ns;  // the next one after another second of the same wait
  std::fprintf(stderr, "[port] test display: retrace by the timer\n");
  retrace_interrupt();
  return true;
}

}  // namespace retrace_detail

namespace {
// The test display's retraces come when the game thread waits for them; the timer polls for a
// game thread asleep on something else meanwhile.
constexpr std::int64_t kTestFallbackPeriodNs = 100'000'000;
std::atomic<const OSThreadRecord*> g_main_record{nullptr};
void test_fallback_interrupt() {
  // Only this handler polls: the timer thread runs one handler at a time.
  static retrace_detail::TestFallback fallback;
  if (const OSThreadRecord* main_thread = g_main_record.load(std::memory_order_acquire); main_thread != nullptr) {
    fallback.poll(main_thread, static_cast<std::int64_t>(platform::monotonic_ns()));
  }
}
void test_retrace_in_interrupt(void*) { retrace_interrupt(); }
}  // namespace

void register_retrace_interrupt() {
  g_main_thread.store(platform::current_thread_id());
  OSClearThreadQueue(&g_queue);
  if (test_display::on()) {
    g_main_record.store(OSCurrentThread(), std::memory_order_release);
    test_display::stamp_retrace(0);
    g_interrupt_slot.store(OSAddPeriodicInterrupt(test_fallback_interrupt, kTestFallbackPeriodNs));
    return;
  }
  g_interrupt_slot.store(OSAddPeriodicInterrupt(retrace_interrupt, g_period_ns.load()));
}

void fire_test_retrace() { OSRunWithInterruptsBlocked(test_retrace_in_interrupt, nullptr); }

void retrace_interrupt() {
  const std::int64_t now = test_display::on()
                               ? test_display::stamp_retrace(g_period_ns.load() * static_cast<std::int64_t>(platform::perf_frequency()) / 1'000'000'000)
                               : static_cast<std::int64_t>(platform::perf_counter());
  g_last_retrace.store(now, std::memory_order_release);
  const std::uint32_t count = g_retrace_count.fetch_add(1) + 1;
  signal_host_waiters();
  if (VIRetraceCallback callback = g_post_retrace.load(); callback != nullptr) callback(count);
  OSEnableDeferredCompletions();
  prof::mark_retrace(now);
  OSWakeQueue(&g_queue);
}

void note_display_copy() {
  if (interp::in_display_frame()) return;
  g_game_copied = true;
  g_logic_copied = true;
}

namespace retrace_detail {
void add_fast_forward_retrace() {
  g_retrace_count.fetch_add(1);
  signal_host_waiters();
}
std::uint32_t next_frame_number() { return g_frame_count.fetch_add(1, std::memory_order_relaxed) + 1; }
bool take_frame_handed_over() { return g_handed_over.exchange(false); }
bool game_copied_a_frame() { return g_game_copied; }
bool logic_frame_copied() { return g_logic_copied; }
void clear_logic_frame_copied() { g_logic_copied = false; }
}  // namespace retrace_detail

void await_retrace_off_main_thread() {
  if (OSInInterruptHandler() != 0) {
    // A handler, or code holding the interrupt lock for one: the retrace cannot come while it
    // waits, so it returns at once.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      std::fprintf(stderr, "[port] VIAwaitRetrace in interrupt context returns without waiting\n");
    }
    return;
  }
  if (OSHostThreadRunsEmulatedThread() == 0) {
    HostRetraceWait& wait = host_wait();
    std::unique_lock<std::mutex> guard(wait.lock);
    const std::uint32_t c = g_retrace_count.load();
    wait.changed.wait(guard, [c] { return g_retrace_count.load() != c; });
    return;
  }
  const int state = OSBlockInterrupts();
  const std::uint32_t c = VIRetraceCount();
  while (VIRetraceCount() == c) OSSleepOnQueue(&g_queue);
  OSSetInterruptState(state);
}

}  // namespace port

std::uint32_t VIRetraceCount() { return port::g_retrace_count.load(); }
void VICommitSettings() { port::g_handed_over.store(true); }
// The picture reaches the screen through the graphics layer, not through this address.
void VIQueueFrameBuffer(std::uint32_t) {}
std::uint32_t VINextField() { return 1; }
void VISetBlanking(int) {}

VIRetraceCallback VIInstallPostRetraceCallback(VIRetraceCallback callback) {
  const int state = OSBlockInterrupts();
  VIRetraceCallback previous = port::g_post_retrace.exchange(callback);
  OSSetInterruptState(state);
  return previous;
}
