// The OS heap on the engine's allocation trace against glibc malloc/free on the same sizes, bare and
// the way the engine calls them: the engine's operator new with the OS-backed heap named, and its
// operator delete (owner lookup, host-thread checks, preemption point), against the same
// operators sending the allocation to the process heap; and a bare heap of the same cell format
// under a host mutex, the floor of that format with none of the OS heap's indexing. Every run checks its results: an
// allocation that fails or a heap that does not check out ends the benchmark with an error
// instead of a time. Every benchmark warms up first. After the table the ratios of the pairs
// named in main are printed from the repetitions' CPU times, min / median / max (random
// interleaving puts a pair's runs close together).
//
//   kvr_console_osheap_bench          (9 interleaved repetitions unless told otherwise)
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOStdHeap.h"
#include "bench/ratio_reporter.h"
#include "port/console/os/os.h"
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

template <typename Allocate, typename Release>
bool RunFragmentedMix(benchmark::State& state, int holes, Allocate allocate, Release release) {
  bool failed = false;
  std::vector<void*> lasting = FragmentFor(holes, allocate, release, failed);
  const bool allocated = RunMix(state, allocate, release) && !failed;
  for (void* p : lasting) release(p);
  return allocated;
}

// One heap over a 16 MiB arena of the process heap; after the mix every block is back and the heap
// must check out as one free cell again.
void RunOSHeap(benchmark::State& state, int holes) {
  constexpr std::size_t kArena = 16u << 20;
  void* arena = std::aligned_alloc(32, kArena);
  char* start = static_cast<char*>(OSSetupHeaps(arena, static_cast<char*>(arena) + kArena, 1));
  const int heap = OSMakeHeap(start, static_cast<char*>(arena) + kArena);
  const std::int32_t fresh = OSCheckHeap(heap);
  auto allocate = [heap](std::uint32_t n) { return OSHeapAllocate(heap, n); };
  auto release = [heap](void* p) { OSHeapRelease(heap, p); };
  const bool allocated = RunFragmentedMix(state, holes, allocate, release);
  const std::int32_t after = OSCheckHeap(heap);
  OSSetupHeaps(nullptr, nullptr, 0);
  std::free(arena);
  if (!allocated) state.SkipWithError("an allocation failed");
  if (fresh < 0 || after != fresh) state.SkipWithError("the heap does not check out after the mix");
}

void BM_OSHeap(benchmark::State& state) { RunOSHeap(state, 0); }
BENCHMARK(BM_OSHeap)->MinWarmUpTime(0.1);
void BM_OSHeapHoles(benchmark::State& state) { RunOSHeap(state, 2000); }
BENCHMARK(BM_OSHeapHoles)->MinWarmUpTime(0.1);

void BM_Malloc(benchmark::State& state) {
  auto allocate = [](std::uint32_t n) { return std::malloc(n); };
  auto release = [](void* p) { std::free(p); };
  if (!RunFragmentedMix(state, 0, allocate, release)) state.SkipWithError("an allocation failed");
}
BENCHMARK(BM_Malloc)->MinWarmUpTime(0.1);

