// Sequencer tracks: the pool, opening and closing, ticks and updates, parameters and their
// propagation, notes, ports, interrupts, pause and mute.
#include "Zsound/ZSISeqTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "port/console/os/os.h"
#include "platform/float_int.h"

namespace {

// A sequence that asks for more ticks in one update (an absurd tempo) runs this many.
constexpr float kMaxTicksPerUpdate = 64.0f;
constexpr std::uint32_t kRegistrations = 32;

constexpr ZSIOscPoint kTrackBuiltinRelease[2] = {{0, 10, 0}, {15, 1, 0}};
constexpr ZSIOscPoint kVibrato[6] = {{0, 0, 0}, {0, 12, 32767}, {0, 12, 0}, {0, 12, -16384}, {0, 12, 0}, {13, 0, 1}};

// The ring is a queue of free tracks: trackPoolTake reads at `read`, trackPoolGive writes at
// `write`. The two indexes are equal both when the ring is full and when it is empty, so `free` is
// what tells these cases apart.
struct Pool {
  SeqTrack* tracks = nullptr;
  SeqOuterParams* outer = nullptr;
  SeqTrack** ring = nullptr;
  SeqTrack** roots = nullptr;
  std::uint32_t count = 0;
  std::uint32_t rootCount = 0;
  std::uint32_t read = 0;
  std::uint32_t write = 0;
  std::uint32_t free = 0;
  // An entry with a null track is empty. The id alone cannot show that, since zero is a value
  // mUserId can hold.
  struct {
    std::uint32_t id;
    SeqTrack* track;
  } registrations[kRegistrations] = {};
  SeqCallback callback = nullptr;
  std::uint32_t openPrints = 0;
  SeqTrack* dumpRoots[8] = {};
  std::uint32_t dumpCalls[8] = {};
};
Pool sPool;

bool TrackVolDump() {
  static const bool on = std::getenv("KVR_PORT_AUDIO_VOLDUMP") != nullptr;
  return on;
}

// Float to integer without the undefined behaviour of an out-of-range conversion.
std::int16_t Saturate16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Rate, scale and offset here are starting values: moveParams overwrites them when parameters 6, 7
// and 8 move.
ZSIOscillatorDef DefaultSlot0() {
  ZSIOscillatorDef d;
  d.mTarget = 0;
  d.mRate = 1.0f;
  d.mAttack = nullptr;
  d.mAttackCount = 0;
  d.mRelease = kTrackBuiltinRelease;
  d.mReleaseCount = 2;
  d.mScale = 1.0f;
  d.mOffset = 0.0f;
  return d;
}

ZSIOscillatorDef VibratoPreset() {
  ZSIOscillatorDef d;
  d.mTarget = 1;
  d.mRate = 0.5f;
  d.mAttack = d.mRelease = kVibrato;
  d.mAttackCount = d.mReleaseCount = 6;
  d.mScale = 0.0f;
  d.mOffset = 1.0f;
  return d;
}

// A child closed by its own command can remain in its parent's table in state kTrackFree, because
// tick then returns 0 and the parent does not clear the entry. That is why the state is tested as
// well as the pointer.
bool Live(const SeqTrack* t) { return t != nullptr && t->mState != kTrackFree; }

// Register 6 holds a bank id in its high byte and a program in its low byte, so 0x00F0 is bank id
// 0, program 240. Register 7 goes to pitchRatio, 8 to 10 are channel weights, 11 and 12 are blend
// weights over 32767 (0x7FFF is 1.0, 0x4000 about 0.5), and 13 holds the release priority above
// the priority, here 0 and 64.
void SetDefaultRegisters(SeqTrack* t) {
  for (int i = 0; i <= 5; ++i) t->mReg[i] = 0;
  t->mReg[6] = 0x00F0;
  t->mReg[7] = 12;
  t->mReg[8] = 0;
  t->mReg[9] = 1;
  t->mReg[10] = 1;
  t->mReg[11] = 0x7FFF;
  t->mReg[12] = 0x4000;
  t->mReg[13] = 0x0040;
  std::fill(std::begin(t->mReg32), std::end(t->mReg32), 0u);
}

// By index: 0 volume, 1 pitch, 2 send, 3 pan, 4 surround, 5 low-pass, 6 to 8 scale, rate and
// offset of oscillator 0, 9 and 10 scale and rate of oscillator 1, 12 to 15 the IIR coefficients,
// 16 the volume factor while paused, 17 the delay between the two sides.
constexpr float kParamDefaults[kSeqParams] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                              1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f};

// Going through slotChannel matters: a channel that has since been given to another note fails the
// serial check and is not stopped here.
void ReleaseSlots(SeqTrack* t, std::uint16_t time) {
  for (std::uint32_t s = 0; s < kSeqSlots; ++s) {
    if (Channel* c = SeqTrack::slotChannel(t, s)) channelStop(c, time);
    t->mSlots[s] = nullptr;
  }
}

}  // namespace

// ---- outer block ----

void SeqOuterParams::set(std::uint32_t bit, float value) {
  // This stores a value and marks it changed, but the value has no effect until enable sets the
  // same bit in mSwitch. One bit is expected per call; a combination such as 0x3 matches no case
  // and changes nothing.
  switch (bit) {
    case 0x1: mVolume = value; break;
    case 0x2: mPitch = value; break;
    case 0x4: mSend = value; break;
    case 0x8: mPan = value; break;
    case 0x10: mSurround = value; break;
    case 0x40: mTempo = value; break;
    default: return;
  }
  mChanged = static_cast<std::uint16_t>(mChanged | bit);
}

// Bits are added and none removed. Marking them as changed as well makes the next tick or
// propagate recompute the fields concerned.
void SeqOuterParams::enable(std::uint32_t bits) {
  mSwitch = static_cast<std::uint16_t>(mSwitch | bits);
  mChanged = static_cast<std::uint16_t>(mChanged | bits);
}

void SeqOuterParams::loadFirCoefficients(const std::uint8_t* data) {
  // Sixteen bytes are read as eight signed big-endian values: 0x12, 0x34 gives 0x1234, and 0xFF,
  // 0xFE gives -2.
  for (int i = 0; i < 8; ++i) mFir[i] = static_cast<std::int16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  enable(0x80);
}

// ---- pool, roots, registrations ----

