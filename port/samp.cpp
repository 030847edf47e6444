// Sampling profiler: the sampler thread, the counting and the "[samp]" tables.
#include "port/samp.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/crash_log.h"
#include "platform/stack_capture.h"
#include "platform/symbols.h"
#include "platform/thread.h"
#include "platform/malloc_scope.h"

namespace port::samp {
namespace {

// The index is the slot number. Slot 0 gets its thread from start(); slots 1 and 2 are found by
// name, so a string that matches no running thread leaves its slot unsampled.
constexpr const char* kSlotNames[Sampler::kSlots] = {"main", "Nimbus FIFO processor", "Nimbus render worker"};

void print_line(const std::function<void(const char*)>& print, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void print_line(const std::function<void(const char*)>& print, const char* format, ...) {
  char line[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  print(line);
}

}  // namespace

Options options_from_environment() {
  Options options;
  const char* rate = std::getenv("KVR_PORT_PROFILE_SAMPLE");
  // Unset, empty or starting with 0 all mean off, and the rate stays 0, which start() tests. The
  // first character decides, so 0250 is off too.
  if (rate == nullptr || rate[0] == '\0' || rate[0] == '0') return options;
  const long asked = std::strtol(rate, nullptr, 10);
  // Other values are clamped: 10 becomes 50, 9000 becomes 4000, and text without a leading number
  // parses as 0 and so also gives 50.
  options.rate = asked <= 50 ? 50 : asked >= 4000 ? 4000 : static_cast<int>(asked);
  if (const char* seconds = std::getenv("KVR_PORT_PROFILE_SAMPLE_S")) {
    const double value = std::atof(seconds);
    options.interval_seconds = value > 1.0 ? value : 1.0;
  }
  return options;
}

const char* function_name(std::uint64_t address) {
  // Never destroyed: names handed out stay valid for the process's life.
  static std::mutex* lock = platform::host_new<std::mutex>();
  static auto* names = platform::host_new<std::unordered_map<std::uint64_t, std::string>>();
  std::lock_guard<std::mutex> hold(*lock);
  auto found = names->find(address);
  if (found != names->end()) return found->second.c_str();
  char name[256];
  platform::symbol_name(address, name, sizeof name);
  // The map's elements keep their place when it grows and none is erased, so the returned pointer
  // stays good after the lock is released.
  return names->emplace(address, name).first->second.c_str();
}

Sampler::Sampler(int rate, std::function<void(const char*)> print) : m_rate(rate), m_print(std::move(print)) {
  for (int i = 0; i < kSlots; ++i) m_slots[i].name = kSlotNames[i];
}

void Sampler::set_thread(int slot, std::uint64_t thread_id) { m_slots[slot].thread_id = thread_id; }

bool Sampler::find_named_threads() {
  if (m_slots[1].thread_id != 0 && m_slots[2].thread_id != 0) return true;
  for (std::uint64_t id : platform::process_thread_ids()) {
    const std::string name = platform::thread_name(id);
    for (int slot = 1; slot < kSlots; ++slot) {
      if (m_slots[slot].thread_id == 0 && name == platform::host_thread_name(kSlotNames[slot])) {
        m_slots[slot].thread_id = id;
      }
    }
  }
  return m_slots[1].thread_id != 0 && m_slots[2].thread_id != 0;
}

void Sampler::sample_once() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (m_slots[slot].thread_id == 0) continue;
    std::uint64_t frames[kMaxFrames];
    // The thread runs on as soon as its frames are copied; the counting, which allocates, comes
    // after, so the sampler never waits for a lock the interrupted thread holds.
    const int n = platform::capture_thread_stack(m_slots[slot].thread_id, frames, kMaxFrames, 50'000'000);
    count(slot, frames, n);
  }
}

std::uint64_t Sampler::function_key(std::uint64_t address, bool exact) {
  auto found = m_function_start.find(address);
  if (found != m_function_start.end()) return found->second;
  platform::CodeLocation where;
  // A caller's frame holds a return address, the instruction after the call. If the call ends its
  // function, that address already belongs to the next one: for code at 0x1000 to 0x103F and a
  // return address of 0x1040, looking up 0x103F finds the right function. Frame 0 is looked up
  // unchanged, and so is 0, which would wrap around.
  platform::describe_code(exact || address == 0 ? address : address - 1, where, false);
  const std::uint64_t key = where.symbol_start != 0 ? where.symbol_start : address;
  m_function_start.emplace(address, key);
  return key;
}

void Sampler::count(int slot, const std::uint64_t* frames, int frame_count) {
  // An empty walk is dropped before the sample count rises, so the percentages are shares of the
  // walks that brought frames.
  if (frame_count <= 0) return;
  Slot& s = m_slots[slot];
  ++s.samples;
  std::uint64_t keys[kMaxFrames];
  int distinct = 0;
  for (int i = 0; i < frame_count && i < kMaxFrames; ++i) {
    const std::uint64_t key = function_key(frames[i], i == 0);
    // Self time goes to the innermost frame alone. A walk f, g, f, main adds 1 to f's self count
    // and 1 each to the inclusive counts of f, g and main.
    if (i == 0) ++s.functions[key].self;
    // A function that recurses counts once per sample.
    if (std::find(keys, keys + distinct, key) != keys + distinct) continue;
    keys[distinct++] = key;
    ++s.functions[key].inclusive;
  }
}

void Sampler::print_summary() {
  struct Row {
    std::uint64_t address;
    Counts counts;
  };
  for (Slot& s : m_slots) {
    if (s.samples == 0) continue;
    std::vector<Row> rows;
    rows.reserve(s.functions.size());
    for (const auto& [address, counts] : s.functions) rows.push_back({address, counts});
    print_line(m_print, "[samp] ---- %s (tid %llu): %llu samples at %d Hz\n", s.name,
               static_cast<unsigned long long>(s.thread_id), static_cast<unsigned long long>(s.samples), m_rate);
    const double samples = static_cast<double>(s.samples);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.counts.self > b.counts.self; });
    print_line(m_print, "[samp]  self%%  function\n");
    // Rows are sorted, so the loop can stop at the first one below 0.5 percent. In integers: with
    // 2500 samples, 13 self hits pass (2600) and 12 do not (2400).
    for (std::size_t i = 0; i < rows.size() && i < 40 && rows[i].counts.self * 200 >= s.samples; ++i) {
      print_line(m_print, "[samp]  %5.1f  %s\n", 100.0 * static_cast<double>(rows[i].counts.self) / samples,
                 function_name(rows[i].address));
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.counts.inclusive > b.counts.inclusive; });
    print_line(m_print, "[samp]  incl%%  function\n");
    // The cut-off here is 1 percent. These shares overlap, since a caller is counted along with
    // what it calls, and can add up to far more than 100.
    for (std::size_t i = 0; i < rows.size() && i < 70 && rows[i].counts.inclusive * 100 >= s.samples; ++i) {
      print_line(m_print, "[samp]  %5.1f  %s\n", 100.0 * static_cast<double>(rows[i].counts.inclusive) / samples,
                 function_name(rows[i].address));
    }
    // The thread ids and the address cache stay, so known addresses need no second symbol lookup
    // in the next interval.
    s.samples = 0;
    s.functions.clear();
  }
}