// The same cell format written plainly, under a host mutex: 32-byte headers in place, the free
// cells in address order walked first fit, split when 64 bytes or more remain, the allocated cells
// most recent first, a release checked against its owner tag and merged with both free neighbours.
// What a heap of this format costs with none of the OS heap's indexing; it checks out when its
// free list is one cell over the whole arena again.
class BareFormatHeap {
 public:
  BareFormatHeap(void* start, void* end) {
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + 31) & ~std::uintptr_t{31};
    const auto last = reinterpret_cast<std::uintptr_t>(end) & ~std::uintptr_t{31};
    mFree = reinterpret_cast<OSHeapCell*>(first);
    *mFree = OSHeapCell{nullptr, nullptr, static_cast<std::int32_t>(last - first), 0, {}};
    mSize = mFree->size;
  }

  void* allocate(std::ptrdiff_t size) {
    if (size <= 0 || size > INT32_MAX - 63) return nullptr;
    const auto need = static_cast<std::int32_t>((size + 63) & ~std::ptrdiff_t{31});
    std::lock_guard<std::mutex> guard(mMutex);
    OSHeapCell* cell = mFree;
    while (cell != nullptr && cell->size < need) cell = cell->next;
    if (cell == nullptr) return nullptr;
    if (cell->size - need >= kOSHeapMinCell) {
      auto* rest = reinterpret_cast<OSHeapCell*>(reinterpret_cast<char*>(cell) + need);
      *rest = OSHeapCell{cell->prev, cell->next, cell->size - need, 0, {}};
      replace(cell, rest);
      cell->size = need;
    } else {
      replace(cell, cell->next);
      if (cell->next != nullptr) cell->next->prev = cell->prev;
    }
    cell->prev = nullptr;
    cell->next = mAllocated;
    if (mAllocated != nullptr) mAllocated->prev = cell;
    mAllocated = cell;
    cell->owner = kOwner;
    return cell + 1;
  }

  // False for a pointer that is no live block of this heap.
  bool release(void* pointer) {
    OSHeapCell* cell = static_cast<OSHeapCell*>(pointer) - 1;
    std::lock_guard<std::mutex> guard(mMutex);
    if (cell->owner != kOwner || (cell->prev != nullptr ? cell->prev->next != cell : mAllocated != cell)) return false;
    cell->owner = 0;
    if (cell->next != nullptr) cell->next->prev = cell->prev;
    (cell->prev != nullptr ? cell->prev->next : mAllocated) = cell->next;
    OSHeapCell* prev = nullptr;
    OSHeapCell* next = mFree;
    while (next != nullptr && next < cell) prev = std::exchange(next, next->next);
    cell->prev = prev;
    cell->next = next;
    (prev != nullptr ? prev->next : mFree) = cell;
    if (next != nullptr) next->prev = cell;
    if (next != nullptr && reinterpret_cast<char*>(cell) + cell->size == reinterpret_cast<char*>(next)) {
      cell->size += next->size;
      cell->next = next->next;
      if (cell->next != nullptr) cell->next->prev = cell;
    }
    if (prev != nullptr && reinterpret_cast<char*>(prev) + prev->size == reinterpret_cast<char*>(cell)) {
      prev->size += cell->size;
      prev->next = cell->next;
      if (prev->next != nullptr) prev->next->prev = prev;
    }
    return true;
  }

  bool whole() const { return mAllocated == nullptr && mFree != nullptr && mFree->next == nullptr && mFree->size == mSize; }

 private:
  static constexpr std::uint32_t kOwner = 0x4F534831;
  // `cell`'s place in the free list taken by `by` (whose own links are already set).
  void replace(OSHeapCell* cell, OSHeapCell* by) {
    (cell->prev != nullptr ? cell->prev->next : mFree) = by;
    if (by != nullptr && by->next != nullptr) by->next->prev = by;
  }

  std::mutex mMutex;
  OSHeapCell* mFree = nullptr;
  OSHeapCell* mAllocated = nullptr;
  std::int32_t mSize = 0;
};

void RunBareFormatHeap(benchmark::State& state, int holes) {
  constexpr std::size_t kArena = 16u << 20;
  void* arena = std::aligned_alloc(32, kArena);
  bool refused = false;
  {
    BareFormatHeap heap(arena, static_cast<char*>(arena) + kArena);
    auto allocate = [&heap](std::uint32_t n) { return heap.allocate(n); };
    auto release = [&heap, &refused](void* p) { refused |= !heap.release(p); };
    const bool allocated = RunFragmentedMix(state, holes, allocate, release);
    if (!allocated) state.SkipWithError("an allocation failed");
    if (refused || !heap.whole()) state.SkipWithError("the bare heap does not check out after the mix");
  }
  std::free(arena);
}

void BM_BareFormatHeap(benchmark::State& state) { RunBareFormatHeap(state, 0); }
BENCHMARK(BM_BareFormatHeap)->MinWarmUpTime(0.1);
void BM_BareFormatHeapHoles(benchmark::State& state) { RunBareFormatHeap(state, 2000); }
BENCHMARK(BM_BareFormatHeapHoles)->MinWarmUpTime(0.1);

// The engine's heap tree as the game builds it: the root over the whole arena with the OS heap
// table below it, made once in main.
struct EngineArena {
  void* table = nullptr;
  void* end = nullptr;
  ZCOExpHeap* root = nullptr;
};
EngineArena gEngine;

// The engine's operators on this thread, which must be the default emulated thread.
bool OnGameThread(benchmark::State& state) {
  if (gEngine.root == nullptr) {
    state.SkipWithError("no engine root heap");
    return false;
  }
  if (!zco_os::callerIsGameThread()) {
    state.SkipWithError("the benchmark does not run on an emulated thread");
    return false;
  }
  return true;
}

