// How late the timer thread fires the two periodic interrupts the game runs on, the retrace
// (16.68 ms) and an audio DMA period (5 ms), and what it costs: each firing's lateness behind its
// due time, as percentiles per interrupt, and the timer thread's own CPU time as a share of one
// core over the run (the kernel's run-time account of that thread, read from /proc).
//
//   os_timer_probe [--seconds=S]     (default 5; the harness's --benchmark_min_time=S sets the same,
//                                     and its other --benchmark_ options are ignored)
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_local.h"
#include "port/console/os/os_time.h"

namespace {

constexpr std::int64_t kRetracePeriodNs = 16'683'350;
constexpr std::int64_t kAudioPeriodNs = 5'000'000;
constexpr std::size_t kMaxSamples = 1 << 16;

struct Probe {
  int slot = -1;
  std::vector<std::int64_t> lateTicks;  // reserved up front: the handler never allocates
  std::atomic<std::size_t> count{0};
};
Probe gRetrace, gAudio;
std::atomic<long> gTimerTid{0};

// Runs on the timer thread, which also moves the slot's next firing, so reading it here races with
// nothing. The firing just handled was due one period before the next one.
void Record(Probe& p) {
  const std::int64_t now = OSSchedulerClock();
  const OSPeriodicInterruptSlot& slot = OSTimer().periodic[p.slot];
  const std::size_t i = p.count.load(std::memory_order_relaxed);
  if (i < p.lateTicks.size()) {
    p.lateTicks[i] = now - (slot.nextFiring - slot.period);
    p.count.store(i + 1, std::memory_order_release);
  }
  gTimerTid.store(static_cast<long>(syscall(SYS_gettid)), std::memory_order_relaxed);
}
void OnRetrace() { Record(gRetrace); }
void OnAudio() { Record(gAudio); }

// The thread's time on a processor so far, in nanoseconds (the first field of schedstat).
std::int64_t ThreadRunNs(long tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  long long ns = -1;
  if (std::fscanf(f, "%lld", &ns) != 1) ns = -1;
  std::fclose(f);
  return ns;
}

void Report(const char* what, Probe& p, std::size_t skip) {
  const std::size_t n = p.count.load(std::memory_order_acquire);
  std::vector<double> us;
  for (std::size_t i = std::min(skip, n); i < n; ++i) us.push_back(static_cast<double>(p.lateTicks[i]) * 1e6 / kOSTicksPerSecond);
  if (us.empty()) {
    std::printf("%s: no firings\n", what);
    return;
  }
  std::sort(us.begin(), us.end());
  const auto at = [&us](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
  std::printf("%s lateness over %zu firings: p50 %.2f us, p99 %.2f us, max %.2f us\n", what, us.size(), at(0.5),
              at(0.99), us.back());
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5.0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    for (const std::string_view key : {"--seconds=", "--benchmark_min_time="}) {
      if (arg.starts_with(key)) seconds = std::atof(argv[i] + key.size());
    }
    if (!arg.starts_with("--seconds=") && !arg.starts_with("--benchmark_")) seconds = -1;
  }
  if (!(seconds > 0.0 && seconds < 3600.0)) {
    std::fprintf(stderr, "usage: os_timer_probe [--seconds=S]  (S more than 0, less than 3600)\n");
    return 2;
  }
  gRetrace.lateTicks.resize(kMaxSamples);
  gAudio.lateTicks.resize(kMaxSamples);
  gRetrace.slot = OSAddPeriodicInterrupt(OnRetrace, kRetracePeriodNs);
  gAudio.slot = OSAddPeriodicInterrupt(OnAudio, kAudioPeriodNs);
  // Let the first firings name the timer thread and the cadence settle before counting.
  while (gAudio.count.load() < 4 || gRetrace.count.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const long tid = gTimerTid.load();
  const std::size_t skipRetrace = gRetrace.count.load(), skipAudio = gAudio.count.load();
  const std::int64_t run0 = ThreadRunNs(tid);
  const auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const std::int64_t run1 = ThreadRunNs(tid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  Report("retrace", gRetrace, skipRetrace);
  Report("audio", gAudio, skipAudio);
  if (run0 < 0 || run1 < 0) {
    std::printf("timer thread CPU: unreadable (/proc/self/task/%ld/schedstat)\n", tid);
    return 1;
  }
  std::printf("timer thread CPU: %.2f %% of a core over %.1f s\n", 100.0 * static_cast<double>(run1 - run0) / (wall * 1e9),
              wall);
  std::fflush(stdout);
  std::_Exit(0);
}
