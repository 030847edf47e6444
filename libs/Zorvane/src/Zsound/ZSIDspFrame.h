// DSP frames and output buffers: the ring of three DSP output buffers, the per-sub-frame update of
// the audio kernel, and the DAC ring that interleaves finished frames for the audio DMA.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kDspFrameSamples = 560;  // seven sub-frames of 80
inline constexpr std::uint32_t kDacFrames = 560;

// Voice blocks, handles and the output ring (the audio thread's set-up).
void dspInit();
// 0 initialises, 1 starts the next DSP frame, 2 takes the next finished buffer (its left block
// of 560 samples followed by its right block).
std::int16_t* dspFrameRing(int op);
void dspKickFrame();
std::int16_t* dspTakeFrame();
bool dspFrameBusy();
void dspFrameUpdate();

// External mix source (movie audio): callback(frames, name, dacBuffer) returns samples or null.
using DacExternalSource = const std::int16_t* (*)(std::uint32_t frames, const char* name, std::uint32_t* dac);
void dacInit();
std::uint32_t dacMix();
void dacDmaDone();
void dacSetExternalSource(DacExternalSource callback, std::uint32_t mode);
DacExternalSource dacExternalSource(std::uint32_t* mode);
std::uint32_t dacMissCount();
std::uint32_t* dacBuffer(int i);
// Adds `add` to `sample` with the DAC mixer's saturation: below -32768 gives -32767.
std::int16_t dacSaturatedAdd(std::int16_t sample, std::int32_t add);

// The console calls the frame ring and DAC mixer make; tests replace them to record what is sent.
struct DspFrameIo {
  void (*taskYield)(std::uint8_t subframes, std::uint32_t left, std::uint32_t right);
  std::int32_t (*sendActivityMask)();
  void (*setupDma)(void* buffer, std::uint32_t length);
};
// Null restores the DSP and audio DMA calls.
void dspSetFrameIo(const DspFrameIo* io);
std::uint32_t dacMixCount();

float curveSin(float x);
float curveSinOffset(float x);
