// Fuzz target of the OS heaps: the input is a sequence of heap operations (allocations of every
// size, valid and invalid; releases of live, released, interior, misaligned, foreign and null
// pointers; growth by adjacent, far, overlapping, tiny and misaligned spans; a second heap made and
// dropped). After every step the heaps must agree with a plain first-fit model of free cells by
// address: the same addresses, the same free bytes from OSCheckHeap and the same allocated blocks
// from OSVisitHeapBlocks. Any difference traps.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "port/console/osheap/os_heap.h"
#include "tests/port/console/osheap/os_heap_reference.h"

// The heap's reports would flood the fuzzer's output (they show when tracing); its panics are faults.
int OSPrintReport(const char* fmt, ...) {
  if (std::getenv("OS_HEAP_OPS_TRACE") == nullptr) return 0;
  va_list args;
  va_start(args, fmt);
  const int n = std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
  return n;
}
void OSPanic(const char*, int, const char*, ...) { __builtin_trap(); }

namespace {

constexpr std::uintptr_t kKiB = 1024;
constexpr std::uintptr_t kMiB = 1024 * kKiB;
constexpr std::uintptr_t kGiB = 1024 * kMiB;
// Table page, then a near area for most spans and a far area more than 1 GiB above it.
constexpr std::uintptr_t kReserve = 4 * kGiB;
constexpr std::uintptr_t kNearStart = 1 * kMiB;
constexpr std::uintptr_t kNearSize = 1 * kGiB;
constexpr std::uintptr_t kFarStart = kGiB * 5 / 2;
constexpr std::uintptr_t kFarSize = kReserve - kFarStart;
constexpr int kHeaps = 2;
constexpr std::uintptr_t kPage = 4096;

[[noreturn]] void Differ() { __builtin_trap(); }

// OS_HEAP_OPS_TRACE=1 prints every step of a reproducer and the first difference.
const bool kTrace = std::getenv("OS_HEAP_OPS_TRACE") != nullptr;

#define TRACE(...) (kTrace ? std::fprintf(stderr, __VA_ARGS__) : 0)

void ExpectAt(bool same, int line) {
  if (same) return;
  TRACE("difference found at line %d\n", line);
  Differ();
}
#define Expect(same) ExpectAt((same), __LINE__)

std::uintptr_t RoundUp(std::uintptr_t v) { return (v + 31) & ~std::uintptr_t{31}; }
std::uintptr_t RoundDown(std::uintptr_t v) { return v & ~std::uintptr_t{31}; }

// The plain first-fit model of one heap, with what the target needs to pick its operations.
struct Model : OSHeapReference {
  bool active = false;
  std::int64_t size = 0;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;  // rounded, as cells cover them
  std::vector<std::uintptr_t> released;                          // pointers once handed out

  void reset() { *this = Model{}; }

  std::uintptr_t allocate(std::ptrdiff_t n) { return active ? OSHeapReference::allocate(n) : 0; }

  void release(std::uintptr_t pointer) {
    if (active && OSHeapReference::release(pointer)) released.push_back(pointer);
  }

