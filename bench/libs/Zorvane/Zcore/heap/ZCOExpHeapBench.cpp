// Expanded heap against glibc malloc on the same trace of allocations and releases (see
// tools/fixtures/heap). Each side counts its failed allocations and the heap checks itself after
// the run, so a side that fails cannot look fast.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "tools/fixtures/heap/heap_trace.h"

namespace {

using heap_fixture::allocationTrace;
using heap_fixture::kTraceSlots;
using heap_fixture::TraceOp;

constexpr std::uint32_t kHeapAddress = 0x82000000u;
constexpr std::uint32_t kHeapSize = 32u << 20;

// Argument 0: every allocation from the head. 1: every fourth slot allocates from the tail.
void BM_ExpHeapTrace(benchmark::State& state) {
  alignas(16) static unsigned char record[sizeof(ZCOExpHeap)];
  auto* heap = ::new (record)
      ZCOExpHeap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHeapAddress)), kHeapSize, nullptr, false);
  const bool withTail = state.range(0) != 0;
  std::vector<void*> slots(kTraceSlots, nullptr);
  const std::vector<TraceOp>& ops = allocationTrace();
  std::int64_t failures = 0;
  for (auto _ : state) {
    for (const TraceOp& op : ops) {
      if (op.size != 0) {
        void* p = heap->alloc(op.size, withTail && op.slot % 4 == 0 ? -16 : 0);
        failures += p == nullptr;
        slots[op.slot] = p;
      } else {
        heap->free(slots[op.slot]);
      }
    }
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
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
  std::vector<void*> slots(kTraceSlots, nullptr);
  const std::vector<TraceOp>& ops = allocationTrace();
  std::int64_t failures = 0;
  for (auto _ : state) {
    for (const TraceOp& op : ops) {
      if (op.size != 0) {
        void* p = std::malloc(op.size);
        failures += p == nullptr;
        slots[op.slot] = p;
      } else {
        std::free(slots[op.slot]);
      }
    }
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
  if (failures != 0) state.SkipWithError("allocations failed");
}
BENCHMARK(BM_MallocTrace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
