// Clocks and sleeps on Linux: CLOCK_MONOTONIC throughout.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
}

std::uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kNsPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t perf_counter() { return monotonic_ns(); }

std::uint64_t perf_frequency() { return kNsPerSecond; }

void sleep_ns(std::uint64_t ns) {
  // An absolute deadline keeps restarted sleeps from drifting after each interruption.
  const std::uint64_t now = monotonic_ns();
  sleep_until_ns(ns > UINT64_MAX - now ? UINT64_MAX : now + ns);
}

void sleep_until_ns(std::uint64_t deadline_monotonic_ns) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_monotonic_ns / kNsPerSecond);
  ts.tv_nsec = static_cast<long>(deadline_monotonic_ns % kNsPerSecond);
  // clock_nanosleep returns the error number rather than setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace platform
