// The frame profiler's cost per frame: the same frame of work with every timing site on (mode 3:
// two counter reads and four atomic additions per site, the frame's row and the summaries) beside
// the profiler off (one load of the mode per site). A frame is 200 timed pieces of work of about
// 8 us each, more timing sites per unit of work than a game frame has. Since a shared machine's
// noise on whole frames is larger than the profiler's cost, the sites are also timed alone (on and
// off), and their difference is set against the frame without the profiler. Repetitions are
// interleaved; each repetition's ratios are printed as min / median / max (goal: below 1.02).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/clock.h"
#include "port/prof.h"

namespace {

constexpr int kRepetitions = 9;
constexpr int kSitesPerFrame = 200;
constexpr int kWorkSteps = 6000;  // about 8 us of dependent arithmetic

std::uint32_t g_state = 1;

__attribute__((noinline)) std::uint32_t work(std::uint32_t seed) {
  std::uint32_t x = seed;
  for (int i = 0; i < kWorkSteps; ++i) x = x * 1664525u + 1013904223u + (x >> 13);
  return x;
}

port::prof::FrameProfiler& profiler() {
  static port::prof::FrameProfiler* p = [] {
    port::prof::Options options;
    options.mode = 3;
    options.summary_frames = 300;
    port::prof::Sources sources;
    sources.clock = {&port::prof::now, static_cast<std::int64_t>(platform::perf_frequency())};
    sources.print = [](const char*) {};  // the summaries are formatted, not shown
    sources.load_counters = [] { return port::prof::LoadCounters{}; };
    sources.cpu_time_ns = [] {
      timespec t{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return new port::prof::FrameProfiler(options, sources);
  }();
  return *p;
}

// One frame of the game: the timing site pattern of the program around every piece of work.
void frame(const std::atomic<int>& mode, port::prof::FrameProfiler& p) {
  for (int site = 0; site < kSitesPerFrame; ++site) {
    const int category = site % port::prof::kCategoryCount;
    std::int64_t t = 0;
    if (mode.load(std::memory_order_relaxed) != 0) t = port::prof::now();
    g_state = work(g_state);
    if (mode.load(std::memory_order_relaxed) != 0) {
      p.add_time(category, port::prof::now() - t, category == port::prof::kDvd ? 2048 : 0);
    }
  }
  if (mode.load(std::memory_order_relaxed) != 0) p.present();
  benchmark::DoNotOptimize(g_state);
}

void BM_FrameProfilerOff(benchmark::State& state) {
  static const std::atomic<int> off{0};
  for (auto _ : state) frame(off, profiler());
}

void BM_FrameProfilerOn(benchmark::State& state) {
  static const std::atomic<int> on{3};
  for (auto _ : state) frame(on, profiler());
}

// The sites alone, without the work between them: what the profiler itself costs per frame,
// free of the noise that a shared machine adds to the whole frames.
void sites_only(const std::atomic<int>& mode, port::prof::FrameProfiler& p) {
  for (int site = 0; site < kSitesPerFrame; ++site) {
    const int category = site % port::prof::kCategoryCount;
    std::int64_t t = 0;
    if (mode.load(std::memory_order_relaxed) != 0) t = port::prof::now();
    benchmark::ClobberMemory();
    if (mode.load(std::memory_order_relaxed) != 0) {
      p.add_time(category, port::prof::now() - t, category == port::prof::kDvd ? 2048 : 0);
    }
  }
  if (mode.load(std::memory_order_relaxed) != 0) p.present();
}

void BM_SitesOnlyOff(benchmark::State& state) {
  static const std::atomic<int> off{0};
  for (auto _ : state) sites_only(off, profiler());
}

void BM_SitesOnlyOn(benchmark::State& state) {
  static const std::atomic<int> on{3};
  for (auto _ : state) sites_only(on, profiler());
}

BENCHMARK(BM_FrameProfilerOff)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_SitesOnlyOff)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_SitesOnlyOn)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_FrameProfilerOn)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  kvr::bench::RatioReporter reporter;  // us per frame
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto find = [&](const char* name) { return reporter.times(name); };
  const auto print_spread = [](const char* what, const std::vector<double>& values, const char* unit) {
    kvr::bench::print_spread(what, values, unit, 4);
  };
  const std::vector<double> off = find("BM_FrameProfilerOff");
  const std::vector<double> on = find("BM_FrameProfilerOn");
  const std::vector<double> ratio = kvr::bench::ratios(on, off);
  std::printf("\n%zu interleaved repetitions of a frame of %d timed pieces of work\n", ratio.size(), kSitesPerFrame);
  print_spread("profiler off", off, " us/frame");
  print_spread("profiler on, every site", on, " us/frame");
  print_spread("time ratio on / off", ratio, "");
  // The profiler's own cost per frame (sites on less sites off) against the frame with it off.
  const std::vector<double> sites_off = find("BM_SitesOnlyOff");
  const std::vector<double> sites_on = find("BM_SitesOnlyOn");
  std::vector<double> share;
  for (std::size_t i = 0; i < std::min({off.size(), sites_off.size(), sites_on.size()}); ++i) {
    share.push_back(1.0 + (sites_on[i] - sites_off[i]) / off[i]);
  }
  print_spread("profiler's own cost per frame", sites_on, " us/frame");
  print_spread("time ratio (frame off + own cost) / frame off", share, "");
  return 0;
}
