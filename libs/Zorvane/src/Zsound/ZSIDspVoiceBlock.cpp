// Setters of one DSP voice block: each writes the named fields as the mixer reads them. They
// touch nothing but the block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Zsound/ZSIDspVoice.h"

namespace {

// Bus of an output channel by selector; 15 names no bus.
constexpr std::uint16_t kBusSelector[20] = {0,      0x0D00, 0x0D60, 0x0DC0, 0x0E20, 0x0E80, 0x0EE0,
                                            0x0CA0, 0x0F40, 0x0FA0, 0x0B00, 0x09A0, 0,      15,
                                            0,      15,     0,      0,      0,      0};

// Samples per block and source format by the wave's format index.
constexpr std::uint16_t kSamplesPerBlock[8] = {16, 16, 1, 1, 1, 16, 16, 1};
constexpr std::uint16_t kSourceFormat[8] = {9, 5, 8, 16, 1, 1, 1, 1};

}  // namespace

void dspResetFilters(DspVoiceBlock* v) {
  v->fir[0] = 0x7FFF;
  std::fill(v->fir + 1, v->fir + 8, 0);
  v->iir[0] = 0x7FFF;
  v->iir[1] = v->iir[2] = v->iir[3] = 0;
  v->lowPass = 0;
}

void dspResetVoice(DspVoiceBlock* v) {
  // The mixer never mixes a voice whose ended field is set and the handle update reports it as
  // ended: a block reused for a new voice must not keep its last voice's mark.
  v->ended = 0;
  v->pause = 0;
  v->release = 0;
  v->active = 0;
  v->autoMode = 0;
  dspResetFilters(v);
}

void dspStartVoice(DspVoiceBlock* v) {
  v->age = 0;
  v->ringPosition = 0;
  v->phase = 0;
  v->startRequest = 1;
  v->holdValue = 0;
  std::memset(reinterpret_cast<std::uint8_t*>(v) + 0x078, 0, 56);
  v->ended = 0;
  v->active = 1;
}

void dspSetOscillator(DspVoiceBlock* v, std::uint16_t table) {
  v->source = 0;
  v->samplesPerBlock = 16;
  v->format = table;
}

void dspSetPitch(DspVoiceBlock* v, std::uint32_t pitch) { v->pitch = static_cast<std::uint16_t>(std::min(pitch, 0x7FFFu)); }
void dspSetPause(DspVoiceBlock* v, int on) { v->pause = on != 0 ? 1 : 0; }
void dspSetRelease(DspVoiceBlock* v, int on) { v->release = on != 0 ? 1 : 0; }
void dspSetMixConfig(DspVoiceBlock* v, std::uint8_t config) { v->mixConfig = config; }

void dspSetOutputBus(DspVoiceBlock* v, std::uint32_t channel, std::uint32_t selector) {
  if (channel >= 6) return;
  v->outputs[channel].bus = selector < 20 ? kBusSelector[selector] : 0;
}

void dspSetOutput(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume, std::uint8_t delay) {
  if (channel >= 6) return;
  v->outputs[channel].target = v->outputs[channel].current = volume;
  v->outputs[channel].currentDelay = v->outputs[channel].targetDelay = delay;
}

void dspSetOutputTarget(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume, std::uint8_t delay) {
  if (channel >= 6 || v->release != 0) return;
  v->outputs[channel].target = volume;
  v->outputs[channel].targetDelay = delay;
}

void dspSetOutputTargetVolume(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume) {
  if (channel >= 6 || v->release != 0) return;
  v->outputs[channel].target = volume;
}

std::uint32_t dspSetAuto(DspVoiceBlock* v, std::int16_t volume, std::uint8_t x, std::uint8_t y, std::uint32_t fx) {
  v->autoPan = static_cast<std::uint16_t>(x << 8 | (y & 0xFF));
  v->autoFx = static_cast<std::int16_t>(fx * 256);
  v->autoTarget = volume;
  v->autoMode = 1;
  return (fx & 0xFFFFFF) * 256;
}

void dspSetAutoTarget(DspVoiceBlock* v, std::int16_t volume) { v->autoTarget = volume; }
void dspSetAutoPan(DspVoiceBlock* v, std::uint8_t x, std::uint8_t y) {
  v->autoPan = static_cast<std::uint16_t>(x << 8 | (y & 0xFF));
}
void dspSetAutoFx(DspVoiceBlock* v, std::uint32_t fx) { v->autoFx = static_cast<std::int16_t>(fx << 8); }

void dspSnapAutoVolume(DspVoiceBlock* v) {
  if (v->autoMode != 0) {
    v->autoCurrent = v->autoTarget;
  } else {
    v->autoMode = 1;
    v->autoCurrent = 0;
  }
}

void dspSetIir(DspVoiceBlock* v, const std::int16_t* c) { std::copy(c, c + 4, v->iir); }
void dspSetFir(DspVoiceBlock* v, const std::int16_t* c) { std::copy(c, c + 8, v->fir); }

void dspSetFilterMode(DspVoiceBlock* v, std::uint16_t mode) {
  const std::uint16_t iir = mode & 0x20;
  const std::uint16_t taps = std::min<std::uint16_t>(mode & 0x1F, iir != 0 ? 20 : 24);
  v->filterMode = static_cast<std::uint16_t>(iir | taps);
}

void dspSetLowPass(DspVoiceBlock* v, std::int16_t coefficient) { v->lowPass = coefficient; }

void dspSetWave(DspVoiceBlock* v, const DspWaveSource* wave, std::uint32_t aramAddress) {
  const std::uint32_t index = wave->mFormatIndex;
  if (index >= 8) {
    // Wave data names a format this DSP does not have: the voice gets an empty source and ends.
    std::printf("dspSetWave: wave format index %u is beyond the table (0..7); the voice stays silent\n", index);
    v->source = 0;
    v->format = 16;
    v->samplesPerBlock = 1;
    v->loop = 0;
    v->end = 0;
    v->sampleCount = 0;
    return;
  }
  v->source = aramAddress;
  v->samplesPerBlock = kSamplesPerBlock[index];
  v->format = kSourceFormat[index];
  if (index >= 4) return;
  v->sampleCount = static_cast<std::int32_t>(wave->mSampleCount);
  v->loop = wave->mLoop;
  if (wave->mLoop != 0) {
    v->loopStart = static_cast<std::int32_t>(wave->mLoopStart);
    v->end = wave->mLoopEnd;
    v->loopHist1 = wave->mLoopHist1;
    v->loopHist2 = wave->mLoopHist2;
  } else {
    v->end = wave->mSampleCount;
  }
  std::memset(v->waveScratch, 0, sizeof v->waveScratch);
}
