// The software DSP's working state: one fixed area, allocated with the mixer, never per sub-frame.
#pragma once

#include <cstdint>

#include "port/audio/dsp_records.h"

namespace port::audio {

inline constexpr int kVoiceHistory = 255;
inline constexpr int kBuses = 13;
// One shadow for each of the 13 buses, plus 13 and 14 for the rear echoes.
inline constexpr int kShadowBuses = 15;
// Longest echo the shadow chains follow; a descriptor with more blocks leaves its shadows idle.
inline constexpr int kShadowRingBlocks = 512;
inline constexpr int kSlotFrames = 1280;
inline constexpr int kMultichannelSlots = 4;

struct VoiceState {
  std::uint32_t index = 0;
  std::uint32_t phase = 0;
  std::int16_t h[4] = {};
  std::int16_t hist1 = 0;
  std::int16_t hist2 = 0;
  std::int32_t frame = -1;
  std::int16_t frameSamples[16] = {};
  std::uint8_t ended = 0;
  std::uint32_t oscPhase = 0;
  std::int32_t lowPassPrevious = 0;
  std::int16_t history[kVoiceHistory] = {};
};

// The ring itself belongs to the engine's descriptor; only the position and the filter's
// carry-over are kept here.
struct EchoChain {
  std::uint32_t index = 0;
  std::int32_t history[8] = {};
  struct Seen {
    std::uint16_t mode, blocks, busA, busB;
    std::int16_t volumeA, volumeB;
    bool ring;
    bool operator==(const Seen&) const = default;
  } seen{0xFFFF, 0, 0, 0, 0, 0, false};
  std::uint64_t ringSum = 0;
  std::uint64_t outputSum = 0;
};

// Unlike EchoChain it owns its ring. Length 0 marks it idle, otherwise it equals the descriptor's
// block count.
struct ShadowChain {
  std::int16_t ring[kShadowRingBlocks * kDspSubframeSamples];
  std::uint32_t length;
  std::uint32_t index;
  std::int32_t history[8];
  std::int32_t buffer[kDspSubframeSamples];
};

struct MultichannelSlot {
  // Left output buffer of the frame, used only for comparison.
  const std::int16_t* key;
  std::uint32_t capacity;
  std::int16_t frames[kSlotFrames * 6];
};

struct DspMixerCore::State {
  std::int32_t buses[kBuses][kDspSubframeSamples];
  VoiceState voices[kDspVoices];
  EchoChain chains[kDspFxChains];
  // Delayed stores of the previous sub-frame.
  std::int32_t previousBus11[kDspSubframeSamples];
  std::int32_t previousBus12Tail[40];
  std::int32_t previousBus6Tail[40];
  std::int32_t previousBus7[kDspSubframeSamples];
  // Surround.
  std::int32_t shadowBuses[kShadowBuses][kDspSubframeSamples];
  ShadowChain shadow[4];
  // Low-frequency filter memory and steering averages. Neither setup nor reset clears them, so
  // they run on across frames.
  float lfeX1, lfeX2, lfeY1, lfeY2;
  float eLL, eRR, eLR, steer;
  MultichannelSlot slots[kMultichannelSlots];
  // Next slot to hand out when no key matches.
  int slotIndex;
  // Null while the frame has no six-channel rendering.
  MultichannelSlot* current;
};

}  // namespace port::audio