bool trackPoolCreate(std::uint32_t trackCount, std::uint32_t rootCount) {
  sPool.tracks = static_cast<SeqTrack*>(audioAlloc(static_cast<std::uint32_t>(sizeof(SeqTrack) * trackCount)));
  sPool.outer = static_cast<SeqOuterParams*>(audioAlloc(static_cast<std::uint32_t>(sizeof(SeqOuterParams) * trackCount)));
  sPool.ring = static_cast<SeqTrack**>(audioAlloc(static_cast<std::uint32_t>(sizeof(SeqTrack*) * trackCount)));
  sPool.roots = static_cast<SeqTrack**>(audioAlloc(static_cast<std::uint32_t>(sizeof(SeqTrack*) * rootCount)));
  if (sPool.tracks == nullptr || sPool.outer == nullptr || sPool.ring == nullptr || sPool.roots == nullptr) {
    std::printf("trackPoolCreate: the audio heap has no room for %u tracks and %u roots\n", trackCount, rootCount);
    // With both counts at zero, trackPoolTrack and rootTrack answer null for every index and
    // rootRegister returns -1.
    sPool.count = sPool.rootCount = 0;
    return false;
  }
  sPool.count = trackCount;
  sPool.rootCount = rootCount;
  for (std::uint32_t i = 0; i < trackCount; ++i) {
    // The heap block is raw memory and no constructor runs on it. Zeroing covers the fields that
    // SeqTrack::init leaves alone, such as the data pointer and position, until reset fills them.
    std::memset(static_cast<void*>(&sPool.tracks[i]), 0, sizeof(SeqTrack));
    SeqTrack::init(&sPool.tracks[i]);
    std::memset(&sPool.outer[i], 0, sizeof(SeqOuterParams));
  }
  std::fill(sPool.roots, sPool.roots + rootCount, nullptr);
  // This has to follow the loop: init sets mOuter and mOwnOuter to null, and trackPoolReset links
  // each track to its own block.
  trackPoolReset();
  return true;
}

// Only bookkeeping is rewritten. No channel is stopped and the root table keeps its entries.
void trackPoolReset() {
  for (std::uint32_t i = 0; i < sPool.count; ++i) {
    SeqTrack* t = &sPool.tracks[i];
    t->mState = kTrackFree;
    t->mMute = 0;
    sPool.outer[i].mSwitch = sPool.outer[i].mChanged = 0;
    t->mOwnOuter = t->mOuter = &sPool.outer[i];
    sPool.ring[i] = t;
  }
  sPool.read = sPool.write = 0;
  sPool.free = sPool.count;
  registrationClear();
}

// The record keeps the contents of its last use apart from these two fields, so the caller must
// run reset on it. mPoolOwned is what makes close hand the record back later.
SeqTrack* trackPoolTake() {
  if (sPool.free == 0) return nullptr;
  SeqTrack* t = sPool.ring[sPool.read];
  sPool.read = (sPool.read + 1) % sPool.count;
  --sPool.free;
  t->mState = kTrackOpened;
  t->mPoolOwned = 1;
  return t;
}

// A surplus return to a full ring is ignored. Records join at the tail, so the one closed last is
// also reused last, after all the others already waiting.
void trackPoolGive(SeqTrack* t) {
  if (sPool.free >= sPool.count) return;
  sPool.ring[sPool.write] = t;
  sPool.write = (sPool.write + 1) % sPool.count;
  ++sPool.free;
}

std::uint32_t trackPoolFree() { return sPool.free; }
SeqTrack* trackPoolTrack(std::uint32_t i) { return i < sPool.count ? &sPool.tracks[i] : nullptr; }

