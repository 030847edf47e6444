// Sound handles: fade slots, parameter blocks, setters, random variation and positional values.
#include "Zsound/ZSISoundHandle.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIInitData.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIStreamManager.h"
#include "platform/float_int.h"

namespace {

// Shared by the whole interface; game thread only.
std::uint32_t sRandom = 0;

// Indexed by the sequence group number, so the order must match the group constants and the start
// values in ZSISeqParams::reset.
constexpr std::uint32_t kSeqGroupBits[kSeqGroups] = {kChangeVolume, kChangePan, kChangePitch, kChangeFx, kChangeSurround};
// Pitch comes before pan here, unlike the sequence table above. The start values in
// ZSIStreamParams::reset follow the same order.
constexpr std::uint32_t kStreamGroupBits[3] = {kChangeVolume, kChangePitch, kChangePan};

// May return null, so callers test the result before using it.
ZSIAudioManager* Manager() { return ZSIAudioManager::instance(); }

}  // namespace

// Linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The low bits of
// such a generator repeat quickly, which is why zsiRandomUnit uses the high ones.
std::uint32_t zsiRandomNext() {
  sRandom = sRandom * 1664525u + 1013904223u;
  return sRandom;
}

float zsiRandomUnit() {
  // The top 23 random bits become the mantissa of a float in [1, 2), and subtracting 1 gives [0,
  // 1). For example, a shifted value of 0x400000 makes 1.5 and returns 0.5. The result never
  // reaches 1.
  const std::uint32_t bits = 0x3F800000u | (zsiRandomNext() >> 9);
  float f;
  std::memcpy(&f, &bits, 4);
  return f - 1.0f;
}

void zsiRandomSeed(std::uint32_t x) { sRandom = x; }

std::uint32_t zsiToU32(float v) {
  return kvr::trunc_saturate<std::uint32_t>(v);
}

float zsiRandomByteOffset(std::uint32_t r, std::uint8_t range) {
  // The range scales so that 127 means 1000 thousandths. Range 127 gives h = 1000 and offsets from
  // -0.999 to 1.0, and range 1 gives h = 7 and offsets from -0.006 to 0.007. The 64-bit signed
  // type lets the subtraction below go negative.
  const std::int64_t h = (std::int64_t{range} * 1000) / 127;
  // Only range 0 gives h = 0, and the modulo below would then divide by zero.
  if (h == 0) return 0.0f;
  return static_cast<float>(static_cast<std::int64_t>(r % (2 * h)) - h + 1) / 1000.0f;
}

float zsiRandomPitchOffset(std::uint32_t r, float range) {
  // Works in thousandths as well: a range of 0.5 gives e = 500 and offsets from -0.499 to 0.5. A
  // range below 0.001 truncates to 0 and yields no offset.
  const std::int64_t e = zsiToU32(range * 1000.0f);
  if (e == 0) return 0.0f;
  return static_cast<float>(static_cast<std::int64_t>(r % (2 * e)) + 1 - e) / 1000.0f;
}

// ---- fade slots ----

void ZSIFadeSlot::setSe(float value, std::uint32_t frames) {
  // The target is stored before the early return, because stepSe assigns it on the last frame of a
  // fade.
  mTarget = value;
  if (mCurrent == value) return;
  if (frames == 0) {
    mCurrent = value;
  } else {
    mFramesLeft = frames;
    // The step is signed towards the target and is added by stepSe: going from 1.0 to 0.5 in 4
    // frames gives -0.125. ZSIFadeSlot::setSeq uses the opposite sign, so the two step functions
    // can't be exchanged.
    mStep = (value - mCurrent) / static_cast<float>(frames);
  }
}

void ZSIFadeSlot::stepSe() {
  if (mFramesLeft == 0) return;
  // The last frame takes the target itself, so rounding errors from the repeated additions don't
  // remain in the value.
  mCurrent = mFramesLeft == 1 ? mTarget : mCurrent + mStep;
  --mFramesLeft;
}

bool ZSIFadeSlot::setSeq(float value, std::uint32_t frames) {
  // Returns true when a fade was set up and needs stepping, and false when the value jumped.
  // Callers set the slot's mask bit on true.
  mTarget = value;
  if (frames == 0) {
    mCurrent = value;
    return false;
  }
  // Current minus target, because stepSeq subtracts the step. Going from 1.0 to 0.5 in 4 frames
  // gives 0.125.
  mStep = (mCurrent - value) / static_cast<float>(frames);
  mFramesLeft = frames;
  return true;
}

