// Presentation pacing on the graphics layer's presenting thread, and the graphics layer's log sink
// with its report on a fatal error.
#pragma once

#include <cstdint>
#include <string>

namespace port {

// The counter the pacing runs on; tests give a clock of their own.
class PacingClock {
 public:
  virtual ~PacingClock() = default;
  virtual std::int64_t now() = 0;
  virtual std::int64_t frequency() = 0;
  // Sleeps until about `counter`, never past it by design (the caller spins for the rest).
  virtual void sleep_until(std::int64_t counter) = 0;
  // One round of the spin that ends the wait.
  virtual void spin_pause() = 0;
};

// The host's high-resolution counter.
PacingClock& host_pacing_clock();

// Holds each tagged frame until a short, self-measured delay after its slot (the frame's tag): the
// 90th percentile of how late frames become ready, plus 0.5 ms, capped at 8 ms and at 800 / P ms
// for a display frame period of P ms.
class PresentPacer {
 public:
  struct Options {
    double fixed_delay_ms = -1.0;  // >= 0: always this delay
    bool log = false;              // the "[present]" line after each present
  };
  PresentPacer(PacingClock& clock, Options options);

  // Before the present: waits and returns the counter value at its return.
  std::int64_t before_present(std::int64_t tag, double frame_period_ms);
  void after_present();

  double p90_ms() const { return m_p90; }
  double last_delay_ms() const { return m_last_delay; }
  std::int32_t sample_count() const { return m_samples; }

 private:
  double ms(std::int64_t ticks) const;

  PacingClock& m_clock;
  Options m_options;
  std::int64_t m_slot = 0;
  std::int64_t m_arrival = 0;
  std::int64_t m_last_return = 0;
  double m_ring[128] = {};
  std::int32_t m_samples = 0;
  double m_p90 = 2.0;
  double m_last_delay = 2.4;
};

// The graphics layer's pre-present and post-present callbacks, on its presenting thread.
void present_pacing_callback(std::uint64_t tag);
void present_stats_callback();

// The graphics layer's log callback (nimbus::InitConfig). A FATAL line reports what the game was
// drawing and ends the process.
void nimbus_log_callback(std::uint32_t level, const char* module, const char* message,
                         std::uint32_t length);

// The display list being executed under KVR_PORT_GXSYNC (null when none); written by the drawing
// thread without a lock, read only after a fatal error.
void set_display_list_in_progress(const void* data, std::uint32_t length);
// "  %04x: " lines of 32 bytes each, at most 32 lines.
std::string format_display_list_bytes(const void* data, std::uint32_t length);

}  // namespace port