// The lowest empty index is taken, and openRoot uses it as the track's mId. A full table gives -1.
std::int32_t rootRegister(SeqTrack* t) {
  for (std::uint32_t i = 0; i < sPool.rootCount; ++i) {
    if (sPool.roots[i] == nullptr) {
      sPool.roots[i] = t;
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::int32_t rootUnregister(SeqTrack* t) {
  for (std::uint32_t i = 0; i < sPool.rootCount; ++i) {
    if (sPool.roots[i] == t) {
      sPool.roots[i] = nullptr;
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

SeqTrack* rootTrack(std::uint32_t id) { return id < sPool.rootCount ? sPool.roots[id] : nullptr; }

void registrationClear() {
  for (auto& r : sPool.registrations) r = {0, nullptr};
}

SeqTrack* registrationFind(std::uint32_t userId) {
  for (auto& r : sPool.registrations) {
    if (r.track != nullptr && r.id == userId) return r.track;
  }
  return nullptr;
}

// If the id is already registered, the earlier track keeps the entry and the result is still true.
// This does not set mRegistered, which close tests before it removes an entry.
bool registrationAdd(SeqTrack* t) {
  if (registrationFind(t->mUserId) != nullptr) return true;
  for (auto& r : sPool.registrations) {
    if (r.track == nullptr) {
      r = {t->mUserId, t};
      return true;
    }
  }
  return false;
}

// Entries are matched by track and not by id, so the entry is found even if mUserId changed after
// registering.
void registrationRemove(SeqTrack* t) {
  for (auto& r : sPool.registrations) {
    if (r.track == t) r = {0, nullptr};
  }
}

bool setSequenceCallback(SeqCallback fn) {
  sPool.callback = fn;
  return true;
}
SeqCallback sequenceCallback() { return sPool.callback; }

// ---- life of a track ----

void SeqTrack::init(SeqTrack* t) {
  std::fill(t->mReg, t->mReg + 14, std::uint16_t{0});
  std::fill(std::begin(t->mReg32), std::end(t->mReg32), 0u);
  t->mParent = nullptr;
  t->mOuter = t->mOwnOuter = nullptr;
  t->mId = 0;
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
    oscillatorReset(&t->mOsc[k]);
    t->mOsc[k].mDef = &t->mOscDefs[k];
    // Mode 15 means unused: noteOn skips modes above 13, and stepOscillators and applyParams act
    // on mode 14 alone.
    t->mOscMode[k] = 15;
  }
  t->mUserId = 0;
  t->mAccum = t->mTicksPerUpdate = 0.0f;
  t->mChanged = 0;
  t->mTempo = 120;
  t->mTimebase = 120;
  std::fill(std::begin(t->mChildren), std::end(t->mChildren), nullptr);
  t->mChannelMode = t->mTempoFollow = t->mPoolOwned = 0;
  t->mTranspose = t->mEffTranspose = 0;
  t->mPauseFlags = t->mMute = t->mVolumeLinear = t->mState = t->mTimeMode = t->mRegistered = t->mPaused = 0;
  std::fill(std::begin(t->mOuterBlend), std::end(t->mOuterBlend), std::uint8_t{0});
  std::fill(std::begin(t->mParentBlend), std::end(t->mParentBlend), std::uint8_t{0});
  t->mEnvAttack[0] = {0, 0, 32767};
  t->mEnvAttack[1] = {0, 0, 32767};
  t->mEnvAttack[2] = {0, 0, 0};
  t->mEnvAttack[3] = {14, 0, 0};
  t->mEnvRelease[0] = {0, 10, 0};
  t->mEnvRelease[1] = {15, 1, 0};
  t->mGroup = ChannelGroup{};
  groupDefaults(&t->mGroup);
  for (TrackParam& p : t->mParams) p = {};
  // The count is set here and raised by close, while reset leaves it as it is. It therefore keeps
  // growing across reuses of the record, which lets tick notice that its track was closed during a
  // command.
  t->mGeneration = 0;
}

// mChannelMode must be set before this call, because bit 0x2 decides whether a child takes its
// parent's registers. Timing, pause and mute state come from the parent in either case.
void SeqTrack::reset(SeqTrack* t, std::uint8_t* data, std::uint32_t size, std::uint32_t offset, SeqTrack* parent) {
  t->mData = data;
  t->mSize = size;
  t->mPos = offset;
  t->mWait = 0;
  t->mDepth = 0;
  t->mHandlerReturn = kSeqNoPosition;
  t->mSavedWait = 0;
  if (parent != nullptr) {
    t->mTempo = parent->mTempo;
    t->mTimebase = parent->mTimebase;
    t->mTicksPerUpdate = parent->mTicksPerUpdate;
    t->mTimeMode = parent->mTimeMode;
    t->mPaused = parent->mPaused;
    t->mPauseFlags = parent->mPauseFlags;
    t->mVolumeLinear = parent->mVolumeLinear;
    t->mMute = parent->mMute;
  } else {
    t->mTempo = 120;
    t->mTimebase = 48;
    t->mTimeMode = 1;
    t->mPaused = 0;
    // 0x0A is 0x2 plus 0x8: while paused, tick stops reading commands and pause holds the sounding
    // channels.
    t->mPauseFlags = 0x0A;
    t->mVolumeLinear = 0;
    t->mMute = 0;
  }
  t->mTempoFollow = 0;
  t->mAccum = 0.0f;
  // Slots are forgotten here without stopping anything, so notes from an earlier use must have
  // been released by close beforehand.
  std::fill(std::begin(t->mSlots), std::end(t->mSlots), nullptr);
  std::fill(std::begin(t->mSlotSerial), std::end(t->mSlotSerial), std::uint16_t{0});
  t->mLastLength = -1;
  t->mLastFlags = 0;
  t->mLastKey = 0;
  t->mTiePending = 0;
  t->mState = kTrackRunning;
  t->mParent = parent;
  t->mIntEnabled = 1;
  t->mIntPending = t->mIntMask = 0;
  t->mTimerRepeat = 0;
  t->mTimerCount = t->mTimerPeriod = 0;
  std::fill(std::begin(t->mHandlers), std::end(t->mHandlers), 0u);
  for (std::uint32_t i = 0; i < kSeqParams; ++i) t->mParams[i] = {kParamDefaults[i], kParamDefaults[i], 0.0f, 0.0f};
  const bool inherit = parent != nullptr && (t->mChannelMode & 2) == 0;
  if (inherit) {
    // Registers 6 to 13 carry the sound settings and are inherited. Registers 0 to 5 are working
    // values and start from zero in each track.
    for (int i = 6; i <= 13; ++i) t->mReg[i] = parent->mReg[i];
    for (int i = 0; i <= 5; ++i) t->mReg[i] = 0;
    std::fill(std::begin(t->mReg32), std::end(t->mReg32), 0u);
    std::copy(std::begin(parent->mOuterBlend), std::end(parent->mOuterBlend), t->mOuterBlend);
    std::copy(std::begin(parent->mParentBlend), std::end(parent->mParentBlend), t->mParentBlend);
  } else {
    SetDefaultRegisters(t);
    std::fill(std::begin(t->mOuterBlend), std::end(t->mOuterBlend), std::uint8_t{0});
    std::fill(std::begin(t->mParentBlend), std::end(t->mParentBlend), std::uint8_t{0});
  }
  std::fill(std::begin(t->mChildren), std::end(t->mChildren), nullptr);
  t->mOscDefs[0] = DefaultSlot0();
  t->mOscMode[0] = 15;
  t->mOscDefs[1] = VibratoPreset();
  t->mOscMode[1] = 14;
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) t->mOsc[k].mDef = &t->mOscDefs[k];
  // Mode 14 oscillators run on the track itself and not on its notes, so this one has to be
  // started here; noteOn will not do it.
  oscillatorStart(&t->mOsc[1]);
  t->mTranspose = 0;
  std::fill(std::begin(t->mPortIn), std::end(t->mPortIn), std::uint8_t{0});
  std::fill(std::begin(t->mPortOut), std::end(t->mPortOut), std::uint8_t{0});
  std::fill(std::begin(t->mPort), std::end(t->mPort), std::uint16_t{0});
  t->mRegistered = 0;
  t->mChanged = 0;
}

std::int32_t SeqTrack::openRoot(SeqTrack* t, std::uint8_t* data, std::uint32_t size) {
  const std::int32_t id = rootRegister(t);
  if (id < 0) return -1;
  t->mId = static_cast<std::uint32_t>(id);
  // Bit 0x1 makes WriteGroup use the track's own values without a parent's, and bit 0x2 makes
  // reset choose default registers. Both suit a track that has no parent.
  t->mChannelMode = 3;
  reset(t, data, size, 0, nullptr);
  // An earlier sequence on this record may have pointed the block into its data (command 0xEE).
  t->mOuter = t->mOwnOuter;
  // Values stored in the block earlier survive, but all switches are off, so they must be enabled
  // again after opening.
  if (t->mOuter != nullptr) t->mOuter->mSwitch = t->mOuter->mChanged = 0;
  groupInit(&t->mGroup, 0);
  // reset copies this rate from a parent and a root has none. One tick per update holds until
  // updateTempo computes the real rate.
  t->mTicksPerUpdate = 1.0f;
  t->mAccum = 0.0f;
  pushParams(t);
  // reset left the state at running. It must go back to opened, since start accepts no other state
  // and requestStop reads it to tell whether the update callback is registered.
  t->mState = kTrackOpened;
  return id;
}

SeqTrack* SeqTrack::childSlot(SeqTrack* parent, std::uint32_t index) {
  if (index >= kSeqChildren) return nullptr;
  // The old child is closed before a new track is taken, so its record is back in the ring and
  // replacing a child works even when the pool was empty.
  if (SeqTrack* old = parent->mChildren[index]) {
    close(old);
    parent->mChildren[index] = nullptr;
  }
  return trackPoolTake();
}

void SeqTrack::openChild(SeqTrack* parent, std::uint32_t index, std::uint8_t mode, std::uint32_t offset) {
  SeqTrack* child = childSlot(parent, index);
  if (child == nullptr) return;
  parent->mChildren[index] = child;
  const std::uint32_t pid = parent->mId;
  // The top four bits count the depth and the lower ones hold the path, newest index last. Child 3
  // of root 2 gets 0x10000023, and its child 5 gets 0x20000235. TrackAt reads its path from the
  // lowest digit up and leaves out the root, so an mId is not an address for it.
  child->mId = (((pid << 4) & 0x0FFFFFF0u) | index | (pid & 0xF0000000u)) + 0x10000000u;
  child->mUserId = 0;
  child->mChannelMode = mode;
  // The child reads the same data block as its parent, starting at its own offset. The data must
  // therefore outlive the whole tree.
  reset(child, parent->mData, parent->mSize, offset, parent);
  child->mOuter = child->mOwnOuter;
  if (child->mOuter != nullptr) child->mOuter->mSwitch = child->mOuter->mChanged = 0;
  groupInit(&child->mGroup, 0);
  pushParams(child);
  if (TrackVolDump() && sPool.openPrints < 300 && (parent->mParent == nullptr || parent->mParent->mParent == nullptr)) {
    ++sPool.openPrints;
    std::printf("[port] seq open track: parent %p #%d -> %p (mode %d, offset %06x)\n", static_cast<void*>(parent),
                static_cast<int>(index), static_cast<void*>(child), mode, offset);
  }
}

// The state check also prevents a second registration: once running, another call returns 0 and
// adds no callback.
std::int32_t SeqTrack::start(SeqTrack* root) {
  if (root == nullptr || root->mState != kTrackOpened) return 0;
  root->mState = kTrackRunning;
  kernelAddCallback(update, root);
  return 1;
}

// An opened root has no callback yet and can be closed at once. A running one is just marked, and
// its next update closes it and returns -1 to the kernel. The result is 1 in every case.
std::int32_t SeqTrack::requestStop(SeqTrack* root) {
  if (root == nullptr) return 1;
  if (root->mState == kTrackOpened) {
    close(root);
    rootUnregister(root);
  } else if (root->mState == kTrackRunning) {
    root->mState = kTrackStopRequested;
  }
  return 1;
}

// Closing a root does not clear its place in the root table; Finish and requestStop do that with
// rootUnregister.
void SeqTrack::close(SeqTrack* t) {
  if (t == nullptr || t->mState == kTrackFree) return;
  // A child's notes are stopped with time 0, a root's with a release time of 10.
  ReleaseSlots(t, t->mParent != nullptr ? 0 : 10);
  t->mState = kTrackFree;
  // A tick further up the call stack compares this count after interpret and stops touching the
  // track when it differs.
  ++t->mGeneration;
  if (t->mPoolOwned != 0) trackPoolGive(t);
  for (SeqTrack*& child : t->mChildren) {
    if (child != nullptr) close(child);
    child = nullptr;
  }
  t->mMute = 0;
  // The children are closed first, so their channels have already been merged into this group.
  // They then move up one more level with it, or are all returned when the track is a root.
  if (t->mParent != nullptr) groupMerge(&t->mParent->mGroup, &t->mGroup);
  else groupReturnAll(&t->mGroup);
  if (t->mRegistered != 0) {
    registrationRemove(t);
    t->mRegistered = 0;
  }
}

namespace {

// Pending changes are pushed through the whole tree first, so that the groups hold the latest
// values when the notes are released.
std::int32_t Finish(SeqTrack* root) {
  SeqTrack::propagate(root, 0, true);
  SeqTrack::close(root);
  rootUnregister(root);
  return -1;
}

void DumpIfAsked(SeqTrack* root) {
  if (!TrackVolDump() || root == nullptr || root->mState == kTrackFree) return;
  for (int i = 0; i < 8; ++i) {
    // A root takes the first empty entry and keeps it from then on. Once eight different roots
    // have entries, further ones are not reported.
    if (sPool.dumpRoots[i] != nullptr && sPool.dumpRoots[i] != root) continue;
    sPool.dumpRoots[i] = root;
    if (++sPool.dumpCalls[i] % 1500 == 0) {
      OSPrintReport("[port] vol root %p seq state %d\n", static_cast<void*>(root), root->mState);
      SeqTrack::dumpVolumes(root, 0, 0);
    }
    return;
  }
}

// A root's share of an update's budget: every root may be playing, and each gets the same part
// wherever it stands in the kernel's list.
std::int32_t RootBudget() {
  // The division uses the size of the root table, not the number playing, and the lower limit of 1
  // avoids dividing by zero. The result does not drop below the budget of a single tick.
  const std::uint32_t roots = std::max<std::uint32_t>(sPool.rootCount, 1);
  return std::max<std::int32_t>(kSeqUpdateBudget / static_cast<std::int32_t>(roots), kSeqTickBudget);
}

}  // namespace

// One counter serves a whole tree: update refills it for each root, and every tick of a track
// below that root takes from it.
std::int32_t& seqUpdateBudget() {
  static std::int32_t budget = kSeqUpdateBudget;
  return budget;
}

std::int32_t SeqTrack::update(void* argument) {
  auto* root = static_cast<SeqTrack*>(argument);
  seqUpdateBudget() = RootBudget();
  DumpIfAsked(root);
  if (root == nullptr || root->mState == kTrackFree) return -1;
  if (root->mState == kTrackStopRequested) return Finish(root);
  // The fraction carries over. At 2.5 ticks per update, the first update runs 2 ticks and keeps
  // 0.5, and the second reaches 3.0 and runs 3. Ticks that the budget cuts off also stay here for
  // later, up to the limit.
  root->mAccum = std::min(root->mAccum + root->mTicksPerUpdate, kMaxTicksPerUpdate);
  if (root->mAccum < 1.0f) {
    // With no tick due, changed parameters still go down the tree, so a volume set from outside
    // does not wait for a slow tempo.
    propagate(root, 0, true);
  } else {
    while (root->mAccum >= 1.0f && seqUpdateBudget() > 0) {
      root->mAccum -= 1.0f;
      if (tick(root) == 255) return Finish(root);
      if (root->mState == kTrackStopRequested) return Finish(root);
    }
  }
  // Oscillators advance once per update and not per tick, so their speed does not follow the
  // tempo.
  stepOscillators(root);
  return 0;
}

void SeqTrack::stepOscillators(SeqTrack* t) {
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
    if (t->mOscMode[k] == 14) oscillatorValue(&t->mOsc[k]);
  }
  for (SeqTrack* child : t->mChildren) {
    if (child != nullptr) stepOscillators(child);
  }
}

void SeqTrack::updateTempo(SeqTrack* t) {
  if (t->mParent == nullptr) {
    // Tempo 120 with timebase 48 gives 5760 / 32028.5 * 80 / 60, about 0.24, which is one tick
    // roughly every fourth update.
    float tpu = static_cast<float>(t->mTempo) * static_cast<float>(t->mTimebase) / 32028.5f * 80.0f / 60.0f;
    if (t->mOuter != nullptr && (t->mOuter->mSwitch & 0x40) != 0) tpu *= t->mOuter->mTempo;
    t->mTicksPerUpdate = tpu;
  } else {
    // Children copy the root's result, so a tempo factor in a child's outer block has no effect. A
    // child's own mTempo matters in tick, when mTempoFollow is set.
    t->mTicksPerUpdate = t->mParent->mTicksPerUpdate;
    t->mTimebase = t->mParent->mTimebase;
  }
  for (SeqTrack* child : t->mChildren) {
    if (Live(child)) updateTempo(child);
  }
}

// Each call makes one step of every running move: from 1.0 with step -0.25 and 4 steps, the values
// are 0.75, 0.5, 0.25 and 0. Parameters 6 to 10 go straight into the oscillator definitions and
// report no bit, which leaves bits 0x40 and 0x80 free to mean tempo and FIR coefficients.
void SeqTrack::moveParams(SeqTrack* t, std::uint32_t* bits) {
  for (std::uint32_t i = 0; i < kSeqParams; ++i) {
    TrackParam& p = t->mParams[i];
    if (!(p.mSteps > 0.0f)) continue;
    p.mValue += p.mStep;
    p.mSteps -= 1.0f;
    switch (i) {
      case 6: t->mOscDefs[0].mScale = p.mValue; break;
      case 7: t->mOscDefs[0].mRate = p.mValue; break;
      case 8: t->mOscDefs[0].mOffset = p.mValue; break;
      case 9: t->mOscDefs[1].mScale = p.mValue; break;
      case 10: t->mOscDefs[1].mRate = p.mValue; break;
      default: *bits |= 1u << i; break;
    }
  }
}

std::int32_t SeqTrack::tick(SeqTrack* t) {
  SeqTrack* parent = t->mParent;
  if (parent != nullptr && t->mTempoFollow != 0) {
    const float ratio = parent->mTempo != 0 ? static_cast<float>(t->mTempo) / static_cast<float>(parent->mTempo) : 1.0f;
    // A child at tempo 60 under a parent at 120 adds 0.5 per call and so runs on every second one.
    // The ratio is capped at 1, so a child cannot run faster than its parent. Its own children
    // wait with it, because the return comes before they are ticked.
    t->mAccum += std::min(1.0f, ratio);
    if (t->mAccum < 1.0f) return 0;
    t->mAccum -= 1.0f;
  }
  --seqUpdateBudget();  // a tick costs even when its track only waits
  // Free channels go back up at each tick, so that the parent and its other children can use them.
  if (parent != nullptr && groupHasFreeChannel(&t->mGroup)) groupHandOver(&parent->mGroup, &t->mGroup);
  t->mEffTranspose = static_cast<std::int8_t>(t->mTranspose + (parent != nullptr ? parent->mEffTranspose : 0));
  raiseInterrupt(t, 7);
  // A repeat count of 3 raises the interrupt three times: two reloads, then the count reaches zero
  // and the timer stays off. A repeat count of 0 on entry reloads without end.
  if (t->mTimerCount != 0 && --t->mTimerCount == 0) {
    raiseInterrupt(t, 6);
    if (t->mTimerRepeat != 0) {
      if (--t->mTimerRepeat != 0) t->mTimerCount = t->mTimerPeriod;
    } else {
      t->mTimerCount = t->mTimerPeriod;
    }
  }
  const std::uint32_t generation = t->mGeneration;
  bool skipMove = false;
  t->mBudget = kSeqTickBudget;
  for (;;) {
    // No interrupt is taken while a handler is already running. If several are ready, the lowest
    // number goes first: 0x88 serves 3 and leaves 7 pending.
    if (t->mHandlerReturn == kSeqNoPosition && t->mIntEnabled != 0) {
      const std::uint8_t ready = t->mIntPending & t->mIntMask;
      if (ready != 0) {
        int n = 0;
        while ((ready & (1 << n)) == 0) ++n;
        t->mIntPending = static_cast<std::uint8_t>(t->mIntPending & ~(1 << n));
        // The position and the remaining wait are both saved, and the wait is cleared so that the
        // handler starts in this same tick.
        t->mHandlerReturn = t->mPos;
        t->mSavedWait = t->mWait;
        t->mWait = 0;
        t->mPos = t->mHandlers[n];
      }
    }
    // An interrupt accepted just above already has its position set, but its commands do not run
    // until the track resumes. Parameter moves stand still as well.
    if (t->mPaused != 0 && (t->mPauseFlags & 0x2) != 0) {
      skipMove = true;
      break;
    }
    // A wait of -1 lasts until the note in slot 0 has ended.
    if (t->mWait == -1) {
      Channel* c = slotChannel(t, 0);
      if (c != nullptr && c->mCallback != nullptr) break;
      t->mWait = 0;
    } else if (t->mWait > 0) {
      // A wait of 1 reaches zero here and the next command is read in this same tick. The slot is
      // then forgotten, not stopped: a note with its own length ends by itself.
      if (--t->mWait > 0) break;
      if (t->mLastLength > 0 && (t->mLastFlags & 3) == 0) t->mSlots[0] = nullptr;
    }
    const std::int32_t r = interpret(t);
    // This check must come before any other use of the track, since the record may already belong
    // to someone else.
    if (t->mGeneration != generation) return 0;  // the track was closed by its own command
    if (r == 0) break;
    if (r == -1) return 255;
    if (t->mBudget <= 0) break;  // handlers that return at once, again and again
  }
  std::uint32_t bits = 0;
  if (!skipMove) {
    moveParams(t, &bits);
    for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
      if (t->mOscMode[k] != 14) continue;
      // Oscillator targets are ordered volume, pitch, pan, send, surround, while the bits put send
      // (0x4) before pan (0x8). The bit is needed because WriteGroup writes only the fields whose
      // bits are set.
      static constexpr std::uint32_t kTargetBit[5] = {0x1, 0x2, 0x8, 0x4, 0x10};
      const std::uint8_t target = t->mOscDefs[k].mTarget;
      if (target < 5) bits |= kTargetBit[target];
    }
  }
  bits |= t->mChanged;
  if (t->mOuter != nullptr) {
    bits |= t->mOuter->mChanged;
    t->mOuter->mChanged = 0;
  }
  t->mChanged = 0;
  if (bits != 0) applyParams(t, bits);
  // Children get the bits before they tick, because their results depend on the group values just
  // written for this track.
  for (std::uint32_t i = 0; i < kSeqChildren; ++i) {
    if (Live(t->mChildren[i])) t->mChildren[i]->mChanged |= bits;
  }
  for (std::uint32_t i = 0; i < kSeqChildren; ++i) {
    SeqTrack* child = t->mChildren[i];
    if (!Live(child)) continue;
    // The entry is compared again because commands run during the child's tick may have replaced
    // it; a newcomer must not be closed in its place.
    if (tick(child) == 255 && t->mChildren[i] == child) {
      close(child);
      t->mChildren[i] = nullptr;
    }
  }
  return 0;
}

// ---- parameters ----

namespace {

struct Computed {
  float volume = 0.0f, pitch = 1.0f, pan = 0.5f, send = 0.0f, surround = 0.0f;
};

// Mode 2 mixes by weight: own 0.5, other 1.0 and weight 0.25 give 0.625. Modes other than 1 and 2
// keep the track's own value.
float Blend(std::uint8_t mode, float own, float other, float weight) {
  switch (mode) {
    case 1: return other;
    case 2: return own * (1.0f - weight) + other * weight;
    default: return own;
  }
}

// Only the requested fields are computed; the rest keep neutral defaults that WriteGroup, given
// the same bits, does not write. Without an outer block, sw is 0 and o is not read.
void Compute(SeqTrack* t, std::uint32_t bits, bool withPause, Computed& v) {
  const SeqOuterParams* o = t->mOuter;
  const std::uint16_t sw = o != nullptr ? o->mSwitch : 0;
  const float w = static_cast<float>(t->mReg[11]) / 32767.0f;
  if ((bits & 0x1) != 0) {
    v.volume = t->mParams[0].mValue;
    // Unless the linear flag is set, the volume is squared: 0.5 becomes 0.25.
    if (t->mVolumeLinear == 0) v.volume *= v.volume;
    if (t->mMute != 0) v.volume = 0.0f;
    if ((sw & 0x1) != 0) v.volume *= o->mVolume;
    if (withPause && t->mPaused != 0 && (t->mPauseFlags & 0x1) != 0) v.volume *= t->mParams[16].mValue;
  }
  if ((bits & 0x2) != 0) {
    v.pitch = pitchRatio(t->mParams[1].mValue, static_cast<float>(t->mReg[7]));
    if ((sw & 0x2) != 0) v.pitch *= o->mPitch;
  }
  if ((bits & 0x8) != 0) {
    v.pan = t->mParams[3].mValue;
    if ((sw & 0x8) != 0) v.pan = Blend(t->mOuterBlend[0], v.pan, o->mPan, w);
  }
  if ((bits & 0x4) != 0) {
    v.send = t->mParams[2].mValue;
    if ((sw & 0x4) != 0) v.send = Blend(t->mOuterBlend[1], v.send, o->mSend, w);
  }
  if ((bits & 0x10) != 0) {
    v.surround = t->mParams[4].mValue;
    if ((sw & 0x10) != 0) v.surround = Blend(t->mOuterBlend[2], v.surround, o->mSurround, w);
  }
}

void ApplyFilters(SeqTrack* t, std::uint32_t bits) {
  ChannelGroup& g = t->mGroup;
  if ((bits & 0xF000) != 0) {
    for (int k = 0; k < 4; ++k) g.mIir[k] = Saturate16(kvr::trunc_saturate<std::int32_t>(t->mParams[12 + k].mValue * 32767.0f));
    g.mFilterMode |= 0x20;
  }
  if ((bits & 0x80) != 0 && t->mOuter != nullptr && (t->mOuter->mSwitch & 0x80) != 0) {
    std::copy(std::begin(t->mOuter->mFir), std::end(t->mOuter->mFir), g.mFir);
    // Bit 0x20, set by the IIR branch above, is kept, so both filters can be active together.
    g.mFilterMode = static_cast<std::uint8_t>((g.mFilterMode & 0x20) | 8);
  }
  if ((bits & 0x20) != 0) g.mLowPass = Saturate16(kvr::trunc_saturate<std::int32_t>(t->mParams[5].mValue * 32767.0f));
}

void ApplyDelays(SeqTrack* t) {
  // The value becomes a signed count in 1/128 steps, and its sign picks the side: 0.25 gives 0 and
  // 32, -0.25 gives 32 and 0. At most one of the two delays is not zero.
  const auto s = static_cast<std::int8_t>(static_cast<std::uint8_t>(kvr::trunc_saturate<std::int32_t>(t->mParams[17].mValue * 128.0f)));
  t->mGroup.mDelays[0] = static_cast<std::uint8_t>(s < 0 ? -s : 0);
  t->mGroup.mDelays[1] = static_cast<std::uint8_t>(s > 0 ? s : 0);
}

void WriteGroup(SeqTrack* t, std::uint32_t bits, const Computed& v) {
  ChannelGroup& g = t->mGroup;
  const SeqTrack* parent = t->mParent;
  // Volume and pitch multiply down the tree, while pan, send and surround are mixed by mode and
  // the weight in register 12. The parent's group must be current by now, which is why parents are
  // applied before children.
  if (parent != nullptr && (t->mChannelMode & 1) == 0) {
    const ChannelGroup& pg = parent->mGroup;
    const float p = static_cast<float>(t->mReg[12]) / 32767.0f;
    if ((bits & 0x1) != 0) g.mVolume = v.volume * pg.mVolume;
    if ((bits & 0x2) != 0) g.mPitch = v.pitch * pg.mPitch;
    if ((bits & 0x8) != 0) g.mPan = Blend(t->mParentBlend[0], v.pan, pg.mPan, p);
    if ((bits & 0x4) != 0) g.mSend = Blend(t->mParentBlend[1], v.send, pg.mSend, p);
    if ((bits & 0x10) != 0) g.mSurround = Blend(t->mParentBlend[2], v.surround, pg.mSurround, p);
  } else {
    if ((bits & 0x1) != 0) g.mVolume = v.volume;
    if ((bits & 0x2) != 0) g.mPitch = v.pitch;
    if ((bits & 0x8) != 0) g.mPan = v.pan;
    if ((bits & 0x4) != 0) g.mSend = v.send;
    if ((bits & 0x10) != 0) g.mSurround = v.surround;
  }
}

}  // namespace

void SeqTrack::applyParams(SeqTrack* t, std::uint32_t bits) {
  // A track in mode 4 plays its notes in the parent's group (see noteOn), so its own group needs
  // no values.
  if (t->mChannelMode == 4) return;
  if ((bits & 0x20000) != 0) ApplyDelays(t);
  if ((bits & 0x40) != 0 && t->mParent == nullptr) updateTempo(t);
  Computed v;
  Compute(t, bits, true, v);
  ApplyFilters(t, bits);
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
    if (t->mOscMode[k] != 14) continue;
    // This reads the oscillator without advancing it, so applying parameters several times in one
    // update does not speed it up.
    const float out = oscillatorCurrent(&t->mOsc[k]);
    switch (t->mOscDefs[k].mTarget) {
      case 0: v.volume *= out; break;
      case 1: v.pitch *= out; break;
      case 2: v.pan *= out; break;
      case 3: v.send *= out; break;
      case 4: v.surround *= out; break;
      default: break;
    }
  }
  WriteGroup(t, bits, v);
}

void SeqTrack::pushParams(SeqTrack* t) {
  if (t->mChannelMode == 4) return;
  refreshPriorities(t);
  ApplyDelays(t);
  t->mGroup.mMixing = 16;
  // All five values are computed here, without the pause factor and without the oscillators. Those
  // come in with the next applyParams.
  Computed v;
  Compute(t, 0x1F, false, v);
  WriteGroup(t, 0x1F, v);
  if ((t->mChannelMode & 1) == 0) {
    if (t->mOuter != nullptr && (t->mOuter->mSwitch & 0x80) != 0) ApplyFilters(t, 0x80);
    ApplyFilters(t, 0xF000 | 0x20);
  }
}

void SeqTrack::refreshPriorities(SeqTrack* t) {
  t->mGroup.mPriority = static_cast<std::uint8_t>(t->mReg[13] & 0xFF);
  t->mGroup.mReleasePriority = static_cast<std::uint8_t>(t->mReg[13] >> 8);
  t->mGroup.mExtra[0] = 1;
  t->mGroup.mExtra[1] = 0;
  t->mGroup.mFrameCount = 0;
}

// With deep set, the whole subtree is applied at once. Otherwise the children merely keep the bits
// until their next tick.
void SeqTrack::propagate(SeqTrack* t, std::uint32_t bits, bool deep) {
  t->mChanged |= bits;
  if (t->mOuter != nullptr) {
    t->mChanged |= t->mOuter->mChanged;
    t->mOuter->mChanged = 0;
  }
  bits = t->mChanged;
  t->mChanged = 0;
  if (bits != 0) applyParams(t, bits);
  for (SeqTrack* child : t->mChildren) {
    if (!Live(child)) continue;
    if (deep) propagate(child, bits, true);
    else child->mChanged |= bits;
  }
}

// ---- notes ----

Channel* SeqTrack::slotChannel(SeqTrack* t, std::uint32_t slot) {
  if (slot >= kSeqSlots) return nullptr;
  Channel* c = t->mSlots[slot];
  if (c == nullptr) return nullptr;
  // Channels are reused, so the pointer alone proves nothing. If the serial differs from the one
  // stored by noteOn, or the callback is gone, the note is over and the stale slot is cleared on
  // the way.
  if (c->mSerial != t->mSlotSerial[slot] || c->mCallback == nullptr) {
    t->mSlots[slot] = nullptr;
    return nullptr;
  }
  return c;
}

// The gate is a percentage of the length. Length 48 with gate 50 is 24 ticks; in mode 1, at about
// 0.24 ticks per update, that gives 100 updates. In the other mode with timebase 48 it gives 24 *
// 120 / 48 * 0.7 = 42, whatever the tempo.
std::int32_t SeqTrack::ticksToTime(SeqTrack* t, std::int32_t length, std::int32_t gate) {
  const float x = static_cast<float>(gate) * static_cast<float>(length) / 100.0f;
  if (t->mTimeMode == 1) {
    const float rate = t->mTicksPerUpdate > 0.0f ? t->mTicksPerUpdate : 1.0f;
    return kvr::trunc_saturate<std::int32_t>(x / rate);
  }
  const float timebase = t->mTimebase != 0 ? static_cast<float>(t->mTimebase) : 1.0f;
  return kvr::trunc_saturate<std::int32_t>(x * 120.0f / timebase * 7.0f / 10.0f);
}

std::int32_t SeqTrack::noteOn(SeqTrack* t, std::uint32_t slot, std::uint32_t key, std::uint32_t velocity,
                              std::int32_t time) {
  if (slot >= kSeqSlots) return -1;
  if (t->mMute != 0 && (t->mPauseFlags & 0x40) != 0) return -1;
  if (Channel* old = slotChannel(t, slot)) channelStop(old, 0);
  // The slot is emptied before the new note is tried, so a failure below leaves it empty and not
  // pointing at the old channel.
  t->mSlots[slot] = nullptr;
  SeqTrack* parent = t->mParent;
  ChannelGroup* own = &t->mGroup;
  ChannelGroup* chosen = own;
  // A channel is borrowed from the parent only if this track's group has none free.
  if (!groupHasFreeChannel(own) && parent != nullptr && groupHasFreeChannel(&parent->mGroup)) {
    chosen = &parent->mGroup;
  }
  ChannelGroup* group = own;
  // In mode 4 the note belongs to the parent's group, so the channel has to move there, whereas
  // other modes pull a borrowed channel into their own group.
  if (t->mChannelMode == 4) {
    if (parent == nullptr) return -1;
    group = &parent->mGroup;
    if (chosen == own) groupHandOver(&parent->mGroup, own);
  } else if (chosen != own) {
    groupHandOver(own, chosen);
  }
  const std::uint16_t r6 = t->mReg[6];
  Channel* c = startBankNote(group, bankIndexOfId(r6 >> 8), r6 & 0xFF, key, velocity, time);
  if (c == nullptr) return -1;
  t->mSlots[slot] = c;
  t->mSlotSerial[slot] = c->mSerial;
  channelSetWeights(c, static_cast<float>(t->mReg[8]), static_cast<float>(t->mReg[9]), static_cast<float>(t->mReg[10]));
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
    const std::uint32_t mode = t->mOscMode[k];
    if (mode > 13) continue;
    // Modes 0 to 3 start oscillator n from the track's definition. Modes 4 to 7 first copy the
    // channel's definition but keep the track's release, and 8 to 13 copy it whole. Mode 6, for
    // example, is oscillator 2 with its own release. If the channel has no such oscillator, the
    // track's definition is used as it stands.
    const std::uint32_t n = mode < 4 ? mode : mode < 8 ? mode - 4 : mode - 8;
    if (mode >= 4 && channelHasOscillator(c, n)) {
      const ZSIOscPoint* release = t->mOscDefs[k].mRelease;
      const std::uint16_t releaseCount = t->mOscDefs[k].mReleaseCount;
      channelCopyOscillatorDefinition(c, n, &t->mOscDefs[k]);
      if (mode < 8) {
        t->mOscDefs[k].mRelease = release;
        t->mOscDefs[k].mReleaseCount = releaseCount;
      }
    }
    channelStartAndApplyOscillator(c, n, &t->mOscDefs[k]);
  }
  // The group is brought up to date before the channel reads it, so the note starts with the
  // current volume, pitch and pan and not those of the last tick.
  applyParams(t, 0x1 | 0x2 | 0x8);
  channelApplyNow(c);
  return 0;
}