bool ZSIFadeSlot::stepSeq() {
  // True means that the slot has nothing left to step. A fade of 2 frames returns false on the
  // first call, then lands on the target and returns true on the second.
  if (mFramesLeft == 0) return true;
  if (mFramesLeft == 1) {
    mFramesLeft = 0;
    mCurrent = mTarget;
    return true;
  }
  --mFramesLeft;
  mCurrent -= mStep;
  return false;
}

// ---- blocks ----

void ZSISeParams::reset() {
  std::memset(mPorts, 0, sizeof mPorts);
  mPortMask = 0;
  // One start value per group, in group order. The surround centre is kept on a 0 to 127 scale and
  // is divided down to the 0 to 1 scale of the slots.
  const float start[kSeGroups] = {1.0f, 0.5f, 1.0f, 0.0f, 0.0f, zsiParams().surroundCentre / 127.0f};
  for (std::uint32_t g = 0; g < kSeGroups; ++g) {
    for (std::uint32_t s = 0; s < kSeSlots; ++s) mGroups[g][s].reset(start[g]);
    // Must follow the loop, which has just given this last slot the group's normal start value. It
    // starts at -1 instead.
    mGroups[g][kSeSlots - 1].reset(-1.0f);
    mExternal[g] = nullptr;
  }
}

void ZSISeqParams::reset() {
  // A negative player means that no sequence is attached. getTrack and setPauseMode test for it
  // before they look up a root.
  mPlayer = -1;
  mTempo.reset(1.0f);
  for (ZSIFadeSlot& p : mPorts) p.reset(0.0f);
  // In the order of kSeqGroupBits. The per-track slots of a group start at the same value as the
  // group's own slots.
  const float start[kSeqGroups] = {1.0f, 0.5f, 1.0f, 0.0f, 0.0f};
  for (std::uint32_t g = 0; g < kSeqGroups; ++g) {
    for (ZSIFadeSlot& s : mGroups[g]) s.reset(start[g]);
    for (ZSIFadeSlot& s : mTrack[g]) s.reset(start[g]);
  }
  // mTrack has one row more than mGroups, and this extra row starts at 0.
  for (ZSIFadeSlot& s : mTrack[kSeqGroups]) s.reset(0.0f);
  std::memset(mTrackPorts, 0, sizeof mTrackPorts);
  mDataBuffer = 255;
  mPauseMode = 0;
  mUnused = 0;
  // -1 means no wait. waitForSceneWave stores a non-negative packed value here.
  mWaitScene = -1;
  mPortMask = 0;
  std::fill(std::begin(mMasks), std::end(mMasks), 0u);
  std::fill(std::begin(mTrackMasks), std::end(mTrackMasks), 0u);
  mPendingTracks = 0;
  std::fill(std::begin(mPendingPorts), std::end(mPendingPorts), 0u);
  std::fill(std::begin(mRelease), std::end(mRelease), std::uint8_t{0});
  // Clears bits 0 and 2 and keeps the other flags of each track across the reset.
  for (std::uint8_t& f : mTrackFlags) f = static_cast<std::uint8_t>(f & ~0x5u);
  // While this is null the setters still store values in the block, but have nowhere to raise
  // change bits.
  mSlot = nullptr;
}

void ZSIStreamParams::reset() {
  mPauseMode = 0;
  std::fill(std::begin(mMasks), std::end(mMasks), 0u);
  // Volume, pitch, pan: the centred 0.5 belongs to the last group, as in kStreamGroupBits.
  const float start[3] = {1.0f, 1.0f, 0.5f};
  for (std::uint32_t g = 0; g < 3; ++g) {
    for (ZSIFadeSlot& s : mGroups[g]) s.reset(start[g]);
  }
  mControl = nullptr;
}

// ---- setters ----

// A slot or port past its table is ignored: it would land in the next group or past the block.
void ZSISoundHandle::setSeGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames) {
  if (slot >= kSeSlots) return;
  // Callers such as setVolume try each kind of sound in turn, so a handle without an effect block
  // is simply passed over.
  if (ZSISeParams* p = se()) p->mGroups[group][slot].setSe(value, frames);
}

void ZSISoundHandle::setSeqGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames) {
  ZSISeqParams* p = seq();
  if (p == nullptr || slot >= kSeqGroupSlots) return;
  ZSIFadeSlot& s = p->mGroups[group][slot];
  if (group == kSqSurround) {
    const ZSIAudioManager* m = Manager();
    // Only sound mode 2 lets a surround value through. In other modes, or without a manager, the
    // slot is driven back to 0, and nothing happens if it is there already.
    if (m == nullptr || m->mSoundMode != 2) {
      if (s.mCurrent == 0.0f) return;
      value = 0.0f;
    }
  }
  // An unchanged value neither restarts the fade nor raises a change bit. This test must come
  // after the surround override, which may have replaced the value.
  if (value == s.reference()) return;
  // The mask holds one bit per slot with a fade under way. A value set with 0 frames needs no bit,
  // but the change flag below is raised for it too.
  if (s.setSeq(value, frames)) p->mMasks[group] |= 1u << slot;
  if (p->mSlot != nullptr) p->mSlot->mFlags |= kSeqGroupBits[group];
}

