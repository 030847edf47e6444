// The sequencer: a tree of tracks per playing sequence, each reading its own stream of byte code
// in the sequence's data block, starting notes on the channels of its group and moving its
// parameters, combined with its parent's and with the outer block the audio interface writes.
// Everything runs on the audio thread.
#pragma once

#include <cstdint>

#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIOscillator.h"

struct SeqTrack;

inline constexpr std::uint32_t kSeqParams = 18;
inline constexpr std::uint32_t kSeqPorts = 16;
inline constexpr std::uint32_t kSeqChildren = 16;
inline constexpr std::uint32_t kSeqSlots = 8;
inline constexpr std::uint32_t kSeqStackDepth = 8;
inline constexpr std::uint32_t kSeqInterrupts = 8;
inline constexpr std::uint32_t kSeqOscSlots = 2;
inline constexpr std::uint32_t kSeqNoPosition = 0xFFFFFFFFu;

enum : std::uint8_t { kTrackFree = 0, kTrackRunning = 1, kTrackOpened = 2, kTrackStopRequested = 3 };

struct TrackParam {
  float mValue;
  float mTarget;
  float mSteps;
  float mStep;
};

// The block through which the audio interface moves a sequence's volume, pitch, send, surround,
// pan, tempo and FIR filter. A parameter takes part while its bit is in the switch mask.
struct SeqOuterParams {
  std::uint16_t mSwitch;
  std::uint16_t mChanged;
  float mVolume;
  float mPitch;
  float mSend;
  float mSurround;
  float mPan;
  float mTempo;
  std::int16_t mFir[8];

  void set(std::uint32_t bit, float value);
  void enable(std::uint32_t bits);
  // Eight big-endian 16-bit coefficients.
  void loadFirCoefficients(const std::uint8_t* data);
};
static_assert(sizeof(SeqOuterParams) == 44);

using SeqCallback = std::uint16_t (*)(SeqTrack* track, std::uint16_t argument);

struct SeqTrack {
  // Reader: offsets into the data block [mData, mData + mSize).
  std::uint8_t* mData;
  std::uint32_t mSize;
  std::uint32_t mPos;
  std::int32_t mWait;
  std::uint32_t mDepth;
  std::uint32_t mReturn[kSeqStackDepth];
  std::uint16_t mLoopCount[kSeqStackDepth];
  std::int32_t mSavedWait;
  std::uint32_t mHandlerReturn;  // kSeqNoPosition: not inside an interrupt handler

  std::uint8_t mPortIn[kSeqPorts];   // written from outside
  std::uint8_t mPortOut[kSeqPorts];  // written by the sequence
  std::uint16_t mPort[kSeqPorts];

  std::uint8_t mIntEnabled;
  std::uint8_t mIntPending;
  std::uint8_t mIntMask;
  std::uint8_t mTimerRepeat;
  std::uint32_t mTimerCount;
  std::uint32_t mTimerPeriod;
  std::uint32_t mHandlers[kSeqInterrupts];

  Channel* mSlots[kSeqSlots];
  std::uint16_t mSlotSerial[kSeqSlots];
  std::int32_t mLastLength;
  std::uint8_t mLastFlags;  // bit 0 tie, bit 1 glide
  std::uint8_t mLastKey;
  std::uint8_t mTiePending;

  ChannelGroup mGroup;
  TrackParam mParams[kSeqParams];
  std::uint16_t mReg[16];
  std::uint32_t mReg32[4];  // R40..R43

  SeqTrack* mParent;
  SeqTrack* mChildren[kSeqChildren];
  SeqOuterParams* mOuter;
  SeqOuterParams* mOwnOuter;  // the pool's block of this track
  std::uint32_t mId;

  ZSIOscillatorDef mOscDefs[kSeqOscSlots];
  ChannelOscillator mOsc[kSeqOscSlots];
  ZSIOscPoint mEnvAttack[4];
  ZSIOscPoint mEnvRelease[2];
  std::uint32_t mOscMode[kSeqOscSlots];

  std::uint32_t mUserId;
  float mAccum;
  float mTicksPerUpdate;
  std::uint16_t mTempo;
  std::uint16_t mTimebase;
  std::uint32_t mChanged;

  std::uint8_t mChannelMode;
  std::uint8_t mTempoFollow;
  std::uint8_t mPoolOwned;
  std::int8_t mTranspose;
  std::int8_t mEffTranspose;
  std::uint8_t mPauseFlags;
  std::uint8_t mMute;
  std::uint8_t mVolumeLinear;
  std::uint8_t mState;
  std::uint8_t mOuterBlend[3];
  std::uint8_t mParentBlend[3];
  std::uint8_t mTimeMode;
  std::uint8_t mRegistered;
  std::uint8_t mPaused;
  // Counts closes, so a command that closed its own track can tell.
  std::uint32_t mGeneration;
  // Commands the track may still run in this tick.
  std::int32_t mBudget;

