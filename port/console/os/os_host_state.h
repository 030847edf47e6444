// The calling host thread's side of the emulated OS, in a header of its own so that the checks
// every engine allocation and release makes compile inline instead of calling into the OS.
#pragma once

#include <atomic>
#include <cstdint>

struct OSThreadRecord;

// Per host thread; zero at thread start.
struct OSHostThreadState {
  OSThreadRecord* current;  // the emulated thread this host thread runs, or null
  std::int32_t interrupt;   // 1 while in interrupt context
  // The scheduling-point count of `current` (in its host link), null with it. Only this host
  // thread writes it.
  std::atomic<std::uint32_t>* schedulingPoints;
  void* lastPointFrames[12];  // profiler, detailed mode
  std::uint16_t lastPointFrameCount;
  std::int64_t preemptionDelay;
};

// constinit: zero at thread start, so other files reach it without a per-access initialisation check.
extern constinit thread_local OSHostThreadState tOSHost;

// Set when the running thread should give up the processor at its next preemption point.
extern std::atomic<bool> gOSPreemptRequest;
// Legacy timing: the engine's preemption checks do nothing.
extern std::atomic<bool> gOSLegacyTiming;
// The profiler's detailed mode records every preemption point.
extern std::atomic<bool> gOSProfDetailed;

// Counts a preemption point of the calling thread; true when the point has more to do (a
// preemption is requested or the profiler records points). False outside emulated threads and in
// interrupt context, where a point does nothing.
inline bool OSCountPreemptionPoint() {
  std::atomic<std::uint32_t>* points = tOSHost.schedulingPoints;
  if (points == nullptr || tOSHost.interrupt != 0) return false;
  // A plain increment, no locked instruction: the engine passes here at every allocation.
  points->store(points->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return gOSPreemptRequest.load(std::memory_order_relaxed) || gOSProfDetailed.load(std::memory_order_acquire);
}
