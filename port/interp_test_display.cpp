/*
 * Keeps one virtual tick count that only moves forward and drives the retrace stamps. Waiting code
 * pushes it on with advance_to, and each retrace stamp pushes it on by a period. The rate parsed
 * once from the environment decides whether any of this is on.
 */
#include "port/interp_test_display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace port::test_display {
namespace {

// A start well clear of 0, which the frame loop reads as "no retrace yet".
constexpr std::int64_t kStart = 1'000'000'000;

std::atomic<std::int64_t> g_now{kStart};
std::atomic<std::int64_t> g_last_stamp{0};
std::atomic<std::uint64_t> g_last_real{0};

}  // namespace

double parse_hz(const char* text) {
  if (text == nullptr || *text == '\0') return 0.0;
  char* end = nullptr;
  const double hz = std::strtod(text, &end);
  // The range test is negated so that NaN, which fails both comparisons, is refused too.
  if (end == text || *end != '\0' || !(hz >= 30.0 && hz <= 1000.0)) {
    // A mistyped rate would run on the real clock with nothing to show for it.
    std::fprintf(stderr, "[port] test display: KVR_PORT_TEST_DISPLAY_HZ=\"%s\" ignored: not a rate from 30 to 1000 Hz\n",
                 text);
    return 0.0;
  }
  return hz;
}

double monitor_hz() {
  static const double hz = parse_hz(std::getenv("KVR_PORT_TEST_DISPLAY_HZ"));
  return hz;
}

bool on() { return monitor_hz() > 0.0; }

std::int64_t now() { return g_now.load(std::memory_order_acquire); }

void advance_to(std::int64_t t) {
  std::int64_t seen = g_now.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop also ends once another thread has moved the clock
  // to t or beyond.
  while (seen < t && !g_now.compare_exchange_weak(seen, t, std::memory_order_acq_rel)) {
  }
}

std::int64_t stamp_retrace(std::int64_t period_ticks) {
  const std::int64_t last = g_last_stamp.load(std::memory_order_relaxed);
  // Counted from the last stamp, not from now(): after 1000 with a period of 50 comes 1050, even
  // if the clock already reads 1070.
  const std::int64_t stamp = last == 0 ? now() : last + period_ticks;
  g_last_stamp.store(stamp, std::memory_order_relaxed);
  g_last_real.store(platform::monotonic_ns(), std::memory_order_relaxed);
  advance_to(stamp);
  return stamp;
}

std::int64_t real_ns_since_retrace() {
  return static_cast<std::int64_t>(platform::monotonic_ns() - g_last_real.load(std::memory_order_relaxed));
}

}  // namespace port::test_display