// An OS-backed heap of the engine (16 MiB of the root, behind a 128 KiB system heap as at start-up),
// allocated from with the heap named and released through operator delete's body.
void RunEngineOSHeap(benchmark::State& state, int holes) {
  if (!OnGameThread(state)) return;
  // The bare runs replace the process's heap table with their own; this puts the engine's back.
  OSSetupHeaps(gEngine.table, gEngine.end, 1);
  ZCOExpHeap* system = ZCOExpHeap::create(128u << 10, gEngine.root, false);
  ZCOStdHeap* heap = ZCOStdHeap::create(16u << 20, gEngine.root, false);
  if (system == nullptr || heap == nullptr || heap->mOSHeap < 0) {
    state.SkipWithError("the engine heaps could not be made");
    return;
  }
  const std::int32_t fresh = OSCheckHeap(heap->mOSHeap);
  auto allocate = [heap](std::uint32_t n) { return ZCOHeap::newImpl(n, 0, heap); };
  auto release = [](void* p) { ZCOHeap::deleteImpl(p); };
  const bool allocated = RunFragmentedMix(state, holes, allocate, release);
  const std::int32_t after = OSCheckHeap(heap->mOSHeap);
  heap->~ZCOStdHeap();
  ZCOHeap::free(heap, gEngine.root);
  system->destroy();
  if (!allocated) state.SkipWithError("an allocation failed");
  if (fresh < 0 || after != fresh) state.SkipWithError("the heap does not check out after the mix");
  if (!gEngine.root->check() || !gEngine.root->isEmpty()) state.SkipWithError("the root heap is not empty again");
}

void BM_EngineOSHeap(benchmark::State& state) { RunEngineOSHeap(state, 0); }
BENCHMARK(BM_EngineOSHeap)->MinWarmUpTime(0.1);
void BM_EngineOSHeapHoles(benchmark::State& state) { RunEngineOSHeap(state, 2000); }
BENCHMARK(BM_EngineOSHeapHoles)->MinWarmUpTime(0.1);

// The same operators sending the allocation to the process heap, as they do inside a malloc scope.
void BM_EngineMalloc(benchmark::State& state) {
  if (!OnGameThread(state)) return;
  ZCOHeap::beginMallocScope();
  auto allocate = [](std::uint32_t n) { return ZCOHeap::newImpl(n, 0, nullptr); };
  auto release = [](void* p) { ZCOHeap::deleteImpl(p); };
  const bool allocated = RunFragmentedMix(state, 0, allocate, release);
  ZCOHeap::endMallocScope();
  if (!allocated) state.SkipWithError("an allocation failed");
}
BENCHMARK(BM_EngineMalloc)->MinWarmUpTime(0.1);

// The emulated-OS mutex alone against a host mutex.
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
BENCHMARK(BM_OSMutexLockRelease)->MinWarmUpTime(0.1);

void BM_HostMutexLockRelease(benchmark::State& state) {
  std::mutex mutex;
  int guarded = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> guard(mutex);
    benchmark::DoNotOptimize(++guarded);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostMutexLockRelease)->MinWarmUpTime(0.1);

}  // namespace

int main(int argc, char** argv) {
  gEngine.table = reinterpret_cast<void*>(static_cast<std::uintptr_t>(OSArenaStart()));
  gEngine.end = reinterpret_cast<void*>(static_cast<std::uintptr_t>(OSArenaEnd()));
  // The root heap's set-up lines are not the benchmark's.
  std::fflush(stdout);
  const int out = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  gEngine.root = ZCOExpHeap::buildRootHeap(1, false);
  std::fflush(stdout);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  for (int fd : {out, null}) {
    if (fd >= 0) close(fd);
  }
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  // Ratios of the repetitions' CPU times per step, which a loaded machine disturbs less than real
  // times.
  kvr::bench::RatioReporter reporter(
      {
          {"OS heap / malloc, both through the engine's operators (hold 1.86-1.93)", "BM_EngineOSHeap",
           "BM_EngineMalloc"},
          {"OS heap through the engine's operators / a bare heap of the same format under a mutex",
           "BM_EngineOSHeap", "BM_BareFormatHeap"},
          {"bare heap of the same format under a mutex / malloc alone", "BM_BareFormatHeap", "BM_Malloc"},
          {"OS heap with 2000 holes, the engine's operators / the bare heap with them", "BM_EngineOSHeapHoles",
           "BM_BareFormatHeapHoles"},
          {"OS heap through the engine's operators / malloc alone", "BM_EngineOSHeap", "BM_Malloc"},
          {"OS heap / malloc, both alone", "BM_OSHeap", "BM_Malloc"},
          {"OS heap, the engine's operators / alone", "BM_EngineOSHeap", "BM_OSHeap"},
          {"OS heap with 2000 holes, the engine's operators / alone", "BM_EngineOSHeapHoles", "BM_OSHeapHoles"},
      },
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
