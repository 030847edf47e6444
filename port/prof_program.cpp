// The process's frame profiler: its set-up, the timing sites' entry points and the per-frame
// report, with the console OS's hooks, the disc and ARQ counters and the two threads it starts.
#include <time.h>

#include "port/console/aram/ar.h"
#include "port/console/os/os_prof.h"
#include "port/console/os/os_thread.h"
#include "port/disc/readahead.h"
#include "port/hitch_watchdog.h"
#include "platform/clock.h"
#include "platform/crash_log.h"
#include "platform/malloc_scope.h"
#include "port/prof.h"
#include "port/samp.h"

namespace port::prof {

namespace {

// Created once by start() before the mode is set, never destroyed: timing sites on other threads
// may still use it at exit.
std::atomic<FrameProfiler*> g_profiler{nullptr};

void os_add_time(int category, std::int64_t counts) { add_time(category, counts); }
std::uint64_t running_host_thread() { return OSRunningHostThreadId(); }

}  // namespace

Sources program_sources() {
  Sources sources;
  sources.clock = {&now, static_cast<std::int64_t>(platform::perf_frequency())};
  sources.print = [](const char* line) { crash::log_printf("%s", line); };
  sources.load_counters = [] {
    disc::ReadaheadStats r{};
    disc::readahead_stats(r);
    std::uint64_t completions = 0, holds = 0;
    audio::dma_stats(&completions, &holds);
    return LoadCounters{{r.hits, r.misses, r.prefetch_waits, r.prefetched, r.direct_reads,
                         static_cast<std::int64_t>(completions), static_cast<std::int64_t>(holds)}};
  };
  sources.cpu_time_ns = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return sources;
}

void start() {
  const Options options = options_from_environment();
  if (options.mode == 0) return;
  auto* profiler = new FrameProfiler(options, program_sources());
  g_profiler.store(profiler, std::memory_order_release);
  detail::g_mode.store(options.mode, std::memory_order_release);
  OSSetProfiler(&now, &os_add_time, options.mode == 2);
  crash::log_printf("[prof] KVR_PORT_PROFILE on: summary every %d presented frames\n", options.summary_frames);
}

void add_time(int category, std::int64_t ticks) {
  if (FrameProfiler* p = g_profiler.load(std::memory_order_acquire)) p->add_time(category, ticks);
}

void add_time_bytes(int category, std::int64_t ticks, std::uint64_t bytes) {
  if (FrameProfiler* p = g_profiler.load(std::memory_order_acquire)) p->add_time(category, ticks, bytes);
}

void mark_retrace(std::int64_t counter) {
  if (mode() == 0) return;
  g_profiler.load(std::memory_order_acquire)->mark_retrace(counter);
}

void note_frame_start() {
  if (mode() == 0) return;
  g_profiler.load(std::memory_order_acquire)->note_frame_start();
}

void begin_load(std::int32_t state, std::int32_t area, std::int32_t scenario) {
  if (mode() == 0) return;
  g_profiler.load(std::memory_order_acquire)->begin_load(state, area, scenario);
}

void mark_first_frame() {
  if (mode() == 0) return;
  g_profiler.load(std::memory_order_acquire)->mark_first_frame();
}

void report_and_watchdog() {
  if (mode() == 0) return;
  // The game thread presents with a stage's heap current; the sampler and the watchdog started
  // here live for the process.
  const platform::MallocScope host_memory;
  FrameProfiler* profiler = g_profiler.load(std::memory_order_acquire);
  const bool first = profiler->present();
  if (first) samp::start();
  if (mode() != 3) return;
  if (first) {
    watchdog::start(profiler->options().hitch_ms, profiler->options().all_threads,
                    {&running_host_thread, &OSProfDumpGameThread});
  }
  watchdog::note_present(now());
}

}  // namespace port::prof
