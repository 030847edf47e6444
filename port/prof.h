// Frame and load profiler (KVR_PORT_PROFILE): timing sites all over the program add their time to
// 18 categories; once per presented frame the totals become a row, every N rows a "[prof]" summary,
// and after each change of the application's state a load report. Mode 3 adds the hitch watchdog.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace port::prof {

enum Category : int {
  kDirect = 0,
  kMove,
  kGxGen,
  kSetupObjects,
  kViWait,
  kWakeLatency,
  kFifo,
  kEndFrame,
  kBeginFrame,
  kAudio,
  kHandoff,
  kInterruptWait,
  kIrqLate,
  kPreempt,
  kDvd,
  kYaz0,
  kSwap,
  kHeap,
};
inline constexpr int kCategoryCount = 18;

namespace detail {
extern std::atomic<int> g_mode;
}

// 0 off, 1 categories and reports, 2 also the console OS's detailed preemption reports, 3 also
// the hitch watchdog. A timing site costs this one load while the profiler is off:
//   if (prof::mode()) { t = prof::now(); work; if (prof::mode()) prof::add_time(c, prof::now() - t); }
inline int mode() { return detail::g_mode.load(std::memory_order_relaxed); }

// Reads the switches and turns the profiler on; the programs run it right after the crash handlers.
void start();
// The performance counter (nanoseconds).
std::int64_t now();
void add_time(int category, std::int64_t ticks);
void add_time_bytes(int category, std::int64_t ticks, std::uint64_t bytes);
// The retrace interrupt's time, and the main thread running again after the retrace wait.
void mark_retrace(std::int64_t counter);
void note_frame_start();
// A change of the application's state starts a load measurement; the new state's first frame of
// logic marks the stage ready.
void begin_load(std::int32_t state, std::int32_t area, std::int32_t scenario);
void mark_first_frame();
// Once per presented display frame, on the main thread.
void report_and_watchdog();

// ---- The machinery behind the functions above (one process-wide instance); tests make their own
// with a settable clock and a sink for the lines.

struct Options {
  int mode = 0;
  int summary_frames = 300;
  double hitch_ms = 150.0;
  bool all_threads = false;
};
// KVR_PORT_PROFILE, KVR_PORT_PROFILE_N, KVR_PORT_PROFILE_HITCH_MS, KVR_PORT_PROFILE_ALL.
Options options_from_environment();

struct Clock {
  std::int64_t (*now)();
  std::int64_t frequency;  // counts per second
};

// The counters a load report subtracts its baselines from: the read-ahead cache's hits, misses,
// waits, prefetched chunks and direct reads, then the ARQ's completions and holds.
struct LoadCounters {
  std::int64_t value[7];
};

struct Sources {
  Clock clock;
  std::function<void(const char* line)> print;
  std::function<LoadCounters()> load_counters;
  // Processor time of the process in nanoseconds.
  std::function<std::int64_t()> cpu_time_ns;
};
// The program's: the performance counter, the crash log, the disc and ARQ counters, the process's
// processor time.
Sources program_sources();

class FrameProfiler {
 public:
  FrameProfiler(const Options& options, Sources sources);

  // Any thread, lock-free.
  void add_time(int category, std::int64_t ticks, std::uint64_t bytes = 0);
  void mark_retrace(std::int64_t counter);
  void note_frame_start();
  // Main thread.
  void begin_load(std::int32_t state, std::int32_t area, std::int32_t scenario);
  void mark_first_frame();
  // Main thread, once per presented frame: true for the first sampled frame (the second call).
  bool present();

  const Options& options() const { return m_options; }

 private:
  void print_load_report(std::int64_t now);
  void print_summary(std::int64_t now);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Options m_options;
  Sources m_sources;
  double m_ms_per_tick;

  std::atomic<std::int64_t> m_frame_ticks[kCategoryCount] = {};
  std::atomic<std::int64_t> m_frame_calls[kCategoryCount] = {};
  std::atomic<std::int64_t> m_load_ticks[kCategoryCount] = {};
  std::atomic<std::int64_t> m_load_calls[kCategoryCount] = {};
  std::atomic<std::int64_t> m_load_bytes[kCategoryCount] = {};
  std::atomic<std::int64_t> m_retrace_time{0};

  // Main thread only.
  std::vector<double> m_rows;   // N rows of 20: categories, present interval, main busy
  std::vector<double> m_calls;  // N rows of 18
  int m_row = 0;
  bool m_started = false;  // the first present only starts the clock
  std::uint32_t m_presented = 0;
  std::int64_t m_previous_present = 0;
  std::int64_t m_window_start = 0;
  std::int64_t m_cpu_at_summary = -1;

  bool m_load_active = false;
  bool m_stage_ready_seen = false;
  std::int64_t m_load_start = 0;
  std::int64_t m_stage_ready = 0;
  std::int32_t m_state = 0, m_area = 0, m_scenario = 0;
  LoadCounters m_load_base{};
};

}  // namespace port::prof
