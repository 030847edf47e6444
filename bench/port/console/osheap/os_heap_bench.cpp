// An OS-heap allocation/release mix against glibc malloc/free on the same sequence of sizes.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "port/console/osheap/os_heap.h"

namespace {

// The engine's pattern: mostly small objects, now and then a buffer of a few KiB, released in an
// order unrelated to allocation. Each step toggles one of 512 slots.
struct Step {
  std::uint32_t slot;
  std::uint32_t size;
};

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = [] {
    std::mt19937 rng(2024);
    std::vector<Step> s(1 << 16);
    for (Step& step : s) {
      step.slot = rng() % 512;
      step.size = (rng() % 16) == 0 ? 512 + rng() % 4096 : 8 + rng() % 248;
    }
    return s;
  }();
  return steps;
}

template <typename Allocate, typename Release>
void RunMix(benchmark::State& state, Allocate allocate, Release release) {
  const std::vector<Step>& steps = Steps();
  std::vector<void*> slots(512, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const Step& step = steps[i];
    i = (i + 1) & (steps.size() - 1);
    void*& slot = slots[step.slot];
    if (slot != nullptr) {
      release(slot);
      slot = nullptr;
    } else {
      slot = allocate(step.size);
      benchmark::DoNotOptimize(slot);
    }
  }
  for (void*& slot : slots) {
    if (slot != nullptr) release(slot);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OSHeapMix(benchmark::State& state) {
  constexpr std::size_t kArena = 16u << 20;
  void* arena = std::aligned_alloc(32, kArena);
  char* start = static_cast<char*>(OSSetupHeaps(arena, static_cast<char*>(arena) + kArena, 1));
  int heap = OSMakeHeap(start, static_cast<char*>(arena) + kArena);
  RunMix(
      state, [heap](std::uint32_t n) { return OSHeapAllocate(heap, n); },
      [heap](void* p) { OSHeapRelease(heap, p); });
  if (OSCheckHeap(heap) < 0) state.SkipWithError("heap inconsistent after the mix");
  OSSetupHeaps(nullptr, nullptr, 0);
  std::free(arena);
}
BENCHMARK(BM_OSHeapMix);

void BM_MallocMix(benchmark::State& state) {
  RunMix(state, [](std::uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocMix);

}  // namespace

BENCHMARK_MAIN();
