// A mixer that records what the audio DMA and the emulated DSP ask of it, one line per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/console/dsp/dsp.h"
#include "port/console/dsp/dsp_mixer.h"
#include "tests/port/console/aram/ar_test_clock.h"

namespace dsp_test {

class FakeMixer final : public port::audio::DspMixer {
 public:
  void mix_frame(std::uint64_t mask) override { add("mix %016llx", static_cast<unsigned long long>(mask)); }
  void setup(std::uint16_t voices, std::uint32_t table, std::uint32_t w2, std::uint32_t w3,
             std::uint32_t records) override {
    add("setup %u %x %x %x %x", voices, table, w2, w3, records);
  }
  void reset(std::uint8_t value, std::uint32_t begin, std::uint32_t end, std::uint16_t level) override {
    add("reset %u %x %x %x", value, begin, end, level);
  }
  void push_buffer(const void* buffer, std::uint32_t frames, std::uint32_t rate) override {
    add("push %p %u %u", buffer, frames, rate);
  }
  std::int64_t adjust_rate(std::int64_t nominal) override {
    add("rate %lld", static_cast<long long>(nominal));
    return nominal;
  }
  std::uint64_t voice_activity_mask() override { return mask.load(); }
  std::uint16_t output_level() override { return 0x4000; }
  bool paused_by_focus() override { return paused.load(); }

  // The calls since the last take.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::atomic<std::uint64_t> mask{0};
  std::atomic<bool> paused{false};

 private:
  template <typename... Args>
  void add(const char* fmt, Args... args) {
    char line[160];
    std::snprintf(line, sizeof line, fmt, args...);
    std::lock_guard<std::mutex> guard(lock);
    calls.emplace_back(line);
  }

  std::mutex lock;
  std::vector<std::string> calls;
};

// Advances the test counter by `stepNs` at a time while the test thread spins waiting for an
// interrupt (a reply, the task's start). Each step waits for the timer thread to settle at the new
// time, so the pace is the timer thread's, not the host clock's. Only for a test whose one emulated
// thread does nothing but wait: another thread would fall behind a clock that runs free.
class Ticker {
 public:
  Ticker(std::int64_t from, std::int64_t stepNs)
      : mThread([this, from, stepNs] {
          std::int64_t at = from;
          while (!mStop.load()) {
            at += stepNs;
            OSTestSetCounter(at);
          }
        }) {}
  ~Ticker() {
    mStop.store(true);
    mThread.join();
  }

 private:
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

// Advances the test counter by `stepNs` at a time only while a mail from the DSP waits for the
// CPU, so an emulated thread that spins for the task's start or a command's reply gets it, and the
// clock stands still while that thread works. Nothing else due by time may be running meanwhile (the
// audio DMA): it would see time pass at the host's pace.
class MailTicker {
 public:
  explicit MailTicker(std::int64_t stepNs)
      : mThread([this, stepNs] {
          std::int64_t at = OSReadCounter();
          while (!mStop.load()) {
            if (DSPHasMailForCpu() == 0) {
              std::this_thread::yield();
              continue;
            }
            at += stepNs;
            OSTestSetCounter(at);
          }
        }) {}
  ~MailTicker() {
    mStop.store(true);
    mThread.join();
  }

 private:
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

}  // namespace dsp_test
