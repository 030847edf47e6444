// Hitch watchdog (KVR_PORT_PROFILE=3): when no frame was presented for longer than the threshold,
// prints where the main thread and the emulated thread holding the processor are.
#pragma once

#include <atomic>
#include <cstdint>

#include "port/prof.h"

namespace port::watchdog {

// What the watchdog asks the console OS: the host thread of the emulated thread that holds the
// processor (0 for none), and the dump of every emulated thread with its stack.
struct ThreadQueries {
  std::uint64_t (*running_host_thread)();
  void (*dump_game_threads)();
};

// The watchdog's decision and report; its thread runs check() every 10 ms. Tests drive one with a
// settable clock.
class HitchWatchdog {
 public:
  static constexpr int kMaxReports = 40;

  HitchWatchdog(prof::Clock clock, double threshold_ms, bool all_threads, ThreadQueries queries);
  // Main thread, at every presented frame.
  void note_present(std::uint64_t main_thread, std::int64_t now);
  // Reports a stall once, while it lasts and is longer than the threshold; true when it reported.
  bool check();
  int reports() const { return m_reports.load(std::memory_order_relaxed); }

 private:
  prof::Clock m_clock;
  double m_threshold_ms;
  bool m_all_threads;
  ThreadQueries m_queries;
  std::atomic<std::uint64_t> m_main_thread{0};
  std::atomic<std::int64_t> m_last_present{0};
  std::int64_t m_reported = 0;  // watchdog thread only
  std::atomic<int> m_reports{0};
};

// The process-wide watchdog: started by the profiler at its first sampled frame; stopped and
// joined at exit.
void start(double threshold_ms, bool all_threads, ThreadQueries queries);
void note_present(std::int64_t now);
void stop();

}  // namespace port::watchdog