void ZSISoundHandle::setStreamGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames) {
  ZSIStreamParams* p = stream();
  if (p == nullptr || slot >= kStreamGroupSlots) return;
  ZSIFadeSlot& s = p->mGroups[group][slot];
  if (value == s.reference()) return;
  // Same scheme as setSeqGroup: a mask bit for a fade, and the change flag for fades and jumps
  // alike.
  if (s.setSeq(value, frames)) p->mMasks[group] |= 1u << slot;
  if (p->mControl != nullptr) p->mControl->mFlags |= kStreamGroupBits[group];
}

void ZSISoundHandle::setVolume(float value, std::uint32_t frames, std::uint8_t slot) {
  // All three calls are made regardless of the handle's kind. Each one returns by itself when its
  // block is null or the slot is past that kind's table.
  setSeGroup(kSeVolume, slot, value, frames);
  setSeqGroup(kSqVolume, slot, value, frames);
  setStreamGroup(kStVolume, slot, value, frames);
}
void ZSISoundHandle::setPan(float value, std::uint32_t frames, std::uint8_t slot) {
  setSeGroup(kSePan, slot, value, frames);
  setSeqGroup(kSqPan, slot, value, frames);
  setStreamGroup(kStPan, slot, value, frames);
}
void ZSISoundHandle::setPitch(float value, std::uint32_t frames, std::uint8_t slot) {
  setSeGroup(kSePitch, slot, value, frames);
  setSeqGroup(kSqPitch, slot, value, frames);
  setStreamGroup(kStPitch, slot, value, frames);
}
void ZSISoundHandle::setFxMix(float value, std::uint32_t frames, std::uint8_t slot) {
  // There is no stream call here or in setSurround: streams have only volume, pitch and pan
  // groups.
  setSeGroup(kSeFx, slot, value, frames);
  setSeqGroup(kSqFx, slot, value, frames);
}
void ZSISoundHandle::setSurround(float value, std::uint32_t frames, std::uint8_t slot) {
  setSeGroup(kSeSurround, slot, value, frames);
  setSeqGroup(kSqSurround, slot, value, frames);
}
void ZSISoundHandle::setTempo(float value, std::uint32_t frames) { setSeqTempo(value, frames); }

void ZSISoundHandle::setSeqVolume(std::uint8_t slot, float value, std::uint32_t frames) { setSeqGroup(kSqVolume, slot, value, frames); }
void ZSISoundHandle::setSeqPan(std::uint8_t slot, float value, std::uint32_t frames) { setSeqGroup(kSqPan, slot, value, frames); }
void ZSISoundHandle::setSeqPitch(std::uint8_t slot, float value, std::uint32_t frames) { setSeqGroup(kSqPitch, slot, value, frames); }
void ZSISoundHandle::setSeqFxMix(std::uint8_t slot, float value, std::uint32_t frames) { setSeqGroup(kSqFx, slot, value, frames); }
void ZSISoundHandle::setSeqSurround(std::uint8_t slot, float value, std::uint32_t frames) {
  setSeqGroup(kSqSurround, slot, value, frames);
}
void ZSISoundHandle::setStreamVolume(std::uint8_t slot, float value, std::uint32_t frames) {
  setStreamGroup(kStVolume, slot, value, frames);
}
void ZSISoundHandle::setStreamPan(std::uint8_t slot, float value, std::uint32_t frames) { setStreamGroup(kStPan, slot, value, frames); }
void ZSISoundHandle::setStreamPitch(std::uint8_t slot, float value, std::uint32_t frames) {
  setStreamGroup(kStPitch, slot, value, frames);
}

void ZSISoundHandle::setSeqTempo(float value, std::uint32_t frames) {
  ZSISeqParams* p = seq();
  if (p == nullptr) return;
  // The tempo slot has no mask: the change bit is set even when the value stays.
  if (value != p->mTempo.reference()) p->mTempo.setSeq(value, frames);
  if (p->mSlot != nullptr) p->mSlot->mFlags |= kChangeTempo;
}

