// Frame and load profiler: the switches, per-frame category rows, the summaries, the load reports.
#include "port/prof.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"


namespace port::prof {

namespace detail {
// Zero keeps the timing sites down to a single load; start() raises it once, after it has stored
// the profiler pointer.
std::atomic<int> g_mode{0};
}

std::int64_t now() { return static_cast<std::int64_t>(platform::perf_counter()); }

namespace {

// Indexed by Category, so the order must follow the enum exactly. The leading spaces indent a row
// under the one above it in the summary table.
constexpr const char* kNames[kCategoryCount] = {
    "direct", "  move",   "  gxgen",  "setupObj", "viwait",  "wakelat", "fifo", "endframe", "beginframe",
    "audio",  "handoff",  "intrwait", "irqlate",  "preempt", "dvd",     "yaz0", "swap",     "heap"};
// A row holds the 18 category times at 0 to 17, the present interval at 18 and the main-busy time
// at 19, so it is 20 doubles wide.
constexpr int kRowWidth = kCategoryCount + 2;
constexpr int kInterval = kCategoryCount;
constexpr int kMainBusy = kCategoryCount + 1;

// Needs a non-empty vector in ascending order: with no elements, size() - 1 would wrap. The index
// is rounded down without interpolation: for 300 values, 0.99 gives floor(299 * 0.99) = 296, the
// fourth largest, and 0.5 gives 149.
double sorted_at(const std::vector<double>& sorted, double fraction) {
  return sorted[static_cast<std::size_t>(std::floor(static_cast<double>(sorted.size() - 1) * fraction))];
}

// The fallback applies only when the variable is unset. Text without a leading number yields 0,
// which the caller then raises to its own minimum.
int env_int(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

}  // namespace

// Unset, empty or anything starting with '0' leaves the profiler off, so "03" is off too. Other
// text that is not a number, such as "on", parses as 0 and is raised to mode 1.
Options options_from_environment() {
  Options options;
  const char* mode = std::getenv("KVR_PORT_PROFILE");
  if (mode == nullptr || mode[0] == '\0' || mode[0] == '0') return options;
  options.mode = std::max(1, std::atoi(mode));
  // The minimum of 10 matters beyond readability: this count sizes the row buffers and is the
  // divisor of the averages.
  options.summary_frames = std::max(10, env_int("KVR_PORT_PROFILE_N", 300));
  if (const char* hitch = std::getenv("KVR_PORT_PROFILE_HITCH_MS")) options.hitch_ms = std::max(20.0, std::atof(hitch));
  // Presence alone counts here; even the value "0" turns it on.
  options.all_threads = std::getenv("KVR_PORT_PROFILE_ALL") != nullptr;
  return options;
}

// The tick scale is read from m_sources because the parameter has been moved from by then, which
// relies on m_sources being declared before m_ms_per_tick. Both buffers get their full size here
// (300 frames: 6000 and 5400 doubles), so storing a frame's row never allocates.
FrameProfiler::FrameProfiler(const Options& options, Sources sources)
    : m_options(options),
      m_sources(std::move(sources)),
      m_ms_per_tick(1000.0 / static_cast<double>(m_sources.clock.frequency)),
      m_rows(static_cast<std::size_t>(options.summary_frames) * kRowWidth, 0.0),
      m_calls(static_cast<std::size_t>(options.summary_frames) * kCategoryCount, 0.0) {}

// Formats into a fixed buffer, so a line longer than 511 characters is cut.
void FrameProfiler::printf(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_sources.print(line);
}

// Each event goes into two independent sets of totals: present() drains the frame set,
// begin_load() clears the load set. Relaxed order is enough because no other data is published
// through them; an event that races with present() may have its ticks counted in one frame and its
// call in the next.
void FrameProfiler::add_time(int category, std::int64_t ticks, std::uint64_t bytes) {
  if (category < 0 || category >= kCategoryCount) return;
  m_frame_ticks[category].fetch_add(ticks, std::memory_order_relaxed);
  m_frame_calls[category].fetch_add(1, std::memory_order_relaxed);
  m_load_ticks[category].fetch_add(ticks, std::memory_order_relaxed);
  m_load_calls[category].fetch_add(1, std::memory_order_relaxed);
  if (bytes != 0) m_load_bytes[category].fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void FrameProfiler::mark_retrace(std::int64_t counter) { m_retrace_time.store(counter, std::memory_order_relaxed); }

// Adds the time since the latest retrace as wake latency. Zero means no retrace has been marked
// yet; without that test the first sample would be the whole counter value.
void FrameProfiler::note_frame_start() {
  const std::int64_t retrace = m_retrace_time.load(std::memory_order_relaxed);
  if (retrace != 0) add_time(kWakeLatency, m_sources.clock.now() - retrace);
}

// Calling this during an unfinished measurement restarts it, and the earlier state gets no report.
// The outside counters only have a baseline taken, while the profiler's own load totals are set to
// zero.
void FrameProfiler::begin_load(std::int32_t state, std::int32_t area, std::int32_t scenario) {
  m_load_active = true;
  m_stage_ready_seen = false;
  m_load_start = m_sources.clock.now();
  m_state = state;
  m_area = area;
  m_scenario = scenario;
  m_load_base = m_sources.load_counters();
  for (int c = 0; c < kCategoryCount; ++c) {
    m_load_ticks[c].exchange(0, std::memory_order_relaxed);
    m_load_calls[c].exchange(0, std::memory_order_relaxed);
    m_load_bytes[c].exchange(0, std::memory_order_relaxed);
  }
}

void FrameProfiler::mark_first_frame() {
  // Only the first call after begin_load() sets the time; later frames must not move it.
  if (!m_load_active || m_stage_ready_seen) return;
  m_stage_ready_seen = true;
  m_stage_ready = m_sources.clock.now();
}

// Turns the totals since the last present into one row. The first call has no earlier present to
// measure from, so it only sets the start times and returns false; the second stores the first row
// and returns true.
bool FrameProfiler::present() {
  const std::int64_t now = m_sources.clock.now();
  if (!m_started) {
    m_started = true;
    m_previous_present = m_window_start = now;
    // Drops what was gathered before the first present, which would otherwise inflate the first
    // row.
    for (int c = 0; c < kCategoryCount; ++c) {
      m_frame_ticks[c].exchange(0, std::memory_order_relaxed);
      m_frame_calls[c].exchange(0, std::memory_order_relaxed);
    }
    return false;
  }
  double* row = &m_rows[static_cast<std::size_t>(m_row) * kRowWidth];
  double* calls = &m_calls[static_cast<std::size_t>(m_row) * kCategoryCount];
  for (int c = 0; c < kCategoryCount; ++c) {
    // The exchange reads and clears in one step, so time added by another thread meanwhile lands
    // in the next frame instead of being lost.
    row[c] = static_cast<double>(m_frame_ticks[c].exchange(0, std::memory_order_relaxed)) * m_ms_per_tick;
    calls[c] = static_cast<double>(m_frame_calls[c].exchange(0, std::memory_order_relaxed));
  }
  // Must be read before m_presented is incremented below.
  const bool first = m_presented == 0;
  row[kInterval] = static_cast<double>(now - m_previous_present) * m_ms_per_tick;
  // Everything outside the retrace wait counts as busy: a 33 ms interval with 10 ms of waiting
  // gives 23 ms.
  row[kMainBusy] = row[kInterval] - row[kViWait];
  m_previous_present = now;
  ++m_presented;
  ++m_row;
  // The first present after the stage became ready ends the load measurement.
  if (m_load_active && m_stage_ready_seen) print_load_report(now);
  if (m_row == m_options.summary_frames) {
    print_summary(now);
    m_row = 0;
    // `now` was taken before the summary was printed, so the cost of printing falls into the next
    // window and the next interval.
    m_window_start = now;
  }
  return first;
}

// Clearing the flag first makes this a single report per load. The category times are sums over
// the threads that add to them and may overlap, as yaz0 includes its reads, so they need not add
// up to the elapsed time.
void FrameProfiler::print_load_report(std::int64_t now) {
  m_load_active = false;
  auto ms = [this](int c) { return static_cast<double>(m_load_ticks[c].load(std::memory_order_relaxed)) * m_ms_per_tick; };
  auto calls = [this](int c) { return static_cast<long long>(m_load_calls[c].load(std::memory_order_relaxed)); };
  printf("[prof] load: state %d area %d/%d: first stage frame presented %.1f ms after the state change (stage ready "
         "at %.1f ms)\n",
         m_state, m_area, m_scenario, static_cast<double>(now - m_load_start) * m_ms_per_tick,
         static_cast<double>(m_stage_ready - m_load_start) * m_ms_per_tick);
  printf("[prof]   dvd %.1f ms (%lld reads, %.1f MB) | yaz0 %.1f ms (%lld files, incl. their reads) | swap %.1f ms "
         "(%lld) | heap %.1f ms (%lld calls) | setupObjects %.1f ms | audio %.1f ms | main asleep %.1f ms\n",
         ms(kDvd), calls(kDvd), static_cast<double>(m_load_bytes[kDvd].load(std::memory_order_relaxed)) / 1048576.0,
         ms(kYaz0), calls(kYaz0), ms(kSwap), calls(kSwap), ms(kHeap), calls(kHeap), ms(kSetupObjects), ms(kAudio),
         ms(kViWait));
  const LoadCounters current = m_sources.load_counters();
  long long d[7];
  // These counters run on for the whole process; only the difference from begin_load()'s baseline
  // belongs to this load.
  for (int i = 0; i < 7; ++i) d[i] = current.value[i] - m_load_base.value[i];
  printf("[prof]   read-ahead: %lld hits, %lld misses, %lld waited for a prefetch, %lld chunks prefetched, %lld direct "
         "reads\n",
         d[0], d[1], d[2], d[3], d[4]);
  printf("[prof]   ARQ: %lld completions, held for their poster %lld times (50 us re-checks)\n", d[5], d[6]);
}

void FrameProfiler::print_summary(std::int64_t now) {
  const int n = m_options.summary_frames;
  const double seconds = static_cast<double>(now - m_window_start) * m_ms_per_tick / 1000.0;
  std::vector<double> intervals(static_cast<std::size_t>(n));
  double sum = 0, squares = 0, low = 1e9, high = 0;
  for (int i = 0; i < n; ++i) {
    const double v = m_rows[static_cast<std::size_t>(i) * kRowWidth + kInterval];
    intervals[static_cast<std::size_t>(i)] = v;
    sum += v;
    squares += v * v;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  const double fps = static_cast<double>(n) / (seconds > 0 ? seconds : 1.0);
  const double avg = sum / n;
  // Rounding can push the variance slightly below zero when the intervals are nearly equal; the
  // clamp keeps sqrt from returning NaN.
  const double sd = std::sqrt(std::max(0.0, squares / n - avg * avg));
  std::sort(intervals.begin(), intervals.end());
  const double median = sorted_at(intervals, 0.5);
  // A median within 4 ms of 33.367 is replaced by that value, otherwise the median itself is the
  // yardstick. A median of 34.1 thus counts intervals above 35.367 as late and below 31.367 as
  // early.
  const double reference = std::fabs(median - 33.367) < 4 ? 33.367 : median;
  int late = 0, early = 0;
  for (double v : intervals) {
    late += v > reference + 2 ? 1 : 0;
    early += v < reference - 2 ? 1 : 0;
  }
  const std::int64_t cpu = m_sources.cpu_time_ns();
  // The first summary has no earlier CPU reading (-1) and prints 0%. The figure is relative to one
  // core: 10 s of processor time in a 5 s window is 200%.
  const double cpu_percent =
      m_cpu_at_summary >= 0 && seconds > 0 ? static_cast<double>(cpu - m_cpu_at_summary) / 1e9 / seconds * 100.0 : 0.0;
  m_cpu_at_summary = cpu;
  printf("[prof] frames %u-%u: %.2f fps | present interval avg %.2f sd %.2f min %.2f p1 %.2f p99 %.2f max %.2f ms | off "
         "by >2 ms: %d late, %d early | process CPU %.0f%% of a core\n",
         m_presented - static_cast<std::uint32_t>(n) + 1, m_presented, fps, avg, sd, low, sorted_at(intervals, 0.01),
         sorted_at(intervals, 0.99), high, late, early, cpu_percent);
  printf("[prof]   %-11s %8s %8s %8s %9s\n", "ms/frame", "avg", "p99", "max", "calls/fr");
  std::vector<double> values(static_cast<std::size_t>(n));
  // Runs one past the categories: the extra pass prints main busy, which has no name in kNames and
  // no call counts.
  for (int c = 0; c <= kCategoryCount; ++c) {
    const int column = c < kCategoryCount ? c : kMainBusy;
    double total = 0, total_calls = 0;
    for (int i = 0; i < n; ++i) {
      values[static_cast<std::size_t>(i)] = m_rows[static_cast<std::size_t>(i) * kRowWidth + column];
      total += values[static_cast<std::size_t>(i)];
      if (c < kCategoryCount) total_calls += m_calls[static_cast<std::size_t>(i) * kCategoryCount + c];
    }
    // Skips categories nothing used in this window; one with calls but no measurable time is still
    // printed.
    if (total == 0 && total_calls == 0) continue;
    // Sorting in place is fine because the next pass refills the vector. Averages are per frame,
    // not per call.
    std::sort(values.begin(), values.end());
    if (c < kCategoryCount) {
      printf("[prof]   %-11s %8.3f %8.3f %8.3f %9.1f\n", kNames[c], total / n, sorted_at(values, 0.99), values.back(),
             total_calls / n);
    } else {
      printf("[prof]   %-11s %8.3f %8.3f %8.3f\n", "main busy", total / n, sorted_at(values, 0.99), values.back());
    }
  }
}

}  // namespace port::prof
