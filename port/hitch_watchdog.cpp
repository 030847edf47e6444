// Hitch watchdog: the stall check and its thread.
#include "port/hitch_watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/crash_log.h"
#include "platform/stack_print.h"
#include "platform/thread.h"
#include "platform/malloc_scope.h"

namespace port::watchdog {

// Finds stalls by polling. The presenting thread stores its id and the time through note_present,
// and a separate thread wakes about every 10 ms and compares that time with the clock in check().
// The two share atomics, so presenting a frame takes no lock. start() builds the process-wide
// instance, publishes it through an atomic pointer and launches the thread; stop() sets a flag
// under the lock, wakes the thread and joins it.
HitchWatchdog::HitchWatchdog(prof::Clock clock, double threshold_ms, bool all_threads, ThreadQueries queries)
    : m_clock(clock), m_threshold_ms(threshold_ms), m_all_threads(all_threads), m_queries(queries) {}

void HitchWatchdog::note_present(std::uint64_t main_thread, std::int64_t now) {
  m_main_thread.store(main_thread, std::memory_order_relaxed);
  // Stored last, with release: a check() that reads this time by acquire also sees the thread id
  // stored before it.
  m_last_present.store(now, std::memory_order_release);
}

bool HitchWatchdog::check() {
  const std::int64_t last = m_last_present.load(std::memory_order_acquire);
  const std::uint64_t main = m_main_thread.load(std::memory_order_relaxed);
  // Zero means nothing was presented yet. A time equal to m_reported belongs to a stall already
  // printed, so the next report needs a new present first.
  if (last == 0 || main == 0 || last == m_reported) return false;
  // Ticks to milliseconds: 2,500,000 ticks at a frequency of 10,000,000 give 250 ms.
  const double elapsed = static_cast<double>(m_clock.now() - last) * 1000.0 / static_cast<double>(m_clock.frequency);
  if (elapsed <= m_threshold_ms || m_reports.load(std::memory_order_relaxed) >= kMaxReports) return false;
  m_reports.fetch_add(1, std::memory_order_relaxed);
  crash::log_printf("[prof] hitch: no frame presented for %.0f ms; main thread is at:\n", elapsed);
  crash::print_thread_stack(main);
  if (m_all_threads) {
    m_queries.dump_game_threads();
  } else if (const std::uint64_t running = m_queries.running_host_thread(); running != 0 && running != main) {
    crash::log_printf("[prof] hitch: the game thread holding the CPU is at:\n");
    crash::print_thread_stack(running);
  }
  m_reported = last;
  return true;
}

namespace {

// Never destroyed: the thread is stopped at exit, but a late note_present must still find it.
struct Process {
  HitchWatchdog* watchdog = nullptr;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  platform::HostThread thread;
};
Process& process() {
  static Process* p = platform::host_new<Process>();
  return *p;
}
std::atomic<HitchWatchdog*> g_watchdog{nullptr};

void run() {
  Process& p = process();
  std::unique_lock<std::mutex> hold(p.lock);
  while (!p.wake.wait_for(hold, std::chrono::milliseconds(10), [&p] { return p.stopping; })) {
    // Released during the check, because printing stacks can take long and stop() needs this lock
    // to set its flag.
    hold.unlock();
    p.watchdog->check();
    hold.lock();
  }
}

}  // namespace

void start(double threshold_ms, bool all_threads, ThreadQueries queries) {
  Process& p = process();
  // The instance stays set even when the thread could not start, so a later call does not try
  // again.
  if (p.watchdog != nullptr) return;
  p.watchdog = new HitchWatchdog({&prof::now, static_cast<std::int64_t>(platform::perf_frequency())}, threshold_ms,
                                 all_threads, queries);
  g_watchdog.store(p.watchdog, std::memory_order_release);
  p.thread.set_stack_size(64 * 1024);
  std::string error;
  if (!p.thread.start("kvr-hitch", platform::ThreadPriority::AboveNormal, run, error)) {
    crash::log_printf("[prof] hitch watchdog not started: %s\n", error.c_str());
    return;
  }
  std::atexit(stop);
}

void note_present(std::int64_t now) {
  if (HitchWatchdog* w = g_watchdog.load(std::memory_order_acquire)) w->note_present(platform::current_thread_id(), now);
}

void stop() {
  Process& p = process();
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.stopping = true;
  }
  p.wake.notify_all();
  p.thread.join();
}

}  // namespace port::watchdog
