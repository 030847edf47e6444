// ARAM as one host block, its block stack, and the DMA queue's delayed, ordered completions.
#include "port/console/aram/ar.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "port/console/aram/host_ring.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_thread.h"
#include "platform/clock.h"
#include "platform/exit_codes.h"

namespace {

constexpr std::int64_t kTransferCostNs = 20'000;
constexpr std::int64_t kBusNsPerByte = 12;
constexpr std::int64_t kHoldRecheckNs = 50'000;
// A completion is held while its poster has used fewer host cycles than this since posting.
constexpr std::uint64_t kHoldCycles = 200'000;
// Linux keeps a thread's processor time, not its cycles: cycles are counted at a nominal 3 GHz.
constexpr std::uint64_t kNominalCyclesPerNs = 3;
// The one-shot pool counts whole ticks of 24.7 ns and truncates; a delivery posted one tick later
// never needs a re-post of zero ticks, which would fire again at once.
constexpr std::int64_t kTickSlackNs = 25;
constexpr std::size_t kQueueEntries = 256;

std::once_flag gMemoryOnce;
std::uint8_t* gMemory = nullptr;

// Block stack: set up and used only by the ARAM manager's constructor.
struct BlockStack {
  std::uint32_t* sizes = nullptr;
  std::uint32_t length = 0;
  std::uint32_t depth = 0;
  std::uint32_t top = kARUserBase;
};
BlockStack gStack;

struct Completion {
  ARQCallback function;
  ARQTransferRecord* record;
  std::int64_t due;
  OSThreadRecord* poster;  // null: posted from interrupt context or a host thread
  clockid_t posterClock;   // the poster's host thread processor-time clock
  std::uint64_t posterCycles;
  std::uint32_t posterPoints;
};

// The ARAM queue lock guards everything here. It is taken before the timer lock (when the
// delivery is posted) and before the scheduler lock (the hold rule's queries), never under them.
struct Queue {
  std::mutex lock;
  HostRing<Completion> ring{kQueueEntries};
  std::int64_t busyUntil = 0;
  bool deliveryPending = false;
  std::uint64_t completions = 0;
  std::uint64_t holds = 0;
};
Queue& TheQueue() {
  static Queue* queue = new (std::malloc(sizeof(Queue))) Queue();
  return *queue;
}

std::atomic<ARQTestClock> gTestClock{nullptr};
std::atomic<ARQTestCycles> gTestCycles{nullptr};

std::int64_t NowNs() {
  if (ARQTestClock clock = gTestClock.load(std::memory_order_acquire)) return clock();
  const double counter = static_cast<double>(platform::perf_counter());
  return static_cast<std::int64_t>(counter * 1e9 / static_cast<double>(platform::perf_frequency()));
}

bool EnvironmentSet(const char* name) { return std::getenv(name) != nullptr; }
bool BusTimeModel() {
  static const bool on = EnvironmentSet("KVR_PORT_ARQ_BUS_TIME");
  return on;
}
bool Unordered() {
  static const bool on = EnvironmentSet("KVR_PORT_ARQ_UNORDERED");
  return on;
}

// The calling host thread's processor-time clock, found once per host thread.
clockid_t OwnClock() {
  thread_local clockid_t clock = [] {
    clockid_t id;
    return pthread_getcpuclockid(pthread_self(), &id) == 0 ? id : clockid_t{-1};
  }();
  return clock;
}

// False when the clock cannot be read (its thread has ended).
bool ReadCycles(clockid_t clock, std::uint64_t* cycles) {
  if (ARQTestCycles test = gTestCycles.load(std::memory_order_acquire)) {
    *cycles = test();
    return true;
  }
  timespec ts;
  if (clock == clockid_t{-1} || clock_gettime(clock, &ts) != 0) return false;
  const auto ns = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
  *cycles = ns * kNominalCyclesPerNs;
  return true;
}

void Deliver(void*);

// Queue lock held.
void PostDelivery(Queue& q, std::int64_t delayNs) {
  q.deliveryPending = true;
  OSPostOneShotInterrupt(Deliver, nullptr, (delayNs > 0 ? delayNs : 0) + kTickSlackNs);
}

// The poster still runs the stretch of code that posted: it is current, has passed no scheduling
// point and has used few cycles since.
bool PosterRunsOn(const Completion& c, OSThreadRecord* running) {
  if (c.poster == nullptr || c.poster != running) return false;
  if (OSThreadSchedulingPoints(c.poster) != c.posterPoints) return false;
  std::uint64_t cycles;
  if (!ReadCycles(c.posterClock, &cycles)) return false;
  return cycles - c.posterCycles < kHoldCycles;
}

// One-shot interrupt on the timer thread, in interrupt context.
void Deliver(void*) {
  Queue& q = TheQueue();
  for (;;) {
    // Read before the queue lock: it takes the scheduler lock.
    OSThreadRecord* running = OSCurrentThread();
    std::unique_lock<std::mutex> guard(q.lock);
    q.deliveryPending = false;
    if (q.ring.empty()) return;
    const Completion head = q.ring.front();
    const std::int64_t now = NowNs();
    if (now < head.due) {
      PostDelivery(q, head.due - now);
      return;
    }
    if (!Unordered() && PosterRunsOn(head, running)) {
      ++q.holds;
      PostDelivery(q, kHoldRecheckNs);
      return;
    }
    q.ring.pop_front();
    ++q.completions;
    guard.unlock();
    if (head.function != nullptr) head.function(head.record);
  }
}

void ScheduleCompletion(ARQTransferRecord* record) {
  Completion c{record->callback, record, 0, nullptr, clockid_t{-1}, 0, 0};
  if (OSInInterruptContext() == 0) {
    c.poster = OSCurrentThread();
    c.posterClock = OwnClock();
    if (!ReadCycles(c.posterClock, &c.posterCycles)) c.posterCycles = 0;
    c.posterPoints = OSThreadSchedulingPoints(c.poster);
  }
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  const std::int64_t now = NowNs();
  const std::int64_t cost = kTransferCostNs + (BusTimeModel() ? kBusNsPerByte * record->length : 0);
  q.busyUntil = (q.busyUntil > now ? q.busyUntil : now) + cost;
  c.due = q.busyUntil;
  // The ring grows rather than drop a completion: a dropped one would leave its requester
  // waiting for ever.
  q.ring.push_back(c);
  if (!q.deliveryPending) PostDelivery(q, c.due - now);
}

std::uint8_t* AramSide(std::uintptr_t address, std::uint32_t length, const char* role) {
  const std::uint32_t offset = static_cast<std::uint32_t>(address) & kARAddressMask;
  if (std::uint64_t{offset} + length > kARMemorySize) {
    OSPanic(__FILE__, __LINE__,
            "ARQSubmitTransfer: ARAM %s 0x%06X (address 0x%lX) + length 0x%X runs past the end of "
            "ARAM (0x%X)",
            role, offset, static_cast<unsigned long>(address), length, kARMemorySize);
  }
  return static_cast<std::uint8_t*>(ARHostAddress(offset));
}

}  // namespace

