// The 64 DSP voices as the audio kernel drives them: their voice blocks, the handles that own
// them (allocation, stealing, release), the echo descriptors and the global levels.
#pragma once

#include <cstdint>

#include "port/audio/dsp_records.h"

using port::audio::DspFxDescriptor;
using port::audio::DspVoiceBlock;

struct DspVoiceHandle;
// Called as callback(handle, code); returns the next countdown. Codes: 0 countdown expired,
// 2 voice ended, 3 voice stolen, 4 reached the frame count.
using DspVoiceCallback = std::int32_t (*)(DspVoiceHandle* handle, std::uint32_t code);

enum : std::uint8_t { kDspHandleAllocated = 0, kDspHandleFree = 1, kDspHandleReleasing = 2 };

struct DspVoiceHandle {
  std::uint8_t mIndex;
  std::uint8_t mState;
  std::uint8_t mPriority;
  std::uint16_t mFrameCount;  // the owner is told "reached" (code 4) at this age
  std::int16_t mCountdown;
  void* mOwner;
  DspVoiceBlock* mVoice;
  DspVoiceCallback mCallback;
};

// Echo settings the engine configures a descriptor from.
struct DspFxParams {
  std::uint8_t mMode;
  std::uint8_t mReserved;
  std::uint16_t mOutputA;  // index into the echo output table
  std::int16_t mVolumeA;
  std::uint16_t mOutputB;
  std::int16_t mVolumeB;
  std::uint16_t mReserved2;
  std::uint32_t mBlocks;
  std::int16_t mFir[8];
};

// The wave as assigned to a voice.
struct DspWaveSource {
  std::uint8_t mPad0;
  std::uint8_t mFormatIndex;  // 0..7
  std::uint8_t mPad2[14];
  std::uint16_t mLoop;
  std::uint8_t mPad18[2];
  std::uint32_t mLoopStart;
  std::uint32_t mLoopEnd;
  std::uint32_t mSampleCount;
  std::int16_t mLoopHist1;
  std::int16_t mLoopHist2;
};
static_assert(offsetof(DspWaveSource, mLoop) == 16 && offsetof(DspWaveSource, mLoopHist2) == 34);

// Allocates the voice and descriptor areas, attaches them and sends the DSP set-up command.
void dspAllocBlocks();
// Makes `blocks` (64) and `fx` (4) the voice and descriptor areas and hands them to the DSP
// emulation; no command is sent.
void dspAttachBlocks(DspVoiceBlock* blocks, DspFxDescriptor* fx);
void dspResendSetup();
void dspInitHandles();
void dspSetLevels(float voiceMaster, float outputLevel);
float dspVoiceMaster();
std::uint16_t dspOutputLevel();
void dspSetOutputMode(std::uint32_t mode);
std::uint32_t dspOutputMode();
void dspSetSubframesPerUpdate(std::uint32_t n);
std::uint32_t dspSubframesPerUpdate();

DspVoiceBlock* dspVoiceBlock(std::uint32_t i);
std::uint64_t dspActiveMask();
DspVoiceHandle* dspHandle(std::uint32_t i);
void dspInitHandle(DspVoiceHandle* handle, std::uint32_t i);
DspVoiceHandle* dspAllocVoice(std::uint32_t flag, void* owner);
int dspClaimVoice(DspVoiceHandle* handle, void* owner);
std::int32_t dspFreeVoice(DspVoiceHandle* handle, void* owner);
void dspResetHandle(DspVoiceHandle* handle);
void dspClearOwner(DspVoiceHandle* handle);
int dspReleaseVoice(DspVoiceHandle* handle);
void dspStartHandle(DspVoiceHandle* handle);
void dspStopHandle(DspVoiceHandle* handle);
void dspPauseHandle(DspVoiceHandle* handle, int on);
DspVoiceHandle* dspStealCandidate();
DspVoiceHandle* dspStealCandidateAny();
int dspForceStop(std::uint8_t priority);
int dspForceStopAny(std::uint8_t priority);
std::uint32_t dspUsedVoices();
std::uint32_t dspFreeVoices();
void dspSetLoadLimit(float limit);
float dspLoadLimit();
std::uint32_t* dspLoadHistory();

void dspResetVoice(DspVoiceBlock* v);
void dspResetFilters(DspVoiceBlock* v);
void dspStartVoice(DspVoiceBlock* v);
void dspSetWave(DspVoiceBlock* v, const DspWaveSource* wave, std::uint32_t aramAddress);
void dspSetOscillator(DspVoiceBlock* v, std::uint16_t table);
void dspSetPitch(DspVoiceBlock* v, std::uint32_t pitch);
void dspSetPause(DspVoiceBlock* v, int on);
void dspSetRelease(DspVoiceBlock* v, int on);
void dspSetMixConfig(DspVoiceBlock* v, std::uint8_t config);
void dspSetOutputBus(DspVoiceBlock* v, std::uint32_t channel, std::uint32_t selector);
void dspSetOutput(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume, std::uint8_t delay);
void dspSetOutputTarget(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume, std::uint8_t delay);
void dspSetOutputTargetVolume(DspVoiceBlock* v, std::uint32_t channel, std::int16_t volume);
std::uint32_t dspSetAuto(DspVoiceBlock* v, std::int16_t volume, std::uint8_t x, std::uint8_t y, std::uint32_t fx);
void dspSetAutoTarget(DspVoiceBlock* v, std::int16_t volume);
void dspSetAutoPan(DspVoiceBlock* v, std::uint8_t x, std::uint8_t y);
void dspSetAutoFx(DspVoiceBlock* v, std::uint32_t fx);
void dspSnapAutoVolume(DspVoiceBlock* v);
void dspSetIir(DspVoiceBlock* v, const std::int16_t* coefficients);
void dspSetFir(DspVoiceBlock* v, const std::int16_t* coefficients);
void dspSetFilterMode(DspVoiceBlock* v, std::uint16_t mode);
void dspSetLowPass(DspVoiceBlock* v, std::int16_t coefficient);

DspFxDescriptor* dspFxDescriptor(std::uint32_t j);
int dspConfigureFx(DspFxDescriptor* descriptor, std::int16_t* ring, const DspFxParams* params);

// The DSP's table data as the engine keeps it.
const port::audio::DspTableWords& dspTableWords();
