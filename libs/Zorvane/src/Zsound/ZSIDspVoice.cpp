// DSP voice blocks, handles, echo descriptors and levels.
#include "Zsound/ZSIDspVoice.h"

#include <algorithm>
#include <cstring>

#include "Zcore/ZCOAddress.h"
#include "Zsound/ZSIAudioHeap.h"
#include "port/audio/audio.h"
#include "port/console/dsp/dsp.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Keeps the voice blocks, echo descriptors and handles in one static record and hands the blocks
// and descriptors to the DSP emulation. The blocks have to be attached before the handles are set
// up, because each handle stores its block's pointer then. A handle goes from free to allocated,
// to releasing when its voice is let go, and back to free when its owner frees it. Stealing ranks
// the handles by priority and age, tells the chosen one's callback and then raises the release
// flag in its block.
constexpr int kVoices = port::audio::kDspVoices;
constexpr std::uint32_t kVoiceArea = kVoices * sizeof(DspVoiceBlock);
// That is 400 bytes for each of 64 blocks. The mix command carries an address and a voice count
// but no block size, so a changed record has to fail here.
static_assert(kVoiceArea == 25600);
constexpr std::uint32_t kFxArea = port::audio::kDspFxChains * sizeof(DspFxDescriptor);
static_assert(kFxArea == 160);

// Indexed by mOutputA and mOutputB in dspConfigureFx, where an index of 8 or more gives bus 0.
constexpr std::uint16_t kEchoOutput[8] = {0x0D00, 0x0D60, 0x0DC0, 0x0E20, 0x0E80, 0x0EE0, 0x0CA0, 0x0F40};

// Owned by the audio thread; the descriptors are changed with interrupts blocked.
struct Voices {
  DspVoiceBlock* blocks = nullptr;
  DspFxDescriptor* fx = nullptr;
  DspVoiceHandle* handles = nullptr;
  std::uint32_t freeCount = 0;
  // Falls as soon as a release starts, while freeCount rises only in dspFreeVoice, so a voice from
  // dspAllocVoice that is still releasing is in neither count.
  std::uint32_t usedCount = 0;
  float voiceMaster = 0.5f;
  // Fixed point with 12 fraction bits: 1.2 is kept as 4915.
  std::uint16_t outputLevel = static_cast<std::uint16_t>(1.2f * 4096.0f);
  std::uint32_t outputMode = 1;
  std::uint32_t subframesPerUpdate = 1;
  float loadLimit = 1.1f;
  std::uint32_t loadHistory[8] = {1000000, 0, 0, 0, 0, 0, 0, 0};
};
Voices sVoices;

// Handed over as a function, so a later dspSetLevels takes effect without attaching again.
std::uint16_t OutputLevelHook() { return sVoices.outputLevel; }

// Priority first (lowest wins), then the larger age, then the later index.
DspVoiceHandle* LowestOf(bool (*eligible)(const DspVoiceHandle&)) {
  DspVoiceHandle* best = nullptr;
  for (int i = 0; i < kVoices; ++i) {
    DspVoiceHandle& h = sVoices.handles[i];
    if (!eligible(h)) continue;
    if (best == nullptr || h.mPriority < best->mPriority ||
        (h.mPriority == best->mPriority && h.mVoice->age >= best->mVoice->age)) {
      best = &h;
    }
  }
  // With nothing eligible the result is handle 0 in whatever state it is, never null, so the
  // caller has to look at the state.
  return best != nullptr ? best : &sVoices.handles[0];
}

// An equal priority is enough to stop the candidate. A result of 1 means the request was accepted,
// even if no release was started here.
int ForceStop(DspVoiceHandle* candidate, std::uint8_t priority) {
  if (priority < candidate->mPriority || candidate->mState == kDspHandleFree) return 0;
  if (candidate->mCallback != nullptr) {
    candidate->mCountdown = static_cast<std::int16_t>(candidate->mCallback(candidate, 3));
  }
  // The state is tested again because the callback may have freed or released the voice itself;
  // without this usedCount would drop twice.
  if (candidate->mState != kDspHandleFree && candidate->mState != kDspHandleReleasing &&
      candidate->mVoice->active != 0) {
    --sVoices.usedCount;
    candidate->mVoice->release = 1;
    candidate->mState = kDspHandleReleasing;
  }
  return 1;
}

}  // namespace

void dspAllocBlocks() {
  auto* blocks = static_cast<DspVoiceBlock*>(audioAlloc(kVoiceArea));
  auto* fx = static_cast<DspFxDescriptor*>(audioAlloc(kFxArea));
  if (blocks == nullptr || fx == nullptr) OSPanic(__FILE__, __LINE__, "dspAllocBlocks: no audio heap memory");
  std::memset(static_cast<void*>(blocks), 0, kVoiceArea);
  std::memset(static_cast<void*>(fx), 0, kFxArea);
  const int enabled = OSBlockInterrupts();
  for (int j = 0; j < port::audio::kDspFxChains; ++j) {
    fx[j].ring = nullptr;
    fx[j].mode = 0;
  }
  OSSetInterruptState(enabled);
  // Attaching comes first because dspResendSetup takes both addresses from sVoices.
  dspAttachBlocks(blocks, fx);
  dspResendSetup();
}