void SeqTrack::noteOff(SeqTrack* t, std::uint32_t slot, std::uint16_t releaseTime) {
  if (Channel* c = slotChannel(t, slot)) {
    channelStop(c, releaseTime);
    // The channel may still be sounding its release, but the slot is free for a new note at once,
    // and that note will not cut the release short.
    t->mSlots[slot] = nullptr;
  }
}

// The same channel carries on, so slot and serial stay as they are. A result of -1 means that no
// note was left to tie to.
std::int32_t SeqTrack::tieNote(SeqTrack* t, std::uint32_t slot, std::uint32_t key, std::uint32_t velocity,
                               std::int32_t time) {
  Channel* c = slotChannel(t, slot);
  if (c == nullptr) return -1;
  tieBankNote(c, key, velocity, time);
  return 0;
}

// ---- registers and ports ----

std::uint16_t SeqTrack::readRegister(SeqTrack* t, std::uint32_t n) {
  switch (n) {
    case 32: return static_cast<std::uint16_t>(t->mReg[6] >> 8);
    case 33: return static_cast<std::uint16_t>(t->mReg[6] & 0xFF);
    // Registers 0 and 1 read as one value: 0x12 and 0x34 give 0x1234.
    case 34: return static_cast<std::uint16_t>((t->mReg[0] & 0xFF) << 8 | (t->mReg[1] & 0xFF));
    case 44: {
      std::uint16_t mask = 0;
      for (std::uint32_t i = 0; i < kSeqChildren; ++i) {
        if (Live(t->mChildren[i])) mask = static_cast<std::uint16_t>(mask | 1u << i);
      }
      return mask;
    }
    // The sense is the reverse of case 44: a set bit here means that the slot is empty.
    case 45: {
      std::uint16_t mask = 0;
      for (std::uint32_t i = 0; i < kSeqSlots; ++i) {
        if (slotChannel(t, i) == nullptr) mask = static_cast<std::uint16_t>(mask | 1u << i);
      }
      return mask;
    }
    case 48: return t->mDepth != 0 ? t->mLoopCount[t->mDepth - 1] : 0;
    default: return n < 16 ? t->mReg[n] : 0;
  }
}

