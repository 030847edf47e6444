// Scheduling measurements for the frame profiler: hand-off, interrupt-lock waits, retrace
// lateness, preemption waits, and in detailed mode the code stretches that delay preemption.
#include "port/console/os/os_prof.h"

#include <cstring>

#include "port/console/os/os_local.h"
#include "platform/crash_log.h"
#include "platform/stack_capture.h"
#include "platform/stack_print.h"

namespace {

// The hooks are set once by the profiler's set-up; a later switch-off keeps the functions, so a
// hook that saw the profiler on a moment ago still calls valid ones.
struct Profiler {
  std::atomic<bool> on{false};
  std::atomic<OSProfilerNow> now{nullptr};
  std::atomic<OSProfilerAddTime> addTime{nullptr};
};
Profiler gProf;

// Guarded by the scheduler lock.
struct WaitEntry {
  void* frames[4];
  std::uint8_t kind;  // 1: the running thread switched; 0: dispatched by another thread
  std::int32_t priority;
  std::int64_t time;
  std::uint32_t waits;
  std::uint8_t inUse;
};
struct WaitTable {
  WaitEntry entries[64];
  std::int64_t total;
  std::int64_t lastReport;
  std::int32_t delayedReports;
};
WaitTable gWaits{};

void PrintFrames(void* const* frames, int count) {
  std::uint64_t addresses[12];
  int n = 0;
  for (int i = 0; i < count && n < 12; ++i) addresses[n++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  port::crash::print_addresses(addresses, n);
}

// Detailed mode, scheduler lock held: the preemption wait of a switch to `thread`. `chain` holds
// the four return addresses above the switch's caller: the key of the wait table.
void RecordWait(OSThreadRecord* previous, OSThreadRecord* thread, std::int64_t wait, const std::uint64_t* chain) {
  const std::int64_t f = OSCounterFrequency();
  const bool selfSwitch = tOSHost.current == previous;
  if (1000 * wait > 4 * f && selfSwitch) tOSHost.preemptionDelay = wait;
  if (thread->priority >= 10) return;
  WaitEntry key{};
  for (int i = 0; i < 4; ++i) key.frames[i] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(chain[i]));
  key.kind = selfSwitch ? 1 : 0;
  key.priority = thread->priority;
  gWaits.total += wait;
  WaitEntry* free = nullptr;
  for (WaitEntry& e : gWaits.entries) {
    if (e.inUse && e.kind == key.kind && e.priority == key.priority &&
        std::memcmp(e.frames, key.frames, sizeof key.frames) == 0) {
      e.time += wait;
      ++e.waits;
      return;
    }
    if (!e.inUse && free == nullptr) free = &e;
  }
  if (free == nullptr) return;
  *free = key;
  free->time = wait;
  free->waits = 1;
  free->inUse = 1;
}

}  // namespace

void OSSetProfiler(OSProfilerNow now, OSProfilerAddTime addTime, bool detailed) {
  if (now == nullptr || addTime == nullptr) {
    gOSProfDetailed.store(false, std::memory_order_release);
    gProf.on.store(false, std::memory_order_release);
    return;
  }
  gProf.now.store(now, std::memory_order_release);
  gProf.addTime.store(addTime, std::memory_order_release);
  gOSProfDetailed.store(detailed, std::memory_order_release);
  gProf.on.store(true, std::memory_order_release);
}

bool OSProfOn() { return gProf.on.load(std::memory_order_acquire); }
std::atomic<bool> gOSProfDetailed{false};
std::int64_t OSProfNow() { return gProf.now.load(std::memory_order_acquire)(); }
void OSProfAdd(int category, std::int64_t counts) {
  gProf.addTime.load(std::memory_order_acquire)(category, counts);
}