// Handles that are already set up keep their old block pointers until dspInitHandle runs on them
// again.
void dspAttachBlocks(DspVoiceBlock* blocks, DspFxDescriptor* fx) {
  sVoices.blocks = blocks;
  sVoices.fx = fx;
  port::audio::set_engine_dsp({blocks, fx, &dspTableWords(), dspActiveMask, OutputLevelHook});
}

void dspResendSetup() {
  const port::audio::DspTableWords& tables = dspTableWords();
  DSPSendMixCommand(kVoices, ZCOAddress32(sVoices.blocks), ZCOAddress32(tables.resample), ZCOAddress32(tables.adpcm),
                    ZCOAddress32(sVoices.fx));
}

void dspInitHandles() {
  // The table is allocated once; a later call reuses it and sets every handle back to free.
  if (sVoices.handles == nullptr) {
    // The table keeps a leading count in its first 32 bytes.
    auto* area = static_cast<std::uint8_t*>(audioAlloc(32 + sizeof(DspVoiceHandle) * kVoices));
    if (area == nullptr) OSPanic(__FILE__, __LINE__, "dspInitHandles: no audio heap memory");
    *reinterpret_cast<std::uint32_t*>(area) = kVoices;
    sVoices.handles = reinterpret_cast<DspVoiceHandle*>(area + 32);
  }
  for (int i = 0; i < kVoices; ++i) dspInitHandle(&sVoices.handles[i], static_cast<std::uint32_t>(i));
  sVoices.freeCount = kVoices;
  sVoices.usedCount = 0;
}

void dspSetLevels(float voiceMaster, float outputLevel) {
  sVoices.voiceMaster = voiceMaster;
  // The level has to stay below 16, or the product no longer fits 16 bits.
  sVoices.outputLevel = static_cast<std::uint16_t>(outputLevel * 4096.0f);
}
float dspVoiceMaster() { return sVoices.voiceMaster * 16384.0f; }
std::uint16_t dspOutputLevel() { return sVoices.outputLevel; }
void dspSetOutputMode(std::uint32_t mode) { sVoices.outputMode = mode; }
std::uint32_t dspOutputMode() { return sVoices.outputMode; }
void dspSetSubframesPerUpdate(std::uint32_t n) { sVoices.subframesPerUpdate = n; }
std::uint32_t dspSubframesPerUpdate() { return sVoices.subframesPerUpdate; }

DspVoiceBlock* dspVoiceBlock(std::uint32_t i) {
  // The index wraps instead of failing: 70 gives block 6.
  return sVoices.blocks != nullptr ? &sVoices.blocks[(i & 0xFF) % kVoices] : nullptr;
}

std::uint64_t dspActiveMask() {
  std::uint64_t mask = 0;
  if (sVoices.blocks == nullptr) return 0;
  for (int i = 0; i < kVoices; ++i) {
    // Voice 0 is the top bit and voice 63 the lowest.
    if (sVoices.blocks[i].active != 0) mask |= std::uint64_t{1} << (63 - i);
  }
  return mask;
}

// Needs dspInitHandles first, since the table pointer is not checked.
DspVoiceHandle* dspHandle(std::uint32_t i) { return &sVoices.handles[i % kVoices]; }

void dspInitHandle(DspVoiceHandle* handle, std::uint32_t i) {
  *handle = {};
  handle->mIndex = static_cast<std::uint8_t>(i);
  handle->mState = kDspHandleFree;
  handle->mVoice = dspVoiceBlock(i);
}

// Takes the first free handle in index order and never steals. It gives null when none is free or
// when the flag is not zero.
DspVoiceHandle* dspAllocVoice(std::uint32_t flag, void* owner) {
  if (flag != 0) return nullptr;
  for (int i = 0; i < kVoices; ++i) {
    DspVoiceHandle& h = sVoices.handles[i];
    if (h.mState != kDspHandleFree) continue;
    h.mState = kDspHandleAllocated;
    h.mOwner = owner;
    h.mPriority = 1;
    dspResetVoice(h.mVoice);
    --sVoices.freeCount;
    ++sVoices.usedCount;
    return &h;
  }
  return nullptr;
}

// Takes the very handle the caller names instead of searching, and changes nothing if it is not
// free.
int dspClaimVoice(DspVoiceHandle* handle, void* owner) {
  if (handle->mState != kDspHandleFree) return 0;
  handle->mState = kDspHandleAllocated;
  handle->mOwner = owner;
  handle->mPriority = 1;
  dspResetVoice(handle->mVoice);
  return 1;
}