  static void init(SeqTrack* t);
  static void reset(SeqTrack* t, std::uint8_t* data, std::uint32_t size, std::uint32_t offset, SeqTrack* parent);
  static std::int32_t openRoot(SeqTrack* t, std::uint8_t* data, std::uint32_t size);
  static void openChild(SeqTrack* parent, std::uint32_t index, std::uint8_t mode, std::uint32_t offset);
  static SeqTrack* childSlot(SeqTrack* parent, std::uint32_t index);
  static std::int32_t start(SeqTrack* root);
  static std::int32_t requestStop(SeqTrack* root);
  static std::int32_t update(void* root);
  static std::int32_t tick(SeqTrack* t);
  static std::int32_t interpret(SeqTrack* t);
  static void close(SeqTrack* t);
  static void stepOscillators(SeqTrack* t);
  static void updateTempo(SeqTrack* t);
  static void applyParams(SeqTrack* t, std::uint32_t bits);
  static void pushParams(SeqTrack* t);
  static void propagate(SeqTrack* t, std::uint32_t bits, bool deep);
  static void moveParams(SeqTrack* t, std::uint32_t* bits);

  static std::int32_t noteOn(SeqTrack* t, std::uint32_t slot, std::uint32_t key, std::uint32_t velocity,
                             std::int32_t time);
  static void noteOff(SeqTrack* t, std::uint32_t slot, std::uint16_t releaseTime);
  static std::int32_t tieNote(SeqTrack* t, std::uint32_t slot, std::uint32_t key, std::uint32_t velocity,
                              std::int32_t time);
  // The slot's channel while it is still the note the slot started, else null (and the slot cleared).
  static Channel* slotChannel(SeqTrack* t, std::uint32_t slot);
  static std::int32_t ticksToTime(SeqTrack* t, std::int32_t length, std::int32_t gate);

  static std::uint16_t readRegister(SeqTrack* t, std::uint32_t n);
  static std::uint32_t readValue(SeqTrack* t, std::uint32_t n);
  static void writeRegister(SeqTrack* t, std::uint32_t n, std::uint32_t value);
  static std::int32_t writePort(SeqTrack* t, std::uint32_t port, std::uint16_t value);
  static std::int32_t readPort(SeqTrack* t, std::uint32_t port, std::uint16_t* out);
  static std::int32_t writePortAt(SeqTrack* root, std::uint32_t address, std::uint16_t value);
  static std::int32_t readPortAt(SeqTrack* root, std::uint32_t address, std::uint16_t* out);
  static void raiseInterrupt(SeqTrack* t, std::uint32_t n);
  static void setMute(SeqTrack* t, int on);
  static void pause(SeqTrack* t, bool recursive);
  static void resume(SeqTrack* t, bool recursive);
  static void setOuterBlendMode(SeqTrack* t, std::uint8_t mode, std::uint32_t k);
  static void setParentBlendMode(SeqTrack* t, std::uint8_t mode, std::uint32_t k);
  static void dumpVolumes(SeqTrack* t, std::uint32_t depth, std::uint32_t index);
  // r6 changed: the oscillator slots that the track does not run itself are turned off.
  static void bankChanged(SeqTrack* t);
  static void refreshPriorities(SeqTrack* t);
};

// The pool of tracks, their outer blocks and the table of roots.
bool trackPoolCreate(std::uint32_t trackCount, std::uint32_t rootCount);
void trackPoolReset();
SeqTrack* trackPoolTake();
void trackPoolGive(SeqTrack* t);
std::uint32_t trackPoolFree();
SeqTrack* trackPoolTrack(std::uint32_t i);
std::int32_t rootRegister(SeqTrack* t);
std::int32_t rootUnregister(SeqTrack* t);
SeqTrack* rootTrack(std::uint32_t id);
void registrationClear();
// The track registered under a user id, or null.
SeqTrack* registrationFind(std::uint32_t userId);
bool registrationAdd(SeqTrack* t);
void registrationRemove(SeqTrack* t);

bool setSequenceCallback(SeqCallback fn);
SeqCallback sequenceCallback();

// Byte code that never waits must not hold the audio thread: a track runs at most this many
// commands in a tick, and all roots together at most kSeqUpdateBudget commands and track ticks in
// an update, each root an equal share of it (at least a tick's budget). A root whose share is spent
// keeps its remaining ticks for the next update.
inline constexpr std::int32_t kSeqTickBudget = 1024;
inline constexpr std::int32_t kSeqUpdateBudget = 16384;
// What the tree being updated may still run.
std::int32_t& seqUpdateBudget();

// The tables and generators of the byte code.
float pitchRatio(float value, float range);
void iirPresetRow(std::uint32_t row, std::int16_t out[4]);
std::int32_t seqRandom();
void seqRandomReset();
// A table of oscillator points in sequence data, converted once and kept: the copy in use, or
// null when the offset lies outside the block or the table is empty. The copy stays as it is
// while an open track's or a sounding channel's oscillator definition names it; with all 256
// copies named so, a further table is left out (null).
const ZSIOscPoint* seqConvertedTable(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset,
                                     std::uint16_t* count);
// Number of distinct tables in the cache (for tests and diagnostics).
std::uint32_t seqTableCacheUsed();
void seqTableCacheClear();

// Sequence blocks that a jump through R40..R43 may enter: the track's own block and blocks
// registered here. The 32-bit address names a byte of one of them.
void seqRegisterBlock(std::uint8_t* data, std::uint32_t size);
void seqUnregisterBlock(std::uint8_t* data);
std::uint32_t seqBlockAddress(const std::uint8_t* p);