void OSProfOnSwitch(OSThreadRecord* previous, OSThreadRecord* thread, void* switchReturn) {
  const std::int64_t now = OSProfNow();
  OSHostThreadLink* link = OSLinkOf(thread);
  link->switchedAt = now;
  if (previous != nullptr && previous != thread && previous->priority > thread->priority &&
      link->readyAt != 0) {
    const std::int64_t since = OSLinkOf(previous)->runningSince;
    const std::int64_t wait = now - (since > link->readyAt ? since : link->readyAt);
    OSProfAdd(kOSProfPreempt, wait);
    if (OSProfDetailed()) {
      // The key: the four return addresses above the switch's caller and the scheduler's own
      // steps, found by the switch's own return address so that inlining and the unwinder's extra
      // frames do not shift it.
      std::uint64_t frames[16] = {};
      const int n = platform::capture_own_stack(frames, 16, 0);
      const std::uint64_t callerReturn = reinterpret_cast<std::uintptr_t>(switchReturn);
      int at = 0;
      while (at < n && frames[at] != callerReturn) ++at;
      ++at;
      while (at < n && OSInSchedulerStep(static_cast<std::uintptr_t>(frames[at]))) ++at;
      std::uint64_t chain[4] = {};
      for (int i = 0; i < 4 && at + i < n; ++i) chain[i] = frames[at + i];
      RecordWait(previous, thread, wait, chain);
    }
  }
  link->readyAt = 0;
  link->runningSince = now;
}

void OSProfRecordPoint() {
  std::uint64_t frames[12];
  // Without this function and the preemption point's own frame.
  const int kept = platform::capture_own_stack(frames, 12, 2);
  for (int i = 0; i < kept; ++i) tOSHost.lastPointFrames[i] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(frames[i]));
  tOSHost.lastPointFrameCount = static_cast<std::uint16_t>(kept);
}

void OSProfAfterPreemption() {
  const std::int64_t f = OSCounterFrequency();
  const std::int64_t now = OSProfNow();
  WaitTable copy{};
  bool report = false;
  bool delayed = false;
  std::int32_t priority = 0;
  {
    OSSchedulerLock lock;
    if (gWaits.lastReport == 0) gWaits.lastReport = now;
    if (now - gWaits.lastReport >= 15 * f) {
      copy = gWaits;
      std::memset(gWaits.entries, 0, sizeof gWaits.entries);
      gWaits.total = 0;
      gWaits.lastReport = now;
      report = true;
    }
    if (tOSHost.preemptionDelay != 0 && gWaits.delayedReports < 20) {
      ++gWaits.delayedReports;
      delayed = true;
      priority = tOSHost.current != nullptr ? tOSHost.current->priority : 0;
    }
  }
  const double msPerCount = 1000.0 / static_cast<double>(f);
  if (report) {
    port::crash::log_printf("[prof] preempt waits by the call chain that ended them (15 s, total %.0f ms):\n",
                 static_cast<double>(copy.total) * msPerCount);
    for (int n = 0; n < 6; ++n) {
      WaitEntry* top = nullptr;
      for (WaitEntry& e : copy.entries) {
        if (e.inUse && e.time > 0 && (top == nullptr || e.time > top->time)) top = &e;
      }
      if (top == nullptr) break;
      port::crash::log_printf("[prof]   %.0f ms in %u waits of a priority %d thread (%s):\n",
                   static_cast<double>(top->time) * msPerCount, top->waits, top->priority,
                   top->kind ? "the running thread switched" : "dispatched by another thread");
      PrintFrames(top->frames, 4);
      top->time = 0;
    }
  }
  if (delayed) {
    port::crash::log_printf("[prof] preemption delayed %.1f ms: thread prio %d ran on until here:\n",
                 static_cast<double>(tOSHost.preemptionDelay) * msPerCount, priority);
    port::crash::print_backtrace();
    port::crash::log_printf("[prof] ... the stretch began after this scheduling point:\n");
    PrintFrames(tOSHost.lastPointFrames, tOSHost.lastPointFrameCount);
  }
  tOSHost.preemptionDelay = 0;
}

void OSProfDumpGameThread() {
  OSThreadRecord* table[kOSMaxThreads];
  int count;
  OSThreadRecord* current;
  {
    OSSchedulerLock lock;
    count = OSSched().count;
    std::memcpy(table, OSSched().table, sizeof(OSThreadRecord*) * count);
    current = OSSched().current;
  }
  const std::uint64_t self = platform::current_thread_id();
  for (int i = 0; i < count; ++i) {
    OSThreadRecord* t = table[i];
    const std::uint32_t host = OSLinkOf(t)->hostThreadId;
    port::crash::log_printf("[prof] game thread prio %d state %d suspend %d%s (host %lu):\n", t->priority, t->state,
                            t->suspendCount, t == current ? " RUNNING" : "", static_cast<unsigned long>(host));
    // The thread is stopped only while its frames are copied: nothing to resume afterwards.
    if (host != 0 && host != self) port::crash::print_thread_stack(host);
  }
}