namespace {

// The process-wide sampler thread; never destroyed, stopped and joined at exit.
struct Process {
  std::mutex lock;
  bool started = false;
  bool stopping = false;
  platform::HostThread thread;
};
Process& process() {
  static Process* p = platform::host_new<Process>();
  return *p;
}

void run(Options options, std::uint64_t main_thread) {
  Process& p = process();
  // The sampler is local to this thread, so it needs no lock. Lines go through %s because their
  // percent signs must not be read as a format.
  Sampler sampler(options.rate, [](const char* line) { crash::log_printf("%s", line); });
  sampler.set_thread(0, main_thread);
  const std::uint64_t frequency = platform::perf_frequency();
  const std::uint64_t period = frequency / static_cast<std::uint64_t>(options.rate);
  const std::uint64_t interval = static_cast<std::uint64_t>(static_cast<double>(frequency) * options.interval_seconds);
  std::uint64_t target = platform::perf_counter() + period;
  std::uint64_t summary_at = target - period + interval;
  std::uint64_t look_up_at = 0;
  bool all_found = false;
  for (;;) {
    {
      // Read once per pass, so stop() may have to wait for a sample, a summary and the sleep that
      // follows.
      std::lock_guard<std::mutex> hold(p.lock);
      if (p.stopping) return;
    }
    const std::uint64_t now = platform::perf_counter();
    // The named threads may start later than the sampler, so the search runs on the first pass and
    // then at most every 2 seconds until both are found.
    if (!all_found && now >= look_up_at) {
      all_found = sampler.find_named_threads();
      look_up_at = now + 2 * frequency;
    }
    sampler.sample_once();
    if (now >= summary_at) {
      sampler.print_summary();
      summary_at = now + interval;
    }
    // A late sampler goes on from now instead of catching up.
    const std::uint64_t after = platform::perf_counter();
    if (after < target) {
      platform::sleep_until_ns(target);
      // Steps from the planned time, not from the wake-up, so oversleeping does not add up over
      // the samples.
      target += period;
    } else {
      target = after + period;
    }
  }
}

}  // namespace

void start() {
  const Options options = options_from_environment();
  if (options.rate == 0) return;
  Process& p = process();
  if (p.started) return;
  p.started = true;
  crash::log_printf("[samp] sampling main / FIFO / render threads at %d Hz, summary every %.0f s\n", options.rate,
                    options.interval_seconds);
  // Taken here because inside the new thread the current id would be the sampler's own.
  const std::uint64_t main_thread = platform::current_thread_id();
  p.thread.set_stack_size(256 * 1024);
  std::string error;
  if (!p.thread.start("kvr-sampler", platform::ThreadPriority::Highest,
                      [options, main_thread] { run(options, main_thread); }, error)) {
    crash::log_printf("[samp] sampler not started: %s\n", error.c_str());
    return;
  }
  std::atexit(stop);
}

void stop() {
  Process& p = process();
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.stopping = true;
  }
  // The lock is released before joining: run() takes it at the top of each pass and could
  // otherwise never see the flag and return.
  p.thread.join();
}

}  // namespace port::samp