void AREnsureMemory() {
  std::call_once(gMemoryOnce, [] {
    // Straight from the system (zeroed pages), so that memory that cannot be had is the system's
    // answer in every build, a sanitizer's allocator being no part of it.
    void* memory = mmap(nullptr, kARMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) platform::exit_out_of_memory("no memory for the 16 MiB of ARAM");
    gMemory = static_cast<std::uint8_t*>(memory);
  });
}

void* ARHostAddress(std::uint32_t address) {
  AREnsureMemory();
  return gMemory + (address & kARAddressMask);
}

std::uint32_t ARSetupMemory(std::uint32_t* blockSizes, std::uint32_t length) {
  AREnsureMemory();
  gStack.sizes = blockSizes;
  gStack.length = blockSizes != nullptr ? length : 0;
  gStack.depth = 0;
  return kARUserBase;
}

std::uint32_t ARPushBlock(std::uint32_t size) {
  const std::uint32_t address = gStack.top;
  if (gStack.sizes != nullptr) {
    // The array is the caller's: a push beyond its length would write past it.
    if (gStack.depth >= gStack.length) {
      OSPanic(__FILE__, __LINE__, "ARPushBlock: block %u of size 0x%X does not fit the block-size array of %u entries",
              gStack.depth + 1, size, gStack.length);
    }
    gStack.sizes[gStack.depth++] = size;
  }
  gStack.top += size;
  return address;
}

std::uint32_t ARPopBlock(std::uint32_t* size) {
  std::uint32_t popped = 0;
  if (gStack.sizes != nullptr && gStack.depth > 0) popped = gStack.sizes[--gStack.depth];
  gStack.top -= popped;
  if (size != nullptr) *size = popped;
  return gStack.top;
}

std::uint32_t ARUserBase() { return kARUserBase; }
std::uint32_t ARMemorySize() { return kARMemorySize; }

void ARQSubmitTransfer(ARQTransferRecord* record, std::uintptr_t owner, std::uint32_t direction,
                       std::uint32_t priority, std::uintptr_t source, std::uintptr_t destination,
                       std::uint32_t length, ARQCallback callback) {
  *record = {nullptr, owner, direction, priority, source, destination, length, callback};
  if (direction == 0) {
    std::memmove(AramSide(destination, length, "destination"), reinterpret_cast<const void*>(source), length);
  } else {
    std::memmove(reinterpret_cast<void*>(destination), AramSide(source, length, "source"), length);
  }
  ScheduleCompletion(record);
}

void ARQTestSetClock(ARQTestClock nowNs, ARQTestCycles posterCycles) {
  gTestClock.store(nowNs, std::memory_order_release);
  gTestCycles.store(posterCycles, std::memory_order_release);
}

namespace port::audio {

void dma_stats(std::uint64_t* completions, std::uint64_t* holds) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  if (completions != nullptr) *completions = q.completions;
  if (holds != nullptr) *holds = q.holds;
}

}  // namespace port::audio