void ZSISoundHandle::setPortValue(std::uint8_t port, std::uint16_t value) {
  // Effects keep their ports elsewhere and have no fade slots for them, so they take their own
  // path.
  if (soundKind(mId) == kKindEffect) return setSePortValue(port, value);
  ZSISeqParams* p = seq();
  if (p == nullptr || port >= kPorts) return;
  ZSIFadeSlot& s = p->mPorts[port];
  // A stored 0 may be just the reset value, so from state 3 on the port is read back first. If the
  // sequence's port holds 5 and the caller sets 0, the block would otherwise compare 0 with 0 and
  // drop the write. After the read, 0 differs from 5 and goes through.
  if (s.mCurrent == 0.0f && mState >= 3) {
    std::uint16_t present = 0;
    if (readSequencePort(p->mPlayer, std::uint32_t{port} << 16, &present) != 0) s.mCurrent = present;
  }
  const float v = static_cast<float>(value);
  if (v == s.mCurrent) return;
  // Setting both fields makes this a jump, so no bit in mPortMask is needed.
  s.mTarget = s.mCurrent = v;
  if (p->mSlot != nullptr) p->mSlot->mFlags |= kChangePorts;
}

void ZSISoundHandle::setSeqPortValue(std::uint8_t port, std::uint16_t value, std::uint32_t frames) {
  ZSISeqParams* p = seq();
  if (p == nullptr || port >= kPorts) return;
  ZSIFadeSlot& s = p->mPorts[port];
  const float v = static_cast<float>(value);
  if (v == s.reference()) return;
  // The fading variant of setPortValue: the mask has one bit per port. It compares with the
  // block's own value only and doesn't read the port back.
  if (s.setSeq(v, frames)) p->mPortMask |= 1u << port;
  if (p->mSlot != nullptr) p->mSlot->mFlags |= kChangePorts;
}

void ZSISoundHandle::setWithRandom(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames,
                                   std::uint8_t range) {
  ZSISeParams* p = se();
  if (p == nullptr || slot >= kSeSlots) return;
  ZSIFadeSlot& s = p->mGroups[group][slot];
  s.mTarget = value;
  if (range != 0) {
    // The unit value is at most 1 - 2^-23, so the product stays below 2^32 and fits the unsigned
    // type. With range 0 no number is drawn and the shared generator doesn't advance.
    const std::uint32_t r = zsiToU32(zsiRandomUnit() * 4294967296.0f);
    const float offset = zsiRandomByteOffset(r, range);
    const float v = value + offset;
    // Clamps the varied value to 0 to 1: 0.95 with offset 0.1 becomes 1.0, and 0.02 with offset
    // -0.05 becomes 0. With range 0 the value is passed on without a clamp.
    s.mTarget = v > 1.0f ? 1.0f : value < -offset ? 0.0f : v;
  }
  // The varied value is the end of the fade, so the variation is chosen once per call and not once
  // per frame.
  s.setSe(s.mTarget, frames);
}

void ZSISoundHandle::setVolumeWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range) {
  setWithRandom(kSeVolume, slot, value, frames, range);
}
void ZSISoundHandle::setPanWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range) {
  setWithRandom(kSePan, slot, value, frames, range);
}
void ZSISoundHandle::setFxMixWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range) {
  setWithRandom(kSeFx, slot, value, frames, range);
}
void ZSISoundHandle::setSurroundWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range) {
  setWithRandom(kSeSurround, slot, value, frames, range);
}
void ZSISoundHandle::setPitchWithRandom(std::uint8_t slot, float value, std::uint32_t frames, float range) {
  ZSISeParams* p = se();
  if (p == nullptr) return;
  ZSIFadeSlot& s = p->mGroups[kSePitch][slot];
  s.mTarget = value;
  // Uses the same conversion as zsiRandomPitchOffset, so a range below 0.001 is treated as no
  // variation and draws no number.
  if (zsiToU32(range * 1000.0f) != 0) {
    const std::uint32_t r = zsiToU32(zsiRandomUnit() * 4294967296.0f);
    const float offset = zsiRandomPitchOffset(r, range);
    const float v = value + offset;
    // Pitch is clamped to 0.1 to 16 instead of 0 to 1. For example, 0.15 with offset -0.1 is below
    // 0.1 + 0.1 and becomes 0.1, and 15.8 with offset 0.5 becomes 16.
    s.mTarget = v > 16.0f ? 16.0f : value < 0.1f - offset ? 0.1f : v;
  }
  s.setSe(s.mTarget, frames);
}