// Numbers that need more than the 16-bit registers are handled first: ports from 64, the 32-bit
// registers 40 to 43, and 35, which joins registers 4 and 5. Reading a port this way leaves its in
// and out flags untouched.
std::uint32_t SeqTrack::readValue(SeqTrack* t, std::uint32_t n) {
  if (n >= 64 && n < 64 + kSeqPorts) return t->mPort[n - 64];
  if (n >= 40 && n <= 43) return t->mReg32[n - 40];
  if (n == 35) return std::uint32_t{t->mReg[4]} << 16 | t->mReg[5];
  return readRegister(t, n);
}

// Writing register 6 may select another instrument, so the oscillator setups attached to notes are
// dropped. Mode 14 runs on the track and stays.
void SeqTrack::bankChanged(SeqTrack* t) {
  for (std::uint32_t k = 0; k < kSeqOscSlots; ++k) {
    if (t->mOscMode[k] != 14) t->mOscMode[k] = 15;
  }
}

void SeqTrack::writeRegister(SeqTrack* t, std::uint32_t n, std::uint32_t value) {
  if (n <= 2) {
    t->mReg[n] = static_cast<std::uint16_t>(value & 0xFF);
    // Register 3 receives a copy of each written value. For these 8-bit registers the copy is
    // sign-extended: writing 0x80 stores 0x0080 in the register and 0xFF80 in register 3.
    t->mReg[3] = static_cast<std::uint16_t>(static_cast<std::int8_t>(value & 0xFF));
    return;
  }
  if (n == 32 || n == 33) return;
  if (n == 34) {
    t->mReg[0] = static_cast<std::uint16_t>((value >> 8) & 0xFF);
    t->mReg[1] = static_cast<std::uint16_t>(value & 0xFF);
    t->mReg[3] = static_cast<std::uint16_t>(value);
    return;
  }
  if (n < 16) t->mReg[n] = static_cast<std::uint16_t>(value);
  else if (n >= 40 && n <= 43) t->mReg32[n - 40] = value;
  t->mReg[3] = static_cast<std::uint16_t>(value);
  if (n == 6) bankChanged(t);
}

