// Expanded heap against glibc malloc on the same trace of allocations and releases (see
// tools/fixtures/heap), both through one replay loop. Each side counts its failed allocations and
// the heap checks itself after the run, so a side that fails cannot look fast.
//
// Two forms: each side alone (BM_ExpHeapTrace, BM_MallocTrace: absolute times), and both sides in
// every iteration, one right after the other in alternating order (BM_ExpHeapOverMalloc), so that
// a busy machine slows both alike; its "ratio" counter is the median over its iterations of the
// heap's CPU time over malloc's. After the usual table the reporter prints, per heap mode, the
// ratio of the CPU times min / median / max over the repetitions of both forms. Every benchmark
// warms up first.
//
//   kvr_zcore_heap_bench             (9 interleaved repetitions unless told otherwise)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <time.h>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/heap/heap_trace.h"

namespace {

using heap_fixture::allocationTrace;
using heap_fixture::kTraceSlots;
using heap_fixture::TraceOp;

constexpr std::uint32_t kHeapAddress = 0x82000000u;
constexpr std::uint32_t kHeapSize = 32u << 20;

// Replays the whole trace once; `alloc` (size, slot) and `release` (pointer). Returns the number
// of failed allocations.
template <typename Alloc, typename Release>
std::int64_t replayOnce(std::vector<void*>& slots, Alloc&& alloc, Release&& release) {
  std::int64_t failures = 0;
  for (const TraceOp& op : allocationTrace()) {
    if (op.size != 0) {
      void* p = alloc(op.size, op.slot);
      failures += p == nullptr;
      slots[op.slot] = p;
    } else {
      release(slots[op.slot]);
    }
  }
  benchmark::DoNotOptimize(slots.data());
  return failures;
}

// The engine heap under test, over console memory no test program gives to the arena.
class TraceHeap {
public:
  // Every allocation from the head, or every fourth slot from the tail.
  explicit TraceHeap(bool withTail)
      : mHeap(::new (sRecord) ZCOExpHeap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHeapAddress)),
                                         kHeapSize, nullptr, false)),
        mWithTail(withTail) {}
  ~TraceHeap() { mHeap->~ZCOExpHeap(); }
  TraceHeap(const TraceHeap&) = delete;
  TraceHeap& operator=(const TraceHeap&) = delete;

  std::int64_t replay(std::vector<void*>& slots) {
    return replayOnce(
        slots, [&](std::uint32_t size, int slot) { return mHeap->alloc(size, mWithTail && slot % 4 == 0 ? -16 : 0); },
        [&](void* p) { mHeap->free(p); });
  }

  // The trace ends with every block released: one free block over the whole heap.
  bool intact() {
    return mHeap->check() && mHeap->isEmpty() && mHeap->totalFreeSize() == static_cast<std::int32_t>(kHeapSize - 32);
  }

private:
  alignas(16) static inline unsigned char sRecord[sizeof(ZCOExpHeap)];
  ZCOExpHeap* mHeap;
  bool mWithTail;
};

std::int64_t replayMalloc(std::vector<void*>& slots) {
  return replayOnce(slots, [](std::uint32_t size, int) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void finish(benchmark::State& state, std::int64_t failures, TraceHeap* heap) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(allocationTrace().size()));
  if (failures != 0) {
    state.SkipWithError("allocations failed");
  } else if (heap != nullptr && !heap->intact()) {
    state.SkipWithError("the heap is damaged after the trace");
  }
}

// Argument 0: every allocation from the head. 1: every fourth slot allocates from the tail.
void BM_ExpHeapTrace(benchmark::State& state) {
  TraceHeap heap(state.range(0) != 0);
  std::vector<void*> slots(kTraceSlots, nullptr);
  std::int64_t failures = 0;
  for (auto _ : state) failures += heap.replay(slots);
  finish(state, failures, &heap);
}
BENCHMARK(BM_ExpHeapTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_MallocTrace(benchmark::State& state) {
  std::vector<void*> slots(kTraceSlots, nullptr);
  std::int64_t failures = 0;
  for (auto _ : state) failures += replayMalloc(slots);
  finish(state, failures, nullptr);
}
BENCHMARK(BM_MallocTrace)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The calling thread's CPU time in seconds.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Both sides each iteration; the iteration's time is both replays.
void BM_ExpHeapOverMalloc(benchmark::State& state) {
  TraceHeap heap(state.range(0) != 0);
  std::vector<void*> slots(kTraceSlots, nullptr);
  std::vector<double> ratios;
  std::vector<double> heapTimes;
  std::vector<double> mallocTimes;
  std::int64_t failures = 0;
  for (auto _ : state) {
    const bool heapFirst = ratios.size() % 2 != 0;
    double heapTime = 0;
    double mallocTime = 0;
    for (int side = 0; side < 2; ++side) {
      const double start = threadSeconds();
      if ((side == 0) == heapFirst) {
        failures += heap.replay(slots);
        heapTime = threadSeconds() - start;
      } else {
        failures += replayMalloc(slots);
        mallocTime = threadSeconds() - start;
      }
    }
    ratios.push_back(heapTime / mallocTime);
    heapTimes.push_back(heapTime);
    mallocTimes.push_back(mallocTime);
  }
  finish(state, failures, &heap);
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    // Each side's median CPU time of one replay, in ms: which side moved when the ratio does.
    for (auto* times : {&heapTimes, &mallocTimes}) std::sort(times->begin(), times->end());
    state.counters["heap_ms"] = 1e3 * heapTimes[heapTimes.size() / 2];
    state.counters["malloc_ms"] = 1e3 * mallocTimes[mallocTimes.size() / 2];
  }
}
BENCHMARK(BM_ExpHeapOverMalloc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// Per heap mode: the ratio of each repetition's heap run to its malloc run (CPU times) (interleaved runs of one
// repetition lie close together in time), and the paired benchmark's ratio counter.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The function and its argument, without the warm-up's part of the name.
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      mTimes[name].push_back(run.GetAdjustedCPUTime());
      const auto counter = run.counters.find("ratio");
      if (counter != run.counters.end()) mPaired[name].push_back(counter->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const struct {
      const char* label;
      const char* heap;
      const char* paired;
    } modes[] = {
        {"head allocations (goal <= 1.5)", "BM_ExpHeapTrace/0", "BM_ExpHeapOverMalloc/0"},
        {"every fourth slot from the tail (goal <= 1.5)", "BM_ExpHeapTrace/1", "BM_ExpHeapOverMalloc/1"},
    };
    for (const auto& mode : modes) {
      std::vector<double> separate;
      const std::vector<double>& a = mTimes[mode.heap];
      const std::vector<double>& b = mTimes["BM_MallocTrace"];
      for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) separate.push_back(a[i] / b[i]);
      print(std::string("expanded heap / malloc, ") + mode.label + ", separate runs", separate);
      print(std::string("expanded heap / malloc, ") + mode.label + ", paired in each iteration", mPaired[mode.paired]);
    }
  }

private:
  static void print(const std::string& label, std::vector<double> ratios) {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s: min %.2f, median %.2f, max %.2f over %zu repetitions\n", label.c_str(), ratios.front(),
                ratios[ratios.size() / 2], ratios.back(), ratios.size());
  }

  std::map<std::string, std::vector<double>> mTimes;
  std::map<std::string, std::vector<double>> mPaired;
};

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  allocationTrace();  // built once, outside every timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
