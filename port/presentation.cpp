// Present pacing with the graphics layer's present callbacks, and the layer's log sink.
#include "port/presentation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string_view>
#include <thread>

#include "port/crash.h"
#include "port/later_subsystems.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "port/retrace.h"

namespace port {
namespace {

// Delays each present to a steady point after its slot, measures how late frames become ready, and
// handles the graphics layer's log, including fatal errors. before_present stores the slot, the
// arrival and its own return time; after_present turns them into a sample, and the 90th percentile
// of the samples feeds the next delay. The two must therefore alternate on one thread. The display
// list pointer and length are atomics, so the log callback can dump the list from whichever thread
// reports the fatal error.
class HostPacingClock final : public PacingClock {
 public:
  std::int64_t now() override { return static_cast<std::int64_t>(platform::perf_counter()); }
  std::int64_t frequency() override { return static_cast<std::int64_t>(platform::perf_frequency()); }
  // The counter runs on the monotonic clock in nanoseconds, so it is a sleep deadline as it is.
  void sleep_until(std::int64_t counter) override {
    platform::sleep_until_ns(static_cast<std::uint64_t>(counter));
  }
  void spin_pause() override { __builtin_ia32_pause(); }
};

const bool g_present_log = std::getenv("KVR_PORT_PRESENT_LOG") != nullptr;

// Null means that no list is being processed, and the fatal report then leaves out the dump.
std::atomic<const void*> g_list_data{nullptr};
std::atomic<std::uint32_t> g_list_length{0};

// Indexed by the layer's level, 0 to 4; the log callback prints "?" for anything above.
const char* const kLevelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

// The pacer of the presenting thread; both callbacks run there, one after the other.
PresentPacer& process_pacer() {
  static PresentPacer pacer = [] {
    PresentPacer::Options options;
    if (const char* text = std::getenv("KVR_PORT_PRESENT_DELAY_MS"); text != nullptr) {
      // atof turns text that is not a number into 0, which means a fixed delay of 0 ms and not the
      // measured one.
      options.fixed_delay_ms = std::atof(text);
    }
    options.log = g_present_log;
    return PresentPacer(host_pacing_clock(), options);
  }();
  return pacer;
}

}  // namespace

PacingClock& host_pacing_clock() {
  static HostPacingClock clock;
  return clock;
}

PresentPacer::PresentPacer(PacingClock& clock, Options options) : m_clock(clock), m_options(options) {}

double PresentPacer::ms(std::int64_t ticks) const {
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(m_clock.frequency());
}

// Waits until the slot plus the delay and returns the time at which it stopped waiting. A tag of 0
// or less means the frame has no slot: it is not delayed, and after_present takes no sample from
// it.
std::int64_t PresentPacer::before_present(std::int64_t tag, double frame_period_ms) {
  m_slot = tag;
  m_arrival = m_clock.now();
  if (m_slot <= 0) {
    m_last_return = m_arrival;
    return m_arrival;
  }
  double delay = m_options.fixed_delay_ms;
  // A NaN fixed delay is no delay to keep: it fails this test and the measured one is used.
  if (!(delay >= 0.0)) {
    const double cap = frame_period_ms > 0.0 ? std::min(800.0 / frame_period_ms, 8.0) : 8.0;
    // Half a millisecond is added to the measured value: with a 90th percentile of 3.2 ms the
    // present aims at 3.7 ms after the slot.
    delay = std::min(std::max(m_p90 + 0.5, 0.5), cap);
  }
  m_last_delay = delay;
  const double frequency = static_cast<double>(m_clock.frequency());
  const std::int64_t target = m_slot + static_cast<std::int64_t>(frequency * delay / 1000.0);
  const std::int64_t remaining = target - m_clock.now();
  // A target already past or more than 100 ms ahead (a stall, a clock jump) is not waited for.
  if (remaining > 0 && remaining <= static_cast<std::int64_t>(frequency * 100.0 / 1000.0)) {
    // A sleep may end a little late, so it stops 0.4 ms early and the loop below spins through the
    // rest. Waits shorter than that only spin.
    const auto margin = static_cast<std::int64_t>(frequency * 0.4 / 1000.0);
    if (remaining > margin) m_clock.sleep_until(target - margin);
    while (m_clock.now() < target) m_clock.spin_pause();
  }
  m_last_return = m_clock.now();
  return m_last_return;
}

void PresentPacer::after_present() {
  const std::int64_t now = m_clock.now();
  if (m_slot > 0) {
    const std::int64_t frequency = m_clock.frequency();
    // A present that took long after the pacing returned was not ready on arrival.
    const bool late = static_cast<double>(now - m_last_return) > 0.7 * static_cast<double>(frequency) / 1000.0;
    // A late frame counts as ready 0.4 ms before the present ended. If pacing returned at 5.0 ms
    // and the present ended at 6.2 ms, the sample uses 5.8 ms; otherwise it uses the arrival, so
    // the pacer's own wait is not measured.
    const std::int64_t ready =
        late ? now - static_cast<std::int64_t>(0.4 * static_cast<double>(frequency) / 1000.0) : m_arrival;
    // Holds the last 128 samples; newer ones overwrite the oldest.
    m_ring[m_samples % 128] = ms(ready - m_slot);
    ++m_samples;
    // Sorting only every 16th sample keeps the cost low. The index is 14 for the first 16 samples
    // and 115 once the ring is full.
    if (m_samples % 16 == 0) {
      const int n = std::min(m_samples, 128);
      double sorted[128];
      std::copy(m_ring, m_ring + n, sorted);
      std::sort(sorted, sorted + n);
      m_p90 = sorted[n * 9 / 10];
    }
  }
  if (m_options.log) {
    const bool paced = m_slot > 0;
    std::fprintf(stderr, "[present] %.3f slot %.3f arrived %+.3f presented %+.3f (delay %.2f)\n", ms(now),
                 paced ? ms(m_slot) : 0.0, paced ? ms(m_arrival - m_slot) : 0.0,
                 paced ? ms(now - m_slot) : 0.0, m_last_delay);
  }
}

void present_pacing_callback(std::uint64_t tag) {
  // The presenting thread: the game thread's clock and the window system are not its to read.
  process_pacer().before_present(static_cast<std::int64_t>(tag), interp::published_display_period_ms());
}

void present_stats_callback() { process_pacer().after_present(); }

void set_display_list_in_progress(const void* data, std::uint32_t length) {
  // The length is stored before the pointer is released, so a reader that acquires this pointer
  // sees a length at least as recent.
  g_list_length.store(length, std::memory_order_relaxed);
  g_list_data.store(data, std::memory_order_release);
}

std::string format_display_list_bytes(const void* data, std::uint32_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Prints at most 1024 bytes, 32 to a row. 40 bytes give a row at 0000 and a row of 8 at 0020; a
  // length of 0 gives an empty string.
  const std::uint32_t shown = std::min<std::uint32_t>(length, 32 * 32);
  std::string out;
  char text[16];
  for (std::uint32_t line = 0; line < shown; line += 32) {
    std::snprintf(text, sizeof text, "  %04x: ", line);
    out += text;
    for (std::uint32_t i = line; i < shown && i < line + 32; ++i) {
      std::snprintf(text, sizeof text, "%02x ", bytes[i]);
      out += text;
    }
    out += '\n';
  }
  return out;
}

// Levels up to 2 go to stdout and the rest to stderr. The message is printed by its length, so it
// needs no terminating null. Level 4 does not return: the thread is parked or the process aborts.
void nimbus_log_callback(std::uint32_t level, const char* module, const char* message,
                         std::uint32_t length) {
  FILE* stream = level <= 2 ? stdout : stderr;
  const char* name = level < 5 ? kLevelNames[level] : "?";
  std::fprintf(stream, "[nimbus %s: %s] %.*s\n", name, module, static_cast<int>(length), message);
  if (level != 4) return;
  // abort does not flush stdio buffers, so the message has to be written out now.
  std::fflush(stream);

  static const bool no_draw = std::getenv("KVR_PORT_NODRAW") != nullptr;
  if (no_draw && platform::current_thread_id() != game_main_thread_id() &&
      std::string_view(message, length).find("WGSL") != std::string_view::npos) {
    std::fprintf(stderr, "[port] KVR_PORT_NODRAW: pipeline worker parked after a shader error\n");
    std::fflush(stderr);
    // Returning would hand control back to the layer after a fatal error, so the worker sleeps for
    // good while the other threads go on.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }

  crash::log("[nimbus FATAL: %s] %.*s\n", module, static_cast<int>(length), message);
  crash::print_backtrace();
  // Pairs with the release store in set_display_list_in_progress, which makes the length read next
  // usable.
  if (const void* list = g_list_data.load(std::memory_order_acquire); list != nullptr) {
    const std::uint32_t list_length = g_list_length.load(std::memory_order_relaxed);
    crash::log("[port] display list being processed: %p, %u bytes\n", list, list_length);
    crash::log("%s", format_display_list_bytes(list, list_length).c_str());
  }
  crash::log("[port] game main thread at the time:\n");
  // The error may come from a worker thread, whose own backtrace does not show what the game was
  // doing.
  crash::print_thread_stack(game_main_thread_id());
  std::abort();
}

}  // namespace port
