// A DSP mixer over the test's own voice blocks, echo descriptors and audio memory, with helpers that
// set up plain voices the way the engine would.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"

namespace mixer_test {

using port::audio::DspMixerCore;

// The core gets raw pointers into aram, blocks, fx, left and right, so resizing aram or replacing
// an array after construction would leave it with stale addresses.
struct Rig {
  explicit Rig(std::uint32_t aramSize = 0x10000)
      : aram(aramSize, 0), core(port::audio::AramView{aram.data(), aramSize}) {
    blocks = std::make_unique<DspVoiceBlock[]>(64);
    fx = std::make_unique<DspFxDescriptor[]>(4);
    std::memset(static_cast<void*>(blocks.get()), 0, sizeof(DspVoiceBlock) * 64);
    std::memset(static_cast<void*>(fx.get()), 0, sizeof(DspFxDescriptor) * 4);
    ::testing::internal::CaptureStderr();
    core.setup(64, blocks.get(), fx.get(), dspTableWords());
    ::testing::internal::GetCapturedStderr();
    core.reset(7, left, right, 0x1000);
  }

  DspVoiceBlock& voice(int i) { return blocks[i]; }

  // 16-bit big-endian samples at `address`, playing on output channel 0 to `bus` at `volume`.
  DspVoiceBlock& pcm16(int i, std::uint32_t address, const std::vector<std::int16_t>& samples, std::uint16_t pitch,
                       std::uint16_t bus = 0x0D00, std::int16_t volume = 0x7FFF) {
    // High byte first: -2 is stored as 0xFF, 0xFE. Nothing checks the index, so address + 2 *
    // samples.size() must not exceed the size of aram.
    for (std::size_t k = 0; k < samples.size(); ++k) {
      aram[address + 2 * k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[k]) >> 8);
      aram[address + 2 * k + 1] = static_cast<std::uint8_t>(samples[k]);
    }
    DspVoiceBlock& v = blocks[i];
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    dspResetVoice(&v);
    v.format = 16;
    v.samplesPerBlock = 1;
    v.source = address;
    // The end and the count are in samples, while the source is a byte index into aram: 100
    // samples fill 200 bytes but give 100 here.
    v.end = static_cast<std::uint32_t>(samples.size());
    v.sampleCount = static_cast<std::int32_t>(samples.size());
    v.pitch = pitch;
    dspSetOutputBus(&v, 0, 0);
    v.outputs[0] = {bus, volume, volume, 0, 0};
    dspStartVoice(&v);
    return v;
  }

  // Voice i becomes bit 63 - i: a voicesMask of 5 selects voices 0 and 2, which are bits 63 and
  // 61. The mask reaches voices 0 to 30; the others need mixAll.
  void mix(int voicesMask = 1) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 31; ++i) {
      if ((voicesMask >> i & 1) != 0) mask |= std::uint64_t{1} << (63 - i);
    }
    core.mix_subframe(mask);
  }
  void mixAll() { core.mix_subframe(~std::uint64_t{0}); }

  // Must stay declared before core, whose initializer takes aram.data(): members are built in
  // declaration order.
  std::vector<std::uint8_t> aram;
  DspMixerCore core;
  std::unique_ptr<DspVoiceBlock[]> blocks;
  std::unique_ptr<DspFxDescriptor[]> fx;
  std::int16_t left[560] = {};
  std::int16_t right[560] = {};
};

inline std::vector<std::int16_t> Constant(std::size_t n, std::int16_t value) {
  return std::vector<std::int16_t>(n, value);
}

}  // namespace mixer_test