std::int32_t dspFreeVoice(DspVoiceHandle* handle, void* owner) {
  if (handle == nullptr) return -1;
  if (handle->mOwner != owner) return -2;
  // A releasing handle left usedCount when its release began, so only an allocated one is counted
  // down. Both tests have to come before the reset, which overwrites the state.
  if (handle->mState == kDspHandleAllocated) --sVoices.usedCount;
  if (handle->mState != kDspHandleFree) ++sVoices.freeCount;
  dspResetHandle(handle);
  return 0;
}

void dspResetHandle(DspVoiceHandle* handle) {
  handle->mState = kDspHandleFree;
  handle->mPriority = 0;
  handle->mCallback = nullptr;
  handle->mOwner = nullptr;
}

// The state stays as it is, so the voice plays on. Without a callback dspStealCandidate passes
// over it, while dspStealCandidateAny can still pick it, and early, at priority 0.
void dspClearOwner(DspVoiceHandle* handle) {
  handle->mOwner = nullptr;
  handle->mPriority = 0;
  handle->mCallback = nullptr;
}

int dspReleaseVoice(DspVoiceHandle* handle) {
  if (handle->mState == kDspHandleFree || handle->mState == kDspHandleReleasing || handle->mVoice->active == 0) {
    return 0;
  }
  --sVoices.usedCount;
  // Only asks for the release; the handle is not reusable until it is set back to free.
  handle->mVoice->release = 1;
  handle->mState = kDspHandleReleasing;
  return 1;
}

void dspStartHandle(DspVoiceHandle* handle) { dspStartVoice(handle->mVoice); }
// Leaves the handle's state and the counts alone. A later dspReleaseVoice returns 0 because the
// block is no longer active.
void dspStopHandle(DspVoiceHandle* handle) { handle->mVoice->active = 0; }
void dspPauseHandle(DspVoiceHandle* handle, int on) { handle->mVoice->pause = on != 0 ? 1 : 0; }

// A free handle is preferred, and ForceStop refuses it, so dspForceStop stops nothing while one is
// free.
DspVoiceHandle* dspStealCandidate() {
  for (int i = 0; i < kVoices; ++i) {
    if (sVoices.handles[i].mState == kDspHandleFree) return &sVoices.handles[i];
  }
  return LowestOf([](const DspVoiceHandle& h) { return h.mState == kDspHandleAllocated && h.mCallback != nullptr; });
}

DspVoiceHandle* dspStealCandidateAny() {
  return LowestOf([](const DspVoiceHandle& h) { return h.mState == kDspHandleAllocated || h.mState > 2; });
}

int dspForceStop(std::uint8_t priority) { return ForceStop(dspStealCandidate(), priority); }
int dspForceStopAny(std::uint8_t priority) { return ForceStop(dspStealCandidateAny(), priority); }
std::uint32_t dspUsedVoices() { return sVoices.usedCount; }
std::uint32_t dspFreeVoices() { return sVoices.freeCount; }
void dspSetLoadLimit(float limit) { sVoices.loadLimit = limit; }
float dspLoadLimit() { return sVoices.loadLimit; }
// This is the array itself, so a caller's writes change the stored history.
std::uint32_t* dspLoadHistory() { return sVoices.loadHistory; }

DspFxDescriptor* dspFxDescriptor(std::uint32_t j) {
  return sVoices.fx != nullptr ? &sVoices.fx[j % port::audio::kDspFxChains] : nullptr;
}

// Without params only the ring can change and the mode is left at 0. With params but no ring the
// earlier ring is kept, and its contents are not cleared.
int dspConfigureFx(DspFxDescriptor* d, std::int16_t* ring, const DspFxParams* params) {
  if (d == nullptr) return 0;  // no descriptor area yet
  const int enabled = OSBlockInterrupts();
  // Mode 0 comes first and the real mode last, with interrupts blocked in between, so no interrupt
  // handler sees a half-written descriptor.
  d->mode = 0;
  if (params != nullptr) {
    d->volumeA = params->mVolumeA;
    d->volumeB = params->mVolumeB;
    d->busA = params->mOutputA < 8 ? kEchoOutput[params->mOutputA] : 0;
    d->busB = params->mOutputB < 8 ? kEchoOutput[params->mOutputB] : 0;
    d->blocks = static_cast<std::uint16_t>(params->mBlocks);
    std::copy(params->mFir, params->mFir + 8, d->fir);
    if (ring != nullptr) {
      d->ring = ring;
      // The ring must hold 160 bytes for each block, so 10 blocks clear 1600 bytes. The count is
      // the one already cut to 16 bits.
      std::memset(ring, 0, std::size_t{d->blocks} * 160);
    }
    d->mode = d->ring != nullptr ? params->mMode : 0;
  } else if (ring != nullptr) {
    d->ring = ring;
  }
  OSSetInterruptState(enabled);
  return 1;
}
