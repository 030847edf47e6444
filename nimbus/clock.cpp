// Layer clock under a reader-writer lock; the time source is an atomic slot read without it.
#include "nimbus/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace nimbus::window::clock {
namespace {

// Time is computed on demand from an anchor, a pair of a real time and the clock value at that
// moment, so nothing ticks in the background. Readers share the lock and extrapolate from the
// anchor. Changes to the factor or the pause bits take it exclusively and move the anchor to the
// present first, while a reset sets the anchor back to zero.
int64_t steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<TimeSource> g_source{&steady_now};

int64_t real_now() { return g_source.load(std::memory_order_acquire)(); }

struct State {
  std::shared_mutex lock;
  // Guarded by lock.
  int64_t anchorReal = real_now();
  int64_t anchorClock = 0;
  double factor = 1.0;
  uint32_t pauseReasons = 0;

  // Callers hold the lock (shared or exclusive).
  int64_t time_at(int64_t real) const {
    if (pauseReasons != 0 || factor == 0.0) {
      return anchorClock;
    }
    // At factor 0.5, 100 ns of real time past the anchor add 50 ns; the cast drops any fraction.
    return anchorClock + static_cast<int64_t>(static_cast<double>(real - anchorReal) * factor);
  }

  // Exclusive lock held.
  void reanchor() {
    const int64_t real = real_now();
    // time_at still needs the old anchorReal, so this must come before the next line overwrites
    // it.
    anchorClock = time_at(real);
    anchorReal = real;
  }
};

State& state() {
  static State s;
  return s;
}

}  // namespace

int64_t now() {
  State& s = state();
  std::shared_lock lock(s.lock);
  return s.time_at(real_now());
}

void set_factor(float value) {
  if (!std::isfinite(value) || value < 0.0f) {
    return;
  }
  const double wanted = value > kMaxFactor ? kMaxFactor : value;
  State& s = state();
  std::unique_lock lock(s.lock);
  if (wanted != s.factor) {
    // Without this, 100 ns already run at factor 1 would count as 200 after a switch to 2.
    s.reanchor();
    s.factor = wanted;
  }
}

float factor() {
  State& s = state();
  std::shared_lock lock(s.lock);
  return static_cast<float>(s.factor);
}

void set_paused(uint32_t reasons, bool paused) {
  State& s = state();
  std::unique_lock lock(s.lock);
  if (((s.pauseReasons & reasons) != 0) == paused) {
    return;
  }
  // Must precede the bit change: when the last reason clears, time_at still returns the frozen
  // value, so the paused span is left out.
  s.reanchor();
  if (paused) {
    s.pauseReasons |= reasons;
  } else {
    s.pauseReasons &= ~reasons;
  }
}

void reset() {
  State& s = state();
  std::unique_lock lock(s.lock);
  s.anchorReal = real_now();
  s.anchorClock = 0;
  s.pauseReasons = 0;
  s.factor = 1.0;
}

void set_time_source(TimeSource source) {
  // Stored before the reset so that the new anchor is read from the new source.
  g_source.store(source != nullptr ? source : &steady_now, std::memory_order_release);
  reset();
}

}  // namespace nimbus::window::clock