void ZSISoundHandle::setSePortValue(std::uint8_t port, std::uint16_t value) {
  ZSISeParams* p = se();
  if (p == nullptr || port >= kPorts) return;
  // In state 1 the value is kept in the block and its port is marked in the mask. In other states
  // it goes straight to this handle's track of the effect sequence, and the block is left as it
  // was.
  if (mState == 1) {
    p->mPorts[port] = value;
    p->mPortMask = static_cast<std::uint16_t>(p->mPortMask | 1u << port);
    return;
  }
  ZSIAudioManager* m = Manager();
  if (m != nullptr && m->mSeSequence != nullptr) {
    m->mSeSequence->writeTrackPort(mTrack, port, static_cast<std::int16_t>(value));
  }
}

// ---- other operations ----

void ZSISoundHandle::detachOwner() {
  // Nulls the owner's pointer to this handle before forgetting where it is, so the owner isn't
  // left with a stale pointer. A second call finds mOwnerRef null and does nothing.
  if (mOwnerRef != nullptr) *mOwnerRef = nullptr;
  mOwnerRef = nullptr;
}

void ZSISoundHandle::clearOwnerRef() {
  if (mOwnerRef != nullptr) *mOwnerRef = nullptr;
  mOwnerRef = nullptr;
}

// Without info the flags read as 0. For the positional code that means distance volume and effect
// send are active, while Doppler and random pitch are off.
std::uint32_t ZSISoundHandle::getInfoFlags() const { return mInfo != nullptr ? mInfo->mFlags : 0; }
std::uint8_t ZSISoundHandle::getPriority() const { return mInfo != nullptr ? mInfo->mPriority : 0; }

float ZSISoundHandle::getSeqVolume(std::uint8_t slot) const {
  const ZSISeqParams* p = seq();
  // -1 can't be mistaken for a volume of 0. It is returned for a handle that isn't a sequence, for
  // states other than 4 and 5, and for a slot past the table.
  if (p == nullptr || (mState != 4 && mState != 5) || slot >= kSeqGroupSlots) return -1.0f;
  return p->mGroups[kSqVolume][slot].mCurrent;
}

float ZSISoundHandle::getStreamVolume(std::uint8_t slot) const {
  const ZSIStreamParams* p = stream();
  if (p == nullptr || (mState != 4 && mState != 5) || slot >= kStreamGroupSlots) return -1.0f;
  return p->mGroups[kStVolume][slot].mCurrent;
}

void ZSISoundHandle::setPauseMode(std::uint8_t mode, std::uint8_t level) {
  // Level is on a 0 to 127 scale, so 127 gives 1.0 and 64 about 0.504. Only mode 1 uses it.
  const float l = static_cast<float>(level) / 127.0f;
  if (ZSIStreamParams* p = stream()) {
    if (mode == 0) {
      // Leaving a pause depends on the previous mode, so mPauseMode may only be overwritten at the
      // end. Mode 2 is undone by clearing the pause bits, and mode 1 by bringing slot 11 back to
      // 1.0.
      if (p->mPauseMode == 2) clearStreamPauseBits(2);
      if (p->mPauseMode == 1) setStreamGroup(kStVolume, 11, 1.0f, 1);
    } else if (mode == 1) {
      setStreamGroup(kStVolume, 11, l, 1);
    } else if (mode == 2) {
      setStreamPauseBits(2);
    }
    p->mPauseMode = mode;
    return;
  }
  ZSISeqParams* p = seq();
  if (p == nullptr) return;
  // Null when no sequence is attached. The mode is still recorded then, but there is no track tree
  // to pause or resume.
  SeqTrack* root = p->mPlayer >= 0 ? rootTrack(static_cast<std::uint32_t>(p->mPlayer)) : nullptr;
  if (mode == 0) {
    if (p->mPauseMode == 2 && root != nullptr) SeqTrack::resume(root, true);
    if (p->mPauseMode == 1) setSeqGroup(kSqVolume, 11, 1.0f, 1);
  } else if (mode == 1) {
    // Mode 1 keeps the sequence playing and only moves volume slot 11, leaving the levels in the
    // other slots alone.
    setSeqGroup(kSqVolume, 11, l, 1);
  } else if (mode == 2) {
    if (root != nullptr) SeqTrack::pause(root, true);
  }
  // Mode 3 does nothing to the sequence here and is stored as 4. The stream path above stores the
  // mode unchanged.
  p->mPauseMode = mode == 3 ? 4 : mode;
}

