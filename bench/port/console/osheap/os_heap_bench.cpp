// The OS heap on the engine's allocation trace against glibc malloc/free on the same sizes, bare
// and with the emulated-OS mutex the engine's heaps take around every call. Every run checks its
// results: an allocation that fails or a heap that does not check out ends the benchmark with an
// error instead of a time.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "port/console/os/os_sync.h"
#include "port/console/osheap/os_heap.h"
#include "tests/port/console/osheap/os_heap_trace.h"

namespace {

// Runs the trace (round and round) for as long as the benchmark asks; false when an allocation
// failed.
template <typename Allocate, typename Release>
bool RunMix(benchmark::State& state, Allocate allocate, Release release) {
  const std::vector<os_heap_trace::Step>& steps = os_heap_trace::Steps();
  std::vector<void*> slots(os_heap_trace::kSlots, nullptr);
  std::size_t i = 0;
  bool failed = false;
  for (auto _ : state) {
    const os_heap_trace::Step& step = steps[i];
    i = (i + 1) & (steps.size() - 1);
    void*& slot = slots[step.slot];
    if (slot != nullptr) {
      release(slot);
      slot = nullptr;
    } else {
      slot = allocate(step.size);
      failed |= slot == nullptr;
      benchmark::DoNotOptimize(slot);
    }
  }
  for (void*& slot : slots) {
    if (slot != nullptr) release(slot);
  }
  state.SetItemsProcessed(state.iterations());
  return !failed;
}

// Long-lived blocks below the mix with `holes` small free cells between them, which every first
// fit of the mix passes over, as in a heap that has run for a while (0: none). Returns the lasting
// blocks, to be released after the mix.
template <typename Allocate, typename Release>
std::vector<void*> FragmentFor(int holes, Allocate allocate, Release release, bool& failed) {
  std::vector<void*> lasting;
  std::vector<void*> gone;
  for (int i = 0; i < holes; ++i) {
    gone.push_back(allocate(1));  // 64-byte cells: too small for all but the smallest requests
    lasting.push_back(allocate(1));
    failed |= gone.back() == nullptr || lasting.back() == nullptr;
  }
  for (void* p : gone) release(p);
  return lasting;
}

// One heap over a 16 MiB arena; after the mix every block is back and the heap must check out as
// one free cell again.
template <typename Wrap>
void RunOSHeap(benchmark::State& state, Wrap wrap) {
  constexpr std::size_t kArena = 16u << 20;
  void* arena = std::aligned_alloc(32, kArena);
  char* start = static_cast<char*>(OSSetupHeaps(arena, static_cast<char*>(arena) + kArena, 1));
  const int heap = OSMakeHeap(start, static_cast<char*>(arena) + kArena);
  const std::int32_t fresh = OSCheckHeap(heap);
  auto allocate = [heap, wrap](std::uint32_t n) { return wrap([&] { return OSHeapAllocate(heap, n); }); };
  auto release = [heap, wrap](void* p) { wrap([&] { OSHeapRelease(heap, p); return p; }); };
  bool failed = false;
  std::vector<void*> lasting = FragmentFor(static_cast<int>(state.range(0)), allocate, release, failed);
  const bool allocated = RunMix(state, allocate, release) && !failed;
  for (void* p : lasting) release(p);
  const std::int32_t after = OSCheckHeap(heap);
  OSSetupHeaps(nullptr, nullptr, 0);
  std::free(arena);
  if (!allocated) state.SkipWithError("an allocation failed");
  if (fresh < 0 || after != fresh) state.SkipWithError("the heap does not check out after the mix");
}

void BM_OSHeapMix(benchmark::State& state) {
  RunOSHeap(state, [](auto call) { return call(); });
}
BENCHMARK(BM_OSHeapMix)->ArgName("holes")->Arg(0)->Arg(2000);

// As the engine calls it: the heap's emulated-OS mutex around every call (the benchmark's thread
// is the default emulated thread).
void BM_OSHeapMixLocked(benchmark::State& state) {
  static OSMutexRecord mutex;
  OSSetupMutex(&mutex);
  RunOSHeap(state, [](auto call) {
    OSLockMutex(&mutex);
    auto result = call();
    OSReleaseMutex(&mutex);
    return result;
  });
  if (mutex.owner != nullptr || mutex.lockCount != 0) state.SkipWithError("the mutex is still held");
}
BENCHMARK(BM_OSHeapMixLocked)->ArgName("holes")->Arg(0)->Arg(2000);

void BM_MallocMix(benchmark::State& state) {
  auto allocate = [](std::uint32_t n) { return std::malloc(n); };
  auto release = [](void* p) { std::free(p); };
  bool failed = false;
  std::vector<void*> lasting = FragmentFor(static_cast<int>(state.range(0)), allocate, release, failed);
  const bool allocated = RunMix(state, allocate, release) && !failed;
  for (void* p : lasting) release(p);
  if (!allocated) state.SkipWithError("an allocation failed");
}
BENCHMARK(BM_MallocMix)->ArgName("holes")->Arg(0)->Arg(2000);

// The lock alone: the emulated-OS mutex against a host mutex.
void BM_OSMutexLockRelease(benchmark::State& state) {
  OSMutexRecord mutex;
  OSSetupMutex(&mutex);
  for (auto _ : state) {
    OSLockMutex(&mutex);
    benchmark::DoNotOptimize(mutex.lockCount);
    OSReleaseMutex(&mutex);
  }
  if (mutex.owner != nullptr || mutex.lockCount != 0) state.SkipWithError("the mutex is still held");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OSMutexLockRelease);

void BM_HostMutexLockRelease(benchmark::State& state) {
  std::mutex mutex;
  int guarded = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> guard(mutex);
    benchmark::DoNotOptimize(++guarded);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostMutexLockRelease);

}  // namespace

BENCHMARK_MAIN();