std::int32_t SeqTrack::writePort(SeqTrack* t, std::uint32_t port, std::uint16_t value) {
  if (port >= kSeqPorts) return 0;
  // The flag and value are stored before the interrupt is raised. Ports 0 and 1 raise interrupts 3
  // and 4; the others raise none.
  t->mPortIn[port] = 1;
  t->mPort[port] = value;
  if (port == 0) raiseInterrupt(t, 3);
  else if (port == 1) raiseInterrupt(t, 4);
  return 1;
}

std::int32_t SeqTrack::readPort(SeqTrack* t, std::uint32_t port, std::uint16_t* out) {
  if (port >= kSeqPorts) return 0;
  t->mPortOut[port] = 0;
  *out = t->mPort[port];
  return 1;
}

namespace {

// The top digit of the address is the depth, the path starts at the lowest digit, and bits 16 to
// 23 hold the port. 0x20010053 means child 3, then its child 5, port 1. Up to four levels fit
// below the port bits. A dead track on the way gives null.
SeqTrack* TrackAt(SeqTrack* root, std::uint32_t address) {
  SeqTrack* t = root;
  const std::uint32_t depth = address >> 28;
  for (std::uint32_t level = 0; level < depth && Live(t); ++level) {
    t = t->mChildren[(address >> (4 * level)) & 0xF];
  }
  return Live(t) ? t : nullptr;
}

}  // namespace

