// The layer clock: real time at a settable factor, stopped while the window is paused or inactive.
#pragma once

#include <cstdint>

namespace nimbus::window::clock {

// Pause reasons (bits).
inline constexpr uint32_t kWindowPaused = 0x1;
inline constexpr uint32_t kWindowInactive = 0x2;
inline constexpr float kMaxFactor = 16.0f;

// Real time in nanoseconds; the default is the steady clock.
using TimeSource = int64_t (*)();

// Clock nanoseconds; constant while a pause reason is set or the factor is 0. Any thread.
int64_t now();
// NaN, infinities and negative values are ignored; values above 16 become 16. The clock is
// re-anchored first, so it never jumps.
void set_factor(float factor);
float factor();
// Sets or clears the reason bits; re-anchors only when "any of them set" changes.
void set_paused(uint32_t reasons, bool paused);
// Restarts at 0 with factor 1 and no pause reasons.
void reset();
// Null restores the steady clock; then reset.
void set_time_source(TimeSource source);

}  // namespace nimbus::window::clock
