// Channels: the engine's playing notes, each bound to a DSP voice and a wave or oscillator source,
// pooled in groups that decide which channel is reused or stolen; their voice callback and the
// queue of channels that wait for a free voice. Audio thread only.
#pragma once

#include <cstdint>

#include "Zsound/ZSIOscillator.h"

struct DspVoiceHandle;
struct ZSIWaveInfo;
struct Channel;
struct ChannelGroup;

inline constexpr std::uint32_t kChannelCount = 256;
inline constexpr std::uint8_t kChannelIdleKey = 255;

enum : std::uint8_t { kListFree = 0, kListPlaying = 1, kListReleasing = 2, kListStopping = 3 };
enum : std::uint8_t { kSourceWave = 0, kSourceOscillator = 2 };

struct ChannelList {
  Channel* mHead = nullptr;
  ChannelGroup* mGroup = nullptr;
  std::uint8_t mKind = 0;
};

struct ChannelOutputPair {
  std::uint8_t mCurve;
  std::uint8_t mBus;
};

struct ChannelGroup {
  std::uint32_t mOwned = 0;
  std::uint32_t mBorrowed = 0;
  ChannelList mLists[4];
  float mVolume = 1.0f;
  float mPitch = 1.0f;
  float mPan = 0.5f;
  float mSend = 0.0f;
  float mSurround = 0.0f;
  std::int16_t mFir[8] = {};
  std::int16_t mIir[4] = {};
  std::int16_t mLowPass = 0;
  ChannelOutputPair mOutputs[6] = {};
  std::uint8_t mDelays[6] = {};
  std::uint8_t mMixing = 0;
  std::uint8_t mFilterMode = 0;
  std::uint8_t mRules[3] = {13, 13, 13};
  std::uint8_t mPriority = 3;
  std::uint8_t mReleasePriority = 1;
  std::uint8_t mExtra[2] = {2, 0};
  std::uint32_t mFrameCount = 600;
  std::uint32_t mSteal = 0;
};

// Called as callback(channel, code): 0 the note's release begins, 1 the voice ended, 2 the
// oscillator ended the note, 6 the note is cut.
using ChannelCallback = void (*)(Channel* channel, std::uint32_t code);
// Called once per update; 1 asks for the parameters to be written again.
using ChannelSweepCallback = std::int32_t (*)(Channel* channel);

struct Channel {
  std::uint8_t mVelocity = 0;
  std::uint8_t mKey = kChannelIdleKey;
  std::uint8_t mPaused = 0;
  std::uint8_t mRequest = 0;
  ChannelGroup* mGroup = nullptr;
  ChannelList* mList = nullptr;
  Channel* mNext = nullptr;
  std::uint8_t mSourceKind = kSourceWave;
  const ZSIWaveInfo* mWave = nullptr;
  std::uint32_t mSource = 0;  // audio-memory address, or the oscillator table
  DspVoiceHandle* mHandle = nullptr;
  ChannelCallback mCallback = nullptr;
  ChannelSweepCallback mSweep = nullptr;
  std::int32_t mTimeout1 = -1;
  std::int32_t mTimeout2 = -1;
  ChannelOscillator* mOscillators[4] = {};
  float mTuning = 1.0f;
  float mInstrumentVolume = 1.0f;
  float mKeyPitch = 1.0f;
  float mNoteVolume = 1.0f;
  float mWeights[3] = {};
  float mPan[3] = {0.5f, 0.5f, 0.5f};
  float mSend[3] = {};
  float mSurround[3] = {};
  float mOscPitch = 1.0f;
  float mOscVolume = 1.0f;
  float mSweepTarget = 0.0f;
  std::int16_t mPitchOut = 0;
  std::uint16_t mSweepFrames = 0;
  ChannelGroup* mApplied = nullptr;
  float mGroupPitch = 1.0f;
  float mGroupVolume = 1.0f;
  ChannelOutputPair mOutputs[6] = {};
  std::int16_t mVolumes[6] = {};
  std::uint8_t mRules[3] = {};
  std::uint8_t mPriority = 1;
  std::uint8_t mReleasePriority = 1;
  std::int16_t mFrameCount = 600;
  std::uint16_t mSerial = 0;
  std::int32_t mChannelKey = 0;
  std::uint8_t mMoved = 0;
};