  bool overlaps(std::uintptr_t first, std::uintptr_t last) const {
    for (const auto& [a, b] : spans) {
      if (a < last && first < b) return true;
    }
    return false;
  }
};

struct Arena {
  char* base = nullptr;
  Arena() {
    void* at = mmap(nullptr, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) Differ();
    base = static_cast<char*>(at);
  }
  // Every page back to untouched and inaccessible, so that one input's cells never show in the next.
  void clear() {
    if (mmap(base, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != base) Differ();
  }
  void open(std::uintptr_t offset, std::uintptr_t size) {
    const std::uintptr_t first = offset & ~(kPage - 1);
    const std::uintptr_t last = (offset + size + kPage - 1) & ~(kPage - 1);
    if (mprotect(base + first, last - first, PROT_READ | PROT_WRITE) != 0) Differ();
  }
  std::uintptr_t address(std::uintptr_t offset) const { return reinterpret_cast<std::uintptr_t>(base) + offset; }
  std::uintptr_t offsetOf(std::uintptr_t address) const { return address - reinterpret_cast<std::uintptr_t>(base); }
};

Arena& TheArena() {
  static Arena arena;
  return arena;
}

Model g_models[kHeaps];
// Blocks of dropped heaps and of earlier tables: their headers and links are still in place.
std::vector<std::uintptr_t> g_abandoned;

void Abandon(Model& m) {
  for (const auto& [at, size] : m.allocated) {
    if (g_abandoned.size() < 256) g_abandoned.push_back(at + 32);
  }
  m.reset();
}
std::vector<std::pair<std::uintptr_t, std::int32_t>> g_visited;

void Visit(void* pointer, std::int32_t size) { g_visited.emplace_back(reinterpret_cast<std::uintptr_t>(pointer), size); }

void CompareAll() {
  std::vector<std::pair<std::uintptr_t, std::int32_t>> expected;
  for (int h = 0; h < kHeaps; ++h) {
    const Model& m = g_models[h];
    const std::int32_t freeBytes = OSCheckHeap(h);
    TRACE("  heap %d free bytes %d, model %d\n", h, freeBytes, m.active ? m.freeBytes() : -1);
    Expect(freeBytes == (m.active ? m.freeBytes() : -1));
    if (!m.active) continue;
    for (const auto& [at, size] : m.allocated) expected.emplace_back(at + 32, size);
    // The free list itself, cell by cell (OSCheckHeap has vouched for its links).
    const OSHeapRecord& record = reinterpret_cast<const OSHeapRecord*>(TheArena().base)[h];
    auto want = m.free.begin();
    for (const OSHeapCell* cell = record.free; cell != nullptr; cell = cell->next, ++want) {
      Expect(want != m.free.end() && reinterpret_cast<std::uintptr_t>(cell) == want->first && cell->size == want->second);
    }
    Expect(want == m.free.end());
  }
  g_visited.clear();
  Expect(OSVisitHeapBlocks(Visit) == kHeaps);
  std::sort(g_visited.begin(), g_visited.end());
  std::sort(expected.begin(), expected.end());
  Expect(g_visited == expected);
}

std::ptrdiff_t PickSize(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return in.ConsumeIntegralInRange<std::ptrdiff_t>(1, 64);
    case 1:
    case 2: return in.ConsumeIntegralInRange<std::ptrdiff_t>(1, 4096);
    case 3:
    case 4: return in.ConsumeIntegralInRange<std::ptrdiff_t>(1, 256 * 1024);
    case 5: return in.ConsumeIntegralInRange<std::ptrdiff_t>(1, 8 * kMiB);
    case 6: return -in.ConsumeIntegralInRange<std::ptrdiff_t>(0, 64);
    case 7: return INT32_MAX - in.ConsumeIntegralInRange<std::ptrdiff_t>(-64, 128);
    case 8: return in.ConsumeIntegral<std::ptrdiff_t>();
    default: return 32 * in.ConsumeIntegralInRange<std::ptrdiff_t>(0, 4096) - in.ConsumeIntegralInRange<int>(0, 64);
  }
}

// A span (arena offsets) for heap h, or false when none fits. May overlap h's own cells, never
// another active heap's.
bool PickSpan(FuzzedDataProvider& in, int h, std::uintptr_t& start, std::uintptr_t& end) {
  const Arena& arena = TheArena();
  const Model& m = g_models[h];
  std::uintptr_t size;
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: size = in.ConsumeIntegralInRange<std::uintptr_t>(0, 160); break;
    case 1: size = in.ConsumeIntegralInRange<std::uintptr_t>(64, 64 * kKiB); break;
    case 2: size = in.ConsumeIntegralInRange<std::uintptr_t>(64, 8 * kMiB); break;
    case 3: size = in.ConsumeIntegralInRange<std::uintptr_t>(64, 600 * kMiB); break;
    default: size = 32 * in.ConsumeIntegralInRange<std::uintptr_t>(2, 8192); break;
  }
  std::uintptr_t area = kNearStart, areaSize = kNearSize;
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:  // far away
      area = kFarStart;
      areaSize = kFarSize;
      [[fallthrough]];
    case 1:  // anywhere in the area
    case 2:  // in its first MiBs, where maps stay small and quick to make
      if (in.ConsumeIntegralInRange<int>(0, 5) != 0) areaSize = 32 * kMiB;
      if (size > areaSize) size = areaSize;
      start = area + in.ConsumeIntegralInRange<std::uintptr_t>(0, areaSize - size);
      break;
    default: {  // next to, or into, one of h's spans
      if (m.spans.empty()) return false;
      const auto& [a, b] = m.spans[in.ConsumeIntegralInRange<std::size_t>(0, m.spans.size() - 1)];
      const std::uintptr_t first = arena.offsetOf(a), last = arena.offsetOf(b);
      const std::intptr_t shift = in.ConsumeIntegralInRange<std::intptr_t>(-64, 64);
      switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: start = last + shift; break;                          // above
        case 1: start = first - size + shift; break;                  // below
        default: start = first + (last - first) / 2 + shift; break;   // overlapping
      }
      break;
    }
  }
  if (in.ConsumeBool()) start &= ~std::uintptr_t{31};
  end = start + size;
  if (start < kNearStart || end > kReserve || end < start) return false;
  const std::uintptr_t first = RoundUp(arena.address(start)), last = RoundDown(arena.address(end));
  for (int other = 0; other < kHeaps; ++other) {
    if (other != h && g_models[other].active && g_models[other].overlaps(first, last)) return false;
  }
  return true;
}