std::int32_t SeqTrack::writePortAt(SeqTrack* root, std::uint32_t address, std::uint16_t value) {
  SeqTrack* t = TrackAt(root, address);
  return t != nullptr ? writePort(t, (address >> 16) & 0xFF, value) : 0;
}

std::int32_t SeqTrack::readPortAt(SeqTrack* root, std::uint32_t address, std::uint16_t* out) {
  SeqTrack* t = TrackAt(root, address);
  return t != nullptr ? readPort(t, (address >> 16) & 0xFF, out) : 0;
}

// An interrupt that is masked out at this moment is dropped, not remembered, so enabling it later
// does not bring it back.
void SeqTrack::raiseInterrupt(SeqTrack* t, std::uint32_t n) {
  if (n < kSeqInterrupts && (t->mIntMask & (1u << n)) != 0) {
    t->mIntPending = static_cast<std::uint8_t>(t->mIntPending | 1u << n);
  }
}

void SeqTrack::setMute(SeqTrack* t, int on) {
  t->mMute = on != 0 ? 1 : 0;
  t->mChanged |= 0x1;
  // Each track's own flags decide whether its notes are released; without 0x20 they keep playing
  // at volume zero.
  if (on != 0 && (t->mPauseFlags & 0x20) != 0) ReleaseSlots(t, 10);
  for (SeqTrack* child : t->mChildren) {
    if (child != nullptr) setMute(child, on);
  }
}