// Pool and groups.
void channelsInit();
Channel* channel(std::uint32_t i);
ChannelGroup* globalGroup();
void groupInit(ChannelGroup* group, std::uint32_t count);
void groupDefaults(ChannelGroup* group);
std::uint32_t groupTake(ChannelGroup* group, std::uint32_t count);
void groupReturnAll(ChannelGroup* group);
void groupMerge(ChannelGroup* into, ChannelGroup* from);
void groupStopAll(ChannelGroup* group);
void groupStopOscillators(ChannelGroup* group);
// Moves one channel from the head of `from`'s free list to `into`'s free list; false when none.
bool groupHandOver(ChannelGroup* into, ChannelGroup* from);
bool groupHasFreeChannel(const ChannelGroup* group);
std::uint32_t listCount(const ChannelList* list);

void listPushFront(ChannelList* list, Channel* c);
void listAppend(ChannelList* list, Channel* c);
Channel* listPopFront(ChannelList* list);
// The channel's position in its list before it was taken out, or -1 when it was on none.
std::int32_t listUnlink(Channel* c);

// Channels.
Channel* channelAcquire(ChannelGroup* group, std::int32_t key);
void channelReset(Channel* c);
std::int32_t channelStart(Channel* c, std::int32_t timeout);
// The voice set-up of a start, also used when a waiting channel gets its voice; false when the
// voice could not be set up (it is then freed).
bool channelSetupVoice(Channel* c, DspVoiceHandle* h);
void channelCompute(Channel* c);
void channelApply(Channel* c);
void channelApplyUpdate(Channel* c);
void channelApplyNow(Channel* c);
void channelStop(Channel* c, std::uint16_t releaseTime);
std::int32_t channelRelease(Channel* c);
void channelSetPause(Channel* c, int on);
void channelRequestPause(Channel* c);
void channelSetKey(Channel* c, std::uint32_t key, std::uint32_t frames);
void channelSetWeights(Channel* c, float a, float b, float c2);
bool channelHasSource(const Channel* c);
std::uint32_t channelKeyLimit(std::int32_t key);
// The note callback every started channel gets.
void channelNoteCallback(Channel* c, std::uint32_t code);

// Oscillator slots (0..3; other slots are ignored).
void channelSetOscillatorState(Channel* c, std::uint32_t slot, std::uint8_t state);
void channelStartOscillator(Channel* c, std::uint32_t slot, const ZSIOscillatorDef* def);
void channelReleaseOscillator(Channel* c, std::uint32_t slot);
void channelSetReleaseTime(Channel* c, std::uint32_t slot, std::uint16_t time);
void channelCopyOscillatorDefinition(const Channel* c, std::uint32_t slot, ZSIOscillatorDef* out);
void channelStartAndApplyOscillator(Channel* c, std::uint32_t slot, const ZSIOscillatorDef* def);
bool channelHasOscillator(const Channel* c, std::uint32_t slot);
void channelStopOscillator(Channel* c, std::uint32_t slot);
float channelOscillatorValue(Channel* c, std::uint32_t slot);
std::uint8_t channelOscillatorState(const Channel* c, std::uint32_t slot);
void channelApplyOscillatorValue(Channel* c, std::uint32_t slot, float value);

// The voice callback and the helpers that take a voice from its channels.
std::int32_t channelVoiceCallback(DspVoiceHandle* h, std::uint32_t code);
void detachVoiceFromChannels(DspVoiceHandle* h);
std::int32_t channelDropVoice(Channel* c);

// The queue of channels waiting for a voice.
void voiceQueueInit(std::uint32_t capacity);
std::int32_t voiceQueueAdd(Channel* c);
void voiceQueueService(int oneOnly);
std::int32_t voiceQueueRemove(Channel* c);
void voiceQueueUpdate();
std::uint32_t voiceQueueCount();
// The wait counter of the entry holding the channel, or -1.
std::int32_t voiceQueueWaited(const Channel* c);

// The key pitch table (128 entries, 2^((k - 60) / 12)).
const float* channelKeyPitchTable();
