// Audio DMA: each firing hands the current buffer to the output and asks for the next one.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "port/console/dsp/ai.h"
#include "port/console/dsp/dsp_local.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Used when the length is 0: 640 frames at 32 kHz give a 20 ms period, so the interrupt still has
// a valid rate before a buffer is set.
constexpr std::uint32_t kDefaultFrames = 640;
constexpr std::uint32_t kLogFirings = 600;

// Set by the audio library's thread, read by the handler on the timer thread.
struct AiState {
  std::atomic<AIDmaCallback> callback{nullptr};
  std::atomic<void*> buffer{nullptr};
  std::atomic<std::uint32_t> length{0};
  std::atomic<std::uint8_t> active{0};
  std::atomic<std::uint32_t> rateCode{0};
  std::atomic<std::uint32_t> streamPlayState{0};
  std::atomic<std::uint32_t> streamSampleRate{0};
  std::atomic<std::uint8_t> streamVolumeLeft{0};
  std::atomic<std::uint8_t> streamVolumeRight{0};

  std::mutex startLock;  // AIBeginDma and AIEndDma; taken alone
  // Stays -1 until the first AIBeginDma registers the interrupt; later starts and stops reuse the
  // same slot.
  std::atomic<int> slot{-1};
  // The period last handed to the OS, kept so that the handler reprograms the interrupt only on a
  // change.
  std::atomic<std::int64_t> period{0};

  // The handler's own, serialised by the interrupt lock.
  const void* previous = nullptr;
  std::uint32_t replays = 0;
  std::uint32_t logCounter = 0;
};
AiState gAi;

std::uint32_t SampleRate() { return gAi.rateCode.load(std::memory_order_relaxed) == 1 ? 48'000 : 32'000; }

// Playing time in ns, computed in 64 bits and rounded down: 2560 bytes are 640 frames, which is
// 20,000,000 ns at 32 kHz and 13,333,333 ns at 48 kHz.
std::int64_t NominalPeriod(std::uint32_t length) {
  const std::int64_t frames = length != 0 ? length / 4 : kDefaultFrames;
  return frames * 1'000'000'000 / SampleRate();
}

bool AudioLog() {
  static const bool on = std::getenv("KVR_PORT_AUDIO_LOG") != nullptr;
  return on;
}

}  // namespace

void AISetupInterface(void*) {}

AIDmaCallback AIInstallDmaCallback(AIDmaCallback callback) {
  return gAi.callback.exchange(callback, std::memory_order_acq_rel);
}

void AISetupDma(void* buffer, std::uint32_t length) {
  // The length goes first and the buffer is released after it, so a handler that acquires the new
  // pointer also sees this length or a later one.
  gAi.length.store(length, std::memory_order_relaxed);
  gAi.buffer.store(buffer, std::memory_order_release);
}

void AISetDspSampleRate(std::uint32_t rate) { gAi.rateCode.store(rate, std::memory_order_relaxed); }

void AIBeginDma() {
  std::lock_guard<std::mutex> guard(gAi.startLock);
  // Set before the interrupt is enabled or added, because a firing that finds it 0 returns without
  // playing or calling back.
  gAi.active.store(1, std::memory_order_release);
  const int slot = gAi.slot.load(std::memory_order_acquire);
  // A restart keeps the period of the earlier run; the handler corrects it at its next full
  // firing.
  if (slot >= 0) {
    OSEnablePeriodicInterrupt(slot, 1);
    return;
  }
  const std::int64_t period = NominalPeriod(gAi.length.load(std::memory_order_relaxed));
  gAi.period.store(period, std::memory_order_relaxed);
  gAi.slot.store(OSAddPeriodicInterrupt(AIDmaInterrupt, period), std::memory_order_release);
}

void AIEndDma() {
  std::lock_guard<std::mutex> guard(gAi.startLock);
  // Cleared first, so a firing that begins before the interrupt is disabled returns early.
  gAi.active.store(0, std::memory_order_release);
  const int slot = gAi.slot.load(std::memory_order_acquire);
  if (slot >= 0) OSEnablePeriodicInterrupt(slot, 0);
}

void AIClearStreamSampleCount() {}
void AISetStreamPlayState(std::uint32_t state) { gAi.streamPlayState.store(state, std::memory_order_relaxed); }
void AISetStreamSampleRate(std::uint32_t rate) { gAi.streamSampleRate.store(rate, std::memory_order_relaxed); }
void AISetStreamVolumeLeft(std::uint8_t volume) { gAi.streamVolumeLeft.store(volume, std::memory_order_relaxed); }
void AISetStreamVolumeRight(std::uint8_t volume) { gAi.streamVolumeRight.store(volume, std::memory_order_relaxed); }

void AIDmaInterrupt() {
  port::audio::DspMixer& mixer = DSPMixer();
  // While the game is paused nothing plays and the library is not asked for more: it waits.
  if (gAi.active.load(std::memory_order_acquire) == 0 || mixer.paused_by_focus()) return;
  const void* buffer = gAi.buffer.load(std::memory_order_acquire);
  const std::uint32_t length = gAi.length.load(std::memory_order_relaxed);
  // With no buffer or a zero length nothing is played, but the callback below still runs and can
  // supply one.
  if (buffer != nullptr && length != 0) {
    // A buffer the library did not replace in time plays again, so the output stays fed.
    if (buffer == gAi.previous) ++gAi.replays;
    gAi.previous = buffer;
    if (AudioLog() && ++gAi.logCounter % kLogFirings == 0) {
      std::fprintf(stderr, "[port] audio: %u of the last 600 DMA buffers replayed (not queued in time)\n",
                   gAi.replays);
      gAi.replays = 0;
    }
    mixer.push_buffer(buffer, length / 4, SampleRate());
  }
  // Runs after the current buffer is pushed and before the period is computed: a buffer set here
  // plays at the next firing, while its length already shapes the wait until then.
  if (AIDmaCallback callback = gAi.callback.load(std::memory_order_acquire)) callback();
  const std::int64_t period = mixer.adjust_rate(NominalPeriod(gAi.length.load(std::memory_order_relaxed)));
  if (period != gAi.period.load(std::memory_order_relaxed)) {
    gAi.period.store(period, std::memory_order_relaxed);
    OSSetPeriodicInterruptPeriod(gAi.slot.load(std::memory_order_acquire), period);
  }
}
