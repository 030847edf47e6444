// The scheduler's measurements for the frame profiler, and the thread dump of its watchdog.
#pragma once

#include <cstdint>

// The profiler's time source (counter values) and its category sums, which it adds atomically.
using OSProfilerNow = std::int64_t (*)();
using OSProfilerAddTime = void (*)(int category, std::int64_t counts);

// Called by the profiler's set-up (static initialisation, before the console OS's) when
// KVR_PORT_PROFILE turns it on; `detailed` for its detailed mode. Until then every hook costs one
// relaxed load and measures nothing.
void OSSetProfiler(OSProfilerNow now, OSProfilerAddTime addTime, bool detailed);

// Profiler categories filled by the console OS.
inline constexpr int kOSProfAudio = 9;
inline constexpr int kOSProfHandoff = 10;
inline constexpr int kOSProfInterruptWait = 11;
inline constexpr int kOSProfIrqLate = 12;
inline constexpr int kOSProfPreempt = 13;

// Prints every emulated thread (priority, state, suspend count, host id) to standard error.
void OSProfDumpGameThread();
