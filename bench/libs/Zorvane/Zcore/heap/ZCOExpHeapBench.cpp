// Expanded heap against glibc malloc on the same trace of allocations and releases (see
// tools/fixtures/heap), both through one replay loop. Each side counts its failed allocations and
// the heap checks itself after the run, so a side that fails cannot look fast. After the usual
// table, each heap run's ratio to malloc per repetition is printed as min / median / max.
//
//   kvr_zcore_heap_bench             (9 interleaved repetitions unless told otherwise)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "tools/fixtures/heap/heap_trace.h"

namespace {

using heap_fixture::allocationTrace;
using heap_fixture::kTraceSlots;
using heap_fixture::TraceOp;

constexpr std::uint32_t kHeapAddress = 0x82000000u;
constexpr std::uint32_t kHeapSize = 32u << 20;

// Runs the trace once per iteration; `alloc` (size, slot) and `release` (pointer). Returns the
// number of failed allocations.
template <typename Alloc, typename Release>
std::int64_t replay(benchmark::State& state, Alloc&& alloc, Release&& release) {
  std::vector<void*> slots(kTraceSlots, nullptr);
  const std::vector<TraceOp>& ops = allocationTrace();
  std::int64_t failures = 0;
  for (auto _ : state) {
    for (const TraceOp& op : ops) {
      if (op.size != 0) {
        void* p = alloc(op.size, op.slot);
        failures += p == nullptr;
        slots[op.slot] = p;
      } else {
        release(slots[op.slot]);
      }
    }
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
  return failures;
}

// Argument 0: every allocation from the head. 1: every fourth slot allocates from the tail.
void BM_ExpHeapTrace(benchmark::State& state) {
  alignas(16) static unsigned char record[sizeof(ZCOExpHeap)];
  auto* heap = ::new (record)
      ZCOExpHeap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHeapAddress)), kHeapSize, nullptr, false);
  const bool withTail = state.range(0) != 0;
  allocationTrace();
  const std::int64_t failures = replay(
      state, [&](std::uint32_t size, int slot) { return heap->alloc(size, withTail && slot % 4 == 0 ? -16 : 0); },
      [&](void* p) { heap->free(p); });
  // The trace ends with every block released: one free block over the whole heap.
  if (failures != 0) {
    state.SkipWithError("allocations failed");
  } else if (!heap->check() || !heap->isEmpty() || heap->totalFreeSize() != static_cast<std::int32_t>(kHeapSize - 32)) {
    state.SkipWithError("the heap is damaged after the trace");
  }
  heap->~ZCOExpHeap();
}
BENCHMARK(BM_ExpHeapTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MallocTrace(benchmark::State& state) {
  allocationTrace();
  const std::int64_t failures =
      replay(state, [](std::uint32_t size, int) { return std::malloc(size); }, [](void* p) { std::free(p); });
  if (failures != 0) state.SkipWithError("allocations failed");
}
BENCHMARK(BM_MallocTrace)->Unit(benchmark::kMillisecond);

// Pairs each repetition's heap run with the malloc run of the same repetition (interleaved runs of
// one repetition lie close together in time).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        mTimes[run.run_name.str()].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("expanded heap / malloc, head allocations (goal <= 1.5)", "BM_ExpHeapTrace/0", "BM_MallocTrace");
    ratio("expanded heap / malloc, every fourth slot from the tail", "BM_ExpHeapTrace/1", "BM_MallocTrace");
  }

private:
  void ratio(const char* label, const std::string& measured, const std::string& baseline) {
    const std::vector<double>& a = mTimes[measured];
    const std::vector<double>& b = mTimes[baseline];
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return;
    std::vector<double> r;
    for (std::size_t i = 0; i < n; ++i) r.push_back(a[i] / b[i]);
    std::sort(r.begin(), r.end());
    std::printf("%s: min %.2f, median %.2f, max %.2f over %zu repetitions\n", label, r.front(), r[n / 2], r.back(), n);
  }

  std::map<std::string, std::vector<double>> mTimes;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  const auto given = [&](const char* prefix) {
    return std::any_of(args.begin(), args.end(),
                       [&](char* a) { return std::strncmp(a, prefix, std::strlen(prefix)) == 0; });
  };
  if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