// What the heap does with a span: false when it refuses it.
bool TakeSpan(Model& m, std::uintptr_t startAddress, std::uintptr_t endAddress, std::uintptr_t& first,
              std::int32_t& size) {
  first = RoundUp(startAddress);
  const std::uintptr_t last = RoundDown(endAddress);
  const std::int64_t room = (INT32_MAX & ~31) - (m.active ? m.size : 0);
  if (last < first || last - first < 64 || static_cast<std::int64_t>(last - first) > room) return false;
  size = static_cast<std::int32_t>(last - first);
  return !m.overlaps(first, last);
}

void MakeHeap(FuzzedDataProvider& in) {
  int slot = 0;
  while (slot < kHeaps && g_models[slot].active) ++slot;
  std::uintptr_t start = 0, end = 0;
  if (!PickSpan(in, slot < kHeaps ? slot : 0, start, end)) return;
  Arena& arena = TheArena();
  arena.open(start, end - start);
  const int heap = OSMakeHeap(reinterpret_cast<void*>(arena.address(start)), reinterpret_cast<void*>(arena.address(end)));
  TRACE("make heap over %#lx .. %#lx: %d\n", static_cast<unsigned long>(arena.address(start)),
        static_cast<unsigned long>(arena.address(end)), heap);
  if (slot == kHeaps) {
    Expect(heap == -1);
    return;
  }
  Model fresh;
  std::uintptr_t first;
  std::int32_t size;
  if (!TakeSpan(fresh, arena.address(start), arena.address(end), first, size)) {
    Expect(heap == -1);
    return;
  }
  Expect(heap == slot);
  Model& m = g_models[slot];
  m.reset();
  m.active = true;
  m.size = size;
  m.free[first] = size;
  m.spans.emplace_back(first, first + static_cast<std::uintptr_t>(size));
}

void GrowHeap(FuzzedDataProvider& in, int h) {
  std::uintptr_t start = 0, end = 0;
  if (!PickSpan(in, h, start, end)) return;
  Arena& arena = TheArena();
  arena.open(start, end - start);
  TRACE("grow heap %d by %#lx .. %#lx\n", h, static_cast<unsigned long>(arena.address(start)),
        static_cast<unsigned long>(arena.address(end)));
  OSGrowHeap(h, reinterpret_cast<void*>(arena.address(start)), reinterpret_cast<void*>(arena.address(end)));
  Model& m = g_models[h];
  std::uintptr_t first;
  std::int32_t size;
  if (!m.active || !TakeSpan(m, arena.address(start), arena.address(end), first, size)) return;
  m.size += size;
  m.spans.emplace_back(first, first + static_cast<std::uintptr_t>(size));
  m.insertFree(first, size);
}

