// Sampling profiler (KVR_PORT_PROFILE_SAMPLE): a thread of its own interrupts the game's main
// thread, the FIFO processor and the render worker many times a second, records their call
// stacks and prints per thread the functions that take the largest shares, in "[samp]" lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace port::samp {

struct Options {
  int rate = 0;                  // samples per second, 50..4000; 0 off
  double interval_seconds = 10;  // between summaries, at least 1
};
// KVR_PORT_PROFILE_SAMPLE and KVR_PORT_PROFILE_SAMPLE_S.
Options options_from_environment();

// Starts the sampler thread with the calling thread as "main"; nothing when it is off or already
// runs. The frame profiler calls it at its first sampled frame. The thread is stopped at exit.
void start();
void stop();

// The name of the code at `address`, looked up once and then kept for the process's life.
const char* function_name(std::uint64_t address);

// The sampler's counting and tables, driven by the sampler thread (or by a test, one sample at a
// time). Not thread-safe: one thread owns it.
class Sampler {
 public:
  static constexpr int kSlots = 3;
  static constexpr int kMaxFrames = 48;

  Sampler(int rate, std::function<void(const char* line)> print);
  void set_thread(int slot, std::uint64_t thread_id);
  std::uint64_t thread(int slot) const { return m_slots[slot].thread_id; }
  // Fills the FIFO and render slots that are still empty from the threads' names; true when both
  // are filled.
  bool find_named_threads();
  // One sample of each filled slot.
  void sample_once();
  // Counts one walk (innermost first; frame 0 the exact instruction) for a slot.
  void count(int slot, const std::uint64_t* frames, int frame_count);
  // Prints the tables of every slot with samples and starts the next interval.
  void print_summary();

 private:
  struct Counts {
    std::uint64_t self = 0;
    std::uint64_t inclusive = 0;
  };
  struct Slot {
    const char* name;
    std::uint64_t thread_id = 0;
    std::uint64_t samples = 0;
    std::unordered_map<std::uint64_t, Counts> functions;
  };
  std::uint64_t function_key(std::uint64_t address, bool exact);

  int m_rate;
  std::function<void(const char*)> m_print;
  Slot m_slots[kSlots];
  // Frame address -> start of its function (the address itself without a symbol).
  std::unordered_map<std::uint64_t, std::uint64_t> m_function_start;
};

}  // namespace port::samp
