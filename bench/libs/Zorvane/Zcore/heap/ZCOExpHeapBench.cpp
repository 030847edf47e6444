// Expanded heap against glibc malloc on the same trace of allocations and releases: mostly small
// objects, some loader-sized buffers, a working set of a few thousand live blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "Zcore/ZCOExpHeap.h"

namespace {

constexpr std::uint32_t kHeapAddress = 0x82000000u;
constexpr std::uint32_t kHeapSize = 32u << 20;
constexpr int kSlots = 4096;
constexpr int kOps = 200000;

struct Op {
  int slot;
  std::uint32_t size;  // 0: release the slot
};

const std::vector<Op>& trace() {
  static const std::vector<Op> ops = [] {
    std::mt19937 rng(12345);
    std::vector<Op> out;
    std::vector<bool> live(kSlots, false);
    out.reserve(kOps);
    while (out.size() < static_cast<std::size_t>(kOps)) {
      const int slot = static_cast<int>(rng() % kSlots);
      if (live[slot]) {
        out.push_back({slot, 0});
        live[slot] = false;
        continue;
      }
      const std::uint32_t kind = rng() % 100;
      std::uint32_t size = kind < 70 ? 8 + rng() % 120 : kind < 95 ? 128 + rng() % 1920 : 2048 + rng() % 30000;
      out.push_back({slot, size});
      live[slot] = true;
    }
    for (int slot = 0; slot < kSlots; ++slot) {
      if (live[slot]) out.push_back({slot, 0});
    }
    return out;
  }();
  return ops;
}

void BM_ExpHeapTrace(benchmark::State& state) {
  alignas(16) static unsigned char record[sizeof(ZCOExpHeap)];
  auto* heap = ::new (record)
      ZCOExpHeap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHeapAddress)), kHeapSize, nullptr, false);
  std::vector<void*> slots(kSlots, nullptr);
  const auto& ops = trace();
  for (auto _ : state) {
    for (const Op& op : ops) {
      if (op.size != 0) {
        slots[op.slot] = heap->alloc(op.size, 0);
      } else {
        heap->free(slots[op.slot]);
      }
    }
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
  heap->~ZCOExpHeap();
}
BENCHMARK(BM_ExpHeapTrace)->Unit(benchmark::kMillisecond);

void BM_MallocTrace(benchmark::State& state) {
  std::vector<void*> slots(kSlots, nullptr);
  const auto& ops = trace();
  for (auto _ : state) {
    for (const Op& op : ops) {
      if (op.size != 0) {
        slots[op.slot] = std::malloc(op.size);
      } else {
        std::free(slots[op.slot]);
      }
    }
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
}
BENCHMARK(BM_MallocTrace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