// Any pointer the heap may be handed: only ever one whose header lies in accessible memory.
std::uintptr_t PickPointer(FuzzedDataProvider& in, int h) {
  const Model& m = g_models[h];
  const Model& other = g_models[(h + 1) % kHeaps];
  const auto pick = [&in](const auto& map) {
    auto it = map.begin();
    std::advance(it, in.ConsumeIntegralInRange<std::size_t>(0, map.size() - 1));
    return *it;
  };
  switch (in.ConsumeIntegralInRange<int>(0, 10)) {
    case 0: return 0;
    case 10:
      if (!g_abandoned.empty()) return g_abandoned[in.ConsumeIntegralInRange<std::size_t>(0, g_abandoned.size() - 1)];
      return 0;
    case 1:
      if (!m.released.empty()) return m.released[in.ConsumeIntegralInRange<std::size_t>(0, m.released.size() - 1)];
      return 0;
    case 2:
    case 3:
      if (!m.allocated.empty()) {
        const auto [at, size] = pick(m.allocated);
        // 32-byte steps land on old headers inside the block; others are misaligned.
        const std::uintptr_t step = in.ConsumeBool() ? 32 : 1;
        return at + 32 + step * in.ConsumeIntegralInRange<std::uintptr_t>(1, static_cast<std::uintptr_t>(size - 32) / step);
      }
      return 0;
    case 4:
      if (!other.allocated.empty()) return pick(other.allocated).first + 32;
      return 0;
    case 5:
      if (!m.free.empty()) {
        const auto [at, size] = pick(m.free);
        return at + 32 * in.ConsumeIntegralInRange<std::uintptr_t>(1, static_cast<std::uintptr_t>(size) / 32);
      }
      return 0;
    default:
      if (!m.allocated.empty()) return pick(m.allocated).first + 32;
      return 0;
  }
}

void Run(FuzzedDataProvider& in) {
  Arena& arena = TheArena();
  arena.clear();
  arena.open(0, kPage);
  for (Model& m : g_models) m.reset();
  g_abandoned.clear();
  OSSetupHeaps(arena.base, arena.base + kReserve, kHeaps);
  MakeHeap(in);
  CompareAll();
  while (in.remaining_bytes() > 0) {
    const int h = in.ConsumeIntegralInRange<int>(0, kHeaps - 1);
    Model& m = g_models[h];
    switch (in.ConsumeIntegralInRange<int>(0, 16)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {
        const std::ptrdiff_t size = PickSize(in);
        const auto got = reinterpret_cast<std::uintptr_t>(OSHeapAllocate(h, size));
        const std::uintptr_t want = m.allocate(size);
        TRACE("allocate heap %d size %td: %#lx, model %#lx\n", h, size, static_cast<unsigned long>(got),
              static_cast<unsigned long>(want));
        Expect(got == want);
        break;
      }
      case 6:
      case 7:
      case 8:
      case 9: {
        const std::uintptr_t pointer = PickPointer(in, h);
        TRACE("release heap %d pointer %#lx (%s)\n", h, static_cast<unsigned long>(pointer),
              m.allocated.count(pointer - 32) != 0 ? "live" : "not live");
        OSHeapRelease(h, reinterpret_cast<void*>(pointer));
        if (pointer != 0) m.release(pointer);
        break;
      }
      case 10:
      case 11: GrowHeap(in, h); break;
      case 12: MakeHeap(in); break;
      case 13:
        if (h != 0 || in.ConsumeBool()) {
          TRACE("drop heap %d\n", h);
          OSDropHeap(h);
          Abandon(m);
        }
        break;
      case 14: {
        // Indexes outside the table are refused.
        const int bad = in.ConsumeBool() ? -1 - in.ConsumeIntegralInRange<int>(0, 3) : kHeaps + in.ConsumeIntegralInRange<int>(0, 3);
        Expect(OSHeapAllocate(bad, 64) == nullptr);
        OSHeapRelease(bad, reinterpret_cast<void*>(PickPointer(in, h)));
        OSGrowHeap(bad, arena.base + kNearStart, arena.base + kNearStart + 4096);
        Expect(OSCheckHeap(bad) == -1);
        OSDumpHeap(bad);
        break;
      }
      case 15:
        // A new table over the same memory: the old heaps' blocks stay behind, headers intact.
        TRACE("new table\n");
        OSSetupHeaps(arena.base, arena.base + kReserve, kHeaps);
        for (Model& model : g_models) Abandon(model);
        break;
      default: OSDumpHeap(h); break;
    }
    CompareAll();
  }
  OSSetupHeaps(nullptr, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Run(in);
  return 0;
}
