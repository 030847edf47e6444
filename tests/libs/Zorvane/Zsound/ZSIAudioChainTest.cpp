// The whole chain on the test's clock: the audio thread, the DSP mailbox with the mixer emulation
// behind it, the DSP and DAC rings and the audio DMA. A looping voice started from the kernel's
// first update callback must reach the DAC buffers at the level the mixer gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "port/console/aram/ar.h"
#include "port/console/dsp/dsp.h"
#include "port/console/os/os_thread.h"
#include "tests/libs/Zorvane/Zsound/zsound_env.h"
#include "tests/port/console/dsp/fake_mixer.h"

namespace {

class ChainEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    setupAudioHeap(nullptr);
  }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ChainEnvironment);

constexpr std::uint32_t kWaveAt = 0x100000;
constexpr std::uint32_t kWaveSamples = 1000;
std::atomic<bool> gVoiceStarted{false};
int gOwner = 0;

// Runs on the audio thread in the first update of the first DSP frame.
std::int32_t StartVoice(void*) {
  auto* wave = static_cast<std::uint8_t*>(ARHostAddress(kWaveAt));
  for (std::uint32_t k = 0; k < kWaveSamples; ++k) {
    wave[2 * k] = 4000 >> 8;
    wave[2 * k + 1] = 4000 & 0xFF;
  }
  DspVoiceHandle* h = dspAllocVoice(0, &gOwner);
  DspWaveSource source{};
  source.mFormatIndex = 3;  // 16-bit PCM
  source.mLoop = 1;
  source.mLoopEnd = kWaveSamples;
  source.mSampleCount = kWaveSamples;
  dspSetWave(h->mVoice, &source, kWaveAt);
  dspSetPitch(h->mVoice, 0x1000);
  dspSetOutputBus(h->mVoice, 0, 1);  // front left
  dspSetOutput(h->mVoice, 0, 0x7FFF, 0);
  dspStartVoice(h->mVoice);
  gVoiceStarted.store(true);
  return -1;
}

// 4000 through the resampler is 4001; on bus 0 at 0x7FFF that is 2000; at the output level of 1.2
// (4915 in 4.12) the left sample is 2399, the right one 0.
constexpr std::uint32_t kVoiceFrame = std::uint32_t{2399} << 16;

// Frames of the voice in the DAC ring (none before the audio thread has made it). Read on the test
// thread between scheduling points, while no other emulated thread runs.
int VoiceFramesInDac() {
  int frames = 0;
  for (int b = 0; b < 3; ++b) {
    if (const std::uint32_t* dac = dacBuffer(b)) {
      frames += static_cast<int>(std::count(dac, dac + kDacFrames, kVoiceFrame));
    }
  }
  return frames;
}

TEST(AudioChain, AVoiceStartedOnTheAudioThreadReachesTheDacBuffers) {
  const std::int64_t base = ar_test::FreshBase();
  kernelCallbacksInit();
  // The DSP load check times the audio thread's updates on the test's clock, which runs on
  // whenever the host schedules that thread: it would stop the voice at random.
  dspSetLoadLimit(0.0f);
  ASSERT_GE(kernelAddFirstCallback(StartVoice, nullptr), 0);
  setAudioThreadPriorities(10, 11);
  ::testing::internal::CaptureStderr();
  {
    // The audio thread has the better priority: this returns once it waits for its first message,
    // having spun for the DSP's start and its answer to the set-up, which the ticker delivers.
    dsp_test::MailTicker ticker(50'000);
    startAudioThreads(audioHeap(), 0, kStartAudioThread);
  }
  ASSERT_TRUE(audioThreadRunning());
  ASSERT_EQ(DSPAudioTaskRunning(), 1);
  // One step at a time: the scheduling point hands the processor to the audio thread for all that
  // the step's interrupts posted, so the DMA never outruns the DSP frames whatever the host's load.
  // Until a whole DAC buffer holds the voice, bounded by the test clock (the DMA plays a buffer
  // every 17.5 ms of it).
  std::int64_t now = OSReadCounter();
  while (VoiceFramesInDac() < static_cast<int>(kDacFrames) && now < base + 10'000'000'000) {
    now += 50'000;
    OSTestSetCounter(now);
    OSPreemptionCheck();
  }
  const int frames = VoiceFramesInDac();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(gVoiceStarted.load());
  EXPECT_NE(log.find("[port] audio: DSP setup, 64 voices at"), std::string::npos) << log;
  EXPECT_EQ(log.find("do not match"), std::string::npos) << log;
  EXPECT_GE(frames, static_cast<int>(kDacFrames)) << "a whole DAC buffer of the voice after " << dacMixCount()
                                                  << " buffers\n" << log;
}

}  // namespace
