// Monotonic time, the high-resolution counter and sleeps.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds of CLOCK_MONOTONIC: never goes back, does not count system suspend.
std::uint64_t monotonic_ns();

// The high-resolution counter that time bases are derived from. It counts nanoseconds on the same
// clock as monotonic_ns(), so a deadline computed from it can be given to sleep_until_ns().
std::uint64_t perf_counter();
// Counts per second of perf_counter(): 1e9.
std::uint64_t perf_frequency();

// Sleeps at least `ns` nanoseconds; signals do not cut the sleep short.
void sleep_ns(std::uint64_t ns);
// Sleeps until monotonic_ns() has reached the deadline; returns at once for a past deadline.
void sleep_until_ns(std::uint64_t deadline_monotonic_ns);

}  // namespace platform