void ZSISoundHandle::waitForSceneWave(std::uint8_t system, std::uint8_t group) {
  ZSISeqParams* p = seq();
  ZSIAudioManager* m = Manager();
  if (p == nullptr || m == nullptr) return;
  // The wait is recorded only if the system holds this very group and its load state is 1.
  // Otherwise mWaitScene keeps its value.
  if (m->getWaveGroup(system) == group && m->getWaveLoadState(system) == 1) {
    // The system goes in the upper half and the group in the lower: system 1 with group 5 gives
    // 0x10005.
    p->mWaitScene = static_cast<std::int32_t>(group | std::uint32_t{system} << 16);
  }
}

void ZSISoundHandle::requestTrackRelease(std::uint8_t track, std::uint8_t value) {
  ZSISeqParams* p = seq();
  if (p == nullptr || track >= kSeqTracks) return;
  // The request is only stored and flagged here. Without a slot it stays in the block with no flag
  // raised.
  p->mRelease[track] = value;
  if (p->mSlot != nullptr) p->mSlot->mFlags |= kChangeRelease;
}

std::uint32_t ZSISoundHandle::trackPortAddress(std::uint32_t t, std::uint32_t port) const {
  // Bit 0x800 of the id selects a two-level tree, where the high four bits of the track pick a
  // child of the root and the low four a child of that one. The address holds the first level in
  // its lowest digit: track 19 (0x13) with port 2 gives 0x20020031. getTrack splits the number the
  // same way.
  if ((mId & 0x800) != 0) return port << 16 | 0x20000000u | (t & 0xF) << 4 | t >> 4;
  // One level: the low four bits pick a child of the root, so track 3 with port 2 gives
  // 0x10020003.
  return port << 16 | 0x10000000u | (t & 0xF);
}

void ZSISoundHandle::writeTrackPort(std::uint8_t track, std::uint8_t port, std::int16_t value) {
  ZSISeqParams* p = seq();
  if (p == nullptr || p->mSlot == nullptr || track >= kSeqTracks || port >= kPorts) return;
  // The cast keeps the bit pattern, so -1 is stored as 65535. The block is updated in both cases
  // below.
  p->mTrackPorts[track][port] = static_cast<std::uint16_t>(value);
  // Before state 4 the write is deferred: one bit marks the track and one the port within it, so
  // several writes can wait together. A later value for the same port replaces the earlier one.
  if (mState < 4) {
    p->mSlot->mFlags |= kChangeTrackPorts;
    p->mPendingTracks |= 1u << track;
    p->mPendingPorts[track] |= 1u << port;
    return;
  }
  writeSequencePort(p->mPlayer, trackPortAddress(track, port), static_cast<std::uint16_t>(value));
}

SeqTrack* ZSISoundHandle::getTrack(std::uint8_t n) const {
  const ZSISeqParams* p = seq();
  if (p == nullptr || p->mPlayer < 0) return nullptr;
  SeqTrack* root = rootTrack(static_cast<std::uint32_t>(p->mPlayer));
  if (root == nullptr) return nullptr;
  // Masking with 15 keeps the index inside the 16 children of a track. The returned child may
  // itself be null.
  if ((mId & 0x800) == 0) return root->mChildren[n & 15];
  SeqTrack* group = root->mChildren[n >> 4];
  return group != nullptr ? group->mChildren[n & 15] : nullptr;
}

void stopSoundHandle(ZSISoundHandle* handle, std::uint32_t fadeFrames) {
  // Without a manager the request has no effect.
  if (ZSIAudioManager* m = Manager()) m->stopSound(handle, fadeFrames);
}

// ---- positional values ----

void ZSISoundHandle::applyPosition() {
  // In state 2 the values jump to their positions at once. Later calls fade over mPositionFade
  // frames, so movement doesn't cause steps in the sound.
  const std::uint8_t f = mState == 2 ? 0 : mPositionFade;
  // The helpers called here write through setSeGroup, so they change nothing for a sequence. Only
  // the effect send of the source, written directly below, reaches sequences too.
  applyDistanceVolume(f);
  applyPan(f);
  applyPitch(f);
  applyDoppler();
  applyFxSend(f);
  applyExtra(f);
  // Slot 2 holds the send of the source, apart from slot 4, which applyFxSend fills from the
  // distance. Target and current are set together, so this value doesn't fade.
  if ((getInfoFlags() & 0x400) == 0) {
    ZSIAudioManager* m = Manager();
    const float v = m != nullptr ? m->sourceFxSend(mSourceId) : 0.0f;
    if (ZSISeParams* p = se()) {
      p->mGroups[kSeFx][2].mTarget = p->mGroups[kSeFx][2].mCurrent = v;
    } else if (ZSISeqParams* q = seq()) {
      ZSIFadeSlot& s = q->mGroups[kSqFx][2];
      // Raises the change flag only for a new value, so repeated calls from a source with a steady
      // send cost the sequence nothing.
      if (s.reference() != v) {
        s.mTarget = s.mCurrent = v;
        if (q->mSlot != nullptr) q->mSlot->mFlags |= kChangeFx;
      }
    }
  }
  applySurround(f);
}

