// Audio DMA on a counter the test sets: the period from the buffer length and the sample rate,
// the buffers handed to the output, the DMA callback, the focus pause and the end of DMA.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "port/console/dsp/ai.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

using Calls = std::vector<std::string>;

std::atomic<int> gCallbacks{0};
void CountCallback() { ++gCallbacks; }

std::string Push(const void* buffer, unsigned frames, unsigned rate) {
  char line[80];
  std::snprintf(line, sizeof line, "push %p %u %u", buffer, frames, rate);
  return line;
}

// One timeline: the periodic slot is registered once, by the first AIBeginDma.
TEST(AudioDma, PeriodsBuffersCallbackPauseAndEnd) {
  dsp_test::FakeMixer mixer;
  port::audio::set_dsp_mixer(&mixer);
  const std::int64_t base = ar_test::FreshBase();
  gCallbacks = 0;
  alignas(32) static std::uint8_t buffer[2560];
  EXPECT_EQ(AIInstallDmaCallback(CountCallback), nullptr);

  // Length 0 at the start: the 640-frame period (20 ms at 32 kHz), nothing pushed, callback called.
  AISetDspSampleRate(0);
  AISetupDma(buffer, 0);
  AIBeginDma();
  OSTestSetCounter(base + 19'999'000);
  EXPECT_EQ(gCallbacks.load(), 0);
  OSTestSetCounter(base + 20'000'000);
  EXPECT_EQ(gCallbacks.load(), 1);
  EXPECT_EQ(mixer.take(), (Calls{"rate 20000000"}));

  // 2,560 bytes at 48 kHz: 640 frames pushed, and the next period is 13,333,333 ns.
  AISetupDma(buffer, 2560);
  AISetDspSampleRate(1);
  OSTestSetCounter(base + 40'000'000);
  EXPECT_EQ(gCallbacks.load(), 2);
  EXPECT_EQ(mixer.take(), (Calls{Push(buffer, 640, 48000), "rate 13333333"}));
  OSTestSetCounter(base + 53'300'000);
  EXPECT_EQ(gCallbacks.load(), 2) << "not before 13,333,333 ns";
  OSTestSetCounter(base + 53'334'000);
  EXPECT_EQ(gCallbacks.load(), 3);
  EXPECT_EQ(mixer.take(), (Calls{Push(buffer, 640, 48000), "rate 13333333"}));

  // While the window has lost focus nothing is pushed and the library is not called.
  mixer.paused = true;
  OSTestSetCounter(base + 66'668'000);
  EXPECT_EQ(gCallbacks.load(), 3);
  EXPECT_TRUE(mixer.take().empty());
  mixer.paused = false;
  OSTestSetCounter(base + 80'002'000);
  EXPECT_EQ(gCallbacks.load(), 4) << "resumed with the next firing";
  EXPECT_EQ(mixer.take(), (Calls{Push(buffer, 640, 48000), "rate 13333333"}));

  // 2,560 bytes at 32 kHz: 20,000,000 ns.
  AISetDspSampleRate(0);
  OSTestSetCounter(base + 93'336'000);
  EXPECT_EQ(mixer.take(), (Calls{Push(buffer, 640, 32000), "rate 20000000"}));

  AIEndDma();
  OSTestSetCounter(base + 200'000'000);
  EXPECT_EQ(gCallbacks.load(), 5) << "no firing after AIEndDma";
  EXPECT_TRUE(mixer.take().empty());
  EXPECT_EQ(AIInstallDmaCallback(nullptr), CountCallback);
  port::audio::set_dsp_mixer(nullptr);
}

}  // namespace