void SeqTrack::pause(SeqTrack* t, bool recursive) {
  t->mPaused = 1;
  if ((t->mPauseFlags & 0x1) != 0) t->mChanged |= 0x1;
  // If 0x4 and 0x8 are both set, the release comes first and empties the slots, so no channel is
  // left to be held.
  if ((t->mPauseFlags & 0x4) != 0) ReleaseSlots(t, 10);
  if ((t->mPauseFlags & 0x8) != 0) {
    for (std::uint32_t s = 0; s < kSeqSlots; ++s) {
      if (Channel* c = slotChannel(t, s)) channelSetPause(c, 1);
    }
  }
  raiseInterrupt(t, 0);
  if (!recursive) return;
  for (SeqTrack* child : t->mChildren) {
    if (Live(child)) pause(child, true);
  }
}

void SeqTrack::resume(SeqTrack* t, bool recursive) {
  t->mPaused = 0;
  t->mChanged |= 0x1;
  // Channels are let go whatever the flags say, so a flag changed during the pause cannot leave
  // one held.
  for (std::uint32_t s = 0; s < kSeqSlots; ++s) {
    if (Channel* c = slotChannel(t, s)) channelSetPause(c, 0);
  }
  raiseInterrupt(t, 1);
  if (!recursive) return;
  for (SeqTrack* child : t->mChildren) {
    if (Live(child)) resume(child, true);
  }
}

void SeqTrack::setOuterBlendMode(SeqTrack* t, std::uint8_t mode, std::uint32_t k) {
  // Index 0 is pan, 1 is send and 2 is surround, as Compute reads them; others are ignored.
  if (k < 3) t->mOuterBlend[k] = mode;
}

void SeqTrack::setParentBlendMode(SeqTrack* t, std::uint8_t mode, std::uint32_t k) {
  if (k < 3) t->mParentBlend[k] = mode;
}

void SeqTrack::dumpVolumes(SeqTrack* t, std::uint32_t depth, std::uint32_t index) {
  // Output stops after three levels below the root. An outer volume of -1 in the line means that
  // the track has no outer block.
  if (t == nullptr || depth > 3) return;
  const SeqOuterParams* o = t->mOuter;
  const bool on = o != nullptr && (o->mSwitch & 0x1) != 0;
  std::printf("[port] vol %*s#%d state %d vol %.3f mode %d mute %d outer %s%.3f -> mgr %.3f (pan %.2f fx %.2f) chans %u\n",
              static_cast<int>(2 * depth), "", static_cast<int>(index), t->mState, t->mParams[0].mValue,
              t->mVolumeLinear, t->mMute, on ? "" : "(off) ", o != nullptr ? o->mVolume : -1.0f, t->mGroup.mVolume,
              t->mGroup.mPan, t->mGroup.mSend, t->mGroup.mOwned);
  for (std::uint32_t i = 0; i < kSeqChildren; ++i) {
    if (t->mChildren[i] != nullptr) dumpVolumes(t->mChildren[i], depth + 1, i);
  }
}