void ZSISoundHandle::applyDistanceVolume(std::uint8_t frames) {
  const std::uint32_t flags = getInfoFlags();
  // Flag 0x2 turns distance attenuation off. Bits 16 to 18 of the flags select the curve, 0 to 7.
  const float v = (flags & 0x2) != 0 ? 1.0f : calcDistanceVolume(zsiParams().maxDistance, (flags >> 16) & 7);
  setSeGroup(kSeVolume, 4, v, frames);
}

float ZSISoundHandle::calcDistanceVolume(float maxDistance, std::uint8_t curve) {
  const ZSIAudioParams& a = zsiParams();
  float d = listenerData(0)[6];
  if (mListener == kAllListeners) {
    // A sound for all listeners is as loud as it is for the nearest one.
    for (std::uint32_t l = 1; l < a.listenerCount; ++l) d = std::min(d, listenerData(l)[6]);
  } else {
    d = listenerData(mListener)[6];
  }
  if (d < a.gameDistance) return 1.0f;
  // Distance is measured from the edge of the full-volume zone, and so is the maximum, so the
  // volume starts to fall from exactly 1.0 there.
  d -= a.gameDistance;
  float max = maxDistance - a.gameDistance;
  if (curve >= 4) {
    // Curves 4 to 7 shorten the reach by 2, 4, 8 and 16 and fall to silence. With a maximum of
    // 1100 and a zone of 100, curve 5 reaches 250 past the zone, so a source at 225 gets 0.5.
    max /= static_cast<float>(2 << (curve & 3));
    return d < max ? 1.0f - d / max : 0.0f;
  }
  // Curves 0 to 3 stretch the reach by 1, 2, 4 and 8 and never go below distanceFloor. With the
  // same distances, a floor of 0.3 and curve 1, a source at 1100 gets 0.5 * 0.7 + 0.3 = 0.65.
  max *= static_cast<float>(1 << curve);
  return d < max ? (1.0f - d / max) * (1.0f - a.distanceFloor) + a.distanceFloor : a.distanceFloor;
}

void ZSISoundHandle::applyPan(std::uint8_t frames) { setSeGroup(kSePan, 4, calcPan(), frames); }

float ZSISoundHandle::calcPan() {
  const ZSIAudioParams& a = zsiParams();
  if (a.listenerCount > 1) {
    // With several listeners pan tells them apart instead of showing direction: even ones go to 0,
    // odd ones to 1, and a sound for all stays in the centre.
    if (mListener == kAllListeners) return 0.5f;
    return (mListener & 1) != 0 ? 1.0f : 0.0f;
  }
  const float x = listenerData(0)[0];
  const float z = listenerData(0)[2];
  // Close to the listener small movements would swing the pan from side to side, so it is held in
  // the centre.
  if (std::fabs(x) < 1.0f && std::fabs(z) < 1.0f) return 0.5f;
  if (x == 0.0f && z == 0.0f) return 0.5f;
  const float cx = std::min(a.panNear, std::fabs(x));
  const float cz = std::min(a.panNear, std::fabs(z));
  if (cx >= cz) {
    // Mostly sideways. With panNear 800, panFar 1000 and panSideScale 2, a source at x = 800 and z
    // = 0 gives 200 / 2000 = 0.1, mirrored to 0.9 for positive x.
    const float side = (a.panFar - cx) / ((a.panFar - cz) * a.panSideScale);
    return x > 0.0f ? 1.0f - side : side;
  }
  // Mostly in front or behind. Here |x| is below cz, so x needs no clamp and cz can't be 0. With x
  // = 200, cz = 800 and panCentreScale 4 the pan is 0.5625.
  return x / (cz * a.panCentreScale) + 0.5f;
}

void ZSISoundHandle::applyPitch(std::uint8_t frames) {
  const ZSIAudioParams& a = zsiParams();
  const std::uint32_t flags = getInfoFlags();
  float p = 1.0f;
  if ((flags & 0x10) != 0) {
    // A step from 0 to 15, drawn anew on each call, lowers the pitch by up to 15/192, to about
    // 0.922.
    const std::int32_t k = static_cast<std::int32_t>(zsiRandomUnit() * 16.0f) & 15;
    p = 1.0f - static_cast<float>(k) / 192.0f;
  }
  // The rise with distance is left out when Doppler is on (0x300), when distance attenuation is
  // off (0x2) or when there are several listeners.
  if ((flags & 0x4000) != 0 && (flags & 0x2) == 0 && (flags & 0x300) == 0 && a.listenerCount == 1) {
    const float d = listenerData(0)[6];
    p += d >= a.maxDistance ? a.distancePitchRise : a.distancePitchRise * d / a.maxDistance;
  }
  // Unlike the step drawn above, this variation is stored in the handle and not drawn here.
  if ((flags & 0xC0) != 0) p += static_cast<float>(mRandomPitch) / 192.0f;
  setSeGroup(kSePitch, 4, p, frames);
}

