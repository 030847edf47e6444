// Scheduling measurements for the frame profiler: hand-off, interrupt-lock waits, retrace
// lateness, preemption waits, and in detailed mode the code stretches that delay preemption.
#include "port/console/os/os_prof.h"

#include <execinfo.h>

#include <cstdio>
#include <cstring>

#include "port/console/os/os_local.h"

namespace {

// The hooks are set once by the profiler's set-up; a later switch-off keeps the functions, so a
// hook that saw the profiler on a moment ago still calls valid ones.
struct Profiler {
  std::atomic<bool> on{false};
  std::atomic<bool> detailed{false};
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
  for (int i = 0; i < count; ++i) {
    if (frames[i] == nullptr) continue;
    char** names = backtrace_symbols(&frames[i], 1);
    std::fprintf(stderr, "[port]   #%d %p %s\n", i, frames[i], names != nullptr ? names[0] : "?");
    std::free(names);
  }
}

// Detailed mode, scheduler lock held: the preemption wait of a switch to `thread`.
void RecordWait(OSThreadRecord* previous, OSThreadRecord* thread, std::int64_t wait) {
  const std::int64_t f = OSCounterFrequency();
  const bool selfSwitch = tOSHost.current == previous;
  if (1000 * wait > 4 * f && selfSwitch) tOSHost.preemptionDelay = wait;
  if (thread->priority >= 10) return;
  void* captured[6] = {};
  backtrace(captured, 6);  // this function, OSProfOnSwitch, OSSwitchTo, its caller, then the key
  WaitEntry key{};
  for (int i = 0; i < 4; ++i) key.frames[i] = i + 2 < 6 ? captured[i + 2] : nullptr;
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
    gProf.detailed.store(false, std::memory_order_release);
    gProf.on.store(false, std::memory_order_release);
    return;
  }
  gProf.now.store(now, std::memory_order_release);
  gProf.addTime.store(addTime, std::memory_order_release);
  gProf.detailed.store(detailed, std::memory_order_release);
  gProf.on.store(true, std::memory_order_release);
}

bool OSProfOn() { return gProf.on.load(std::memory_order_acquire); }
bool OSProfDetailed() { return gProf.detailed.load(std::memory_order_acquire); }
std::int64_t OSProfNow() { return gProf.now.load(std::memory_order_acquire)(); }
void OSProfAdd(int category, std::int64_t counts) {
  gProf.addTime.load(std::memory_order_acquire)(category, counts);
}

void OSProfOnSwitch(OSThreadRecord* previous, OSThreadRecord* thread) {
  const std::int64_t now = OSProfNow();
  OSHostThreadLink* link = OSLinkOf(thread);
  link->switchedAt = now;
  if (previous != nullptr && previous != thread && previous->priority > thread->priority &&
      link->readyAt != 0) {
    const std::int64_t since = OSLinkOf(previous)->runningSince;
    const std::int64_t wait = now - (since > link->readyAt ? since : link->readyAt);
    OSProfAdd(kOSProfPreempt, wait);
    if (OSProfDetailed()) RecordWait(previous, thread, wait);
  }
  link->readyAt = 0;
  link->runningSince = now;
}

void OSProfRecordPoint() {
  void* frames[13];
  const int n = backtrace(frames, 13);
  const int kept = n > 1 ? n - 1 : 0;  // without the preemption point's own frame
  std::memcpy(tOSHost.lastPointFrames, frames + 1, sizeof(void*) * kept);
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
    std::fprintf(stderr, "[prof] preempt waits by the call chain that ended them (15 s, total %.0f ms):\n",
                 static_cast<double>(copy.total) * msPerCount);
    for (int n = 0; n < 6; ++n) {
      WaitEntry* top = nullptr;
      for (WaitEntry& e : copy.entries) {
        if (e.inUse && e.time > 0 && (top == nullptr || e.time > top->time)) top = &e;
      }
      if (top == nullptr) break;
      std::fprintf(stderr, "[prof]   %.0f ms in %u waits of a priority %d thread (%s):\n",
                   static_cast<double>(top->time) * msPerCount, top->waits, top->priority,
                   top->kind ? "the running thread switched" : "dispatched by another thread");
      PrintFrames(top->frames, 4);
      top->time = 0;
    }
  }
  if (delayed) {
    std::fprintf(stderr, "[prof] preemption delayed %.1f ms: thread prio %d ran on until here:\n",
                 static_cast<double>(tOSHost.preemptionDelay) * msPerCount, priority);
    void* frames[12];
    PrintFrames(frames, backtrace(frames, 12));
    std::fputs("[prof] ... the stretch began after this scheduling point:\n", stderr);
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
  // TODO: the crash module's stack print of each listed host thread belongs here; it does not
  // exist yet, so only the thread lines are printed.
  for (int i = 0; i < count; ++i) {
    OSThreadRecord* t = table[i];
    std::fprintf(stderr, "[prof] game thread prio %d state %d suspend %d%s (host %lu):\n",
                 t->priority, t->state, t->suspendCount, t == current ? " RUNNING" : "",
                 static_cast<unsigned long>(OSLinkOf(t)->hostThreadId));
  }
}
