// The test display of KVR_PORT_TEST_DISPLAY_HZ: a virtual monitor of that refresh rate and a
// virtual clock for the retrace wait, so that a run's display frames and retraces fall where the
// pacing puts them whatever the machine's load.
//
// Virtual time moves only where the game thread would wait: a sleep to a time before the next
// retrace takes no time, and the retrace comes when the game thread waits for it, stamped one
// retrace period after the last. Presents take no virtual time. The retrace wait, the interpolation
// clock and the frame loop run as they do for a real monitor; only their time source and the
// monitor query are these.
//
// Threads: the game thread moves the clock; the retrace stamp may also come from the timer thread
// (the fallback retrace of a game thread that waits on something else), so the values are atomic.
#pragma once

#include <cstdint>

namespace port::test_display {

// The refresh rate of a KVR_PORT_TEST_DISPLAY_HZ text: a number from 30 to 1000, else 0 (off), with
// a line saying so when the text is not empty.
double parse_hz(const char* text);
// Read once from the environment.
bool on();
double monitor_hz();

// Virtual performance-counter ticks (the counter's frequency).
std::int64_t now();
// Moves the clock on to t (never back).
void advance_to(std::int64_t t);
// A retrace now: its stamp, one period after the last one (the first at the clock's start), with
// the clock moved on to it.
std::int64_t stamp_retrace(std::int64_t period_ticks);
// Host nanoseconds since the last stamp (monotonic clock).
std::int64_t real_ns_since_retrace();

}  // namespace port::test_display