void ZSISoundHandle::applyDoppler() {
  const ZSIAudioParams& a = zsiParams();
  const std::uint32_t frames = mState == 2 ? 1 : a.dopplerFade;
  const std::uint32_t strength = getInfoFlags() & 0x300;
  if (strength == 0 || a.listenerCount != 1) return;
  // Doppler has slot 1 to itself, so it doesn't overwrite the pitch applyPitch puts in slot 4. It
  // also has its own fade length, with 1 frame in state 2.
  setSeGroup(kSePitch, 1, calcDopplerFactor(strength), frames);
}

float ZSISoundHandle::calcDopplerFactor(std::uint32_t strength) {
  const ZSIAudioManager* m = Manager();
  const std::uint32_t k = strength >> 8;
  if (m == nullptr || m->mListeners == nullptr || k == 0) return 1.0f;
  const Vec l = *m->mListeners[0].mPosition;
  const Vec q = *m->mListeners[0].mSecond;
  const float* s = listenerData(0);
  const float* p = s + 3;
  const float nx = l.x - s[0], ny = l.y - s[1], nz = l.z - s[2];
  const float now = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Extends the offset between listener and source by one more step of their relative movement.
  // The difference between the two lengths is then the distance closed per step.
  const float ax = (l.x - q.x) - (s[0] - p[0]) + nx;
  const float ay = (l.y - q.y) - (s[1] - p[1]) + ny;
  const float az = (l.z - q.z) - (s[2] - p[2]) + nz;
  const float ahead = std::sqrt(ax * ax + ay * ay + az * az);
  // Approaching raises the pitch and receding lowers it, and the effect grows with the square of
  // k. With dopplerDistance 100 and 10 units closed, k = 1 gives 1 / 0.9 = 1.11 and k = 2 gives 1
  // / 0.6 = 1.67. The result is held between 0.1 and 2.
  const float r = 1.0f / (1.0f - (now - ahead) / (zsiParams().dopplerDistance / static_cast<float>(k * k)));
  if (r < 0.1f) return 0.1f;
  if (r > 2.0f) return 2.0f;
  return r;
}

void ZSISoundHandle::applyFxSend(std::uint8_t frames) {
  const ZSIAudioParams& a = zsiParams();
  std::int32_t v = 0;
  if ((getInfoFlags() & 0x4) == 0 && a.listenerCount == 1) {
    v = a.fxDistanceMax;
    const float d = listenerData(0)[6];
    // Truncated to whole steps of 1/127. With fxDistanceMax 100, a source at half the maximum
    // distance gets 50, which is about 0.39. Flag 0x4 or several listeners leave the send at 0.
    if (d < a.maxDistance) v = static_cast<std::int32_t>(d / a.maxDistance * static_cast<float>(a.fxDistanceMax));
  }
  setSeGroup(kSeFx, 4, static_cast<float>(std::min(v, 127)) / 127.0f, frames);
}

void ZSISoundHandle::applyExtra(std::uint8_t) {}

void ZSISoundHandle::applySurround(std::uint8_t frames) {
  const ZSIAudioParams& a = zsiParams();
  float r = 0.0f;
  if (mPosition != nullptr) {
    const float z = listenerData(0)[2];
    const float rear = a.surroundRear, centre = a.surroundCentre, front = a.surroundFront;
    // Three joined ranges along z, with rear negative. With rear -1000, front 1000 and centre 64,
    // z = -500 gives 32, z = 0 gives 64 and z = 500 gives 95.5. Both middle formulas give the
    // centre at z = 0, so there is no jump there.
    if (z < rear) r = 0.0f;
    else if (z < 0.0f) r = (rear - z) * centre / rear;
    else if (z < front) r = z / front * (127.0f - centre) + centre;
    else r = 127.0f;
  }
  // The value is cut to a whole step before scaling, so 95.5 is stored as 95/127. A handle without
  // a position gets 0.
  setSeGroup(kSeSurround, 4, static_cast<float>(static_cast<std::int32_t>(r) & 0xFF) / 127.0f, frames);
}
