// Sound handles: one per playing sound effect, sequence or stream, with the parameter blocks of the
// three kinds made of fade slots, the setters game code calls, and the positional operations that
// turn an emitter's place relative to the listeners into volume, pan, pitch, send and surround.
// Game thread only: the audio thread sees the results through track ports, track links and the
// stream player.
#pragma once

#include <cstdint>

struct ZSIInfoRecord;
struct ZSISeqSlot;
struct ZSIStreamControl;
struct SeqTrack;

inline constexpr std::uint32_t kSeSlots = 8;
inline constexpr std::uint32_t kSeGroups = 6;
inline constexpr std::uint32_t kSeqGroupSlots = 20;
inline constexpr std::uint32_t kSeqGroups = 5;
inline constexpr std::uint32_t kSeqTracks = 32;
inline constexpr std::uint32_t kStreamGroupSlots = 20;
inline constexpr std::uint32_t kStreamSlotsUsed = 13;
inline constexpr std::uint32_t kPorts = 16;
inline constexpr std::uint32_t kListenerFloats = 7;
inline constexpr std::uint32_t kAllListeners = 4;

enum ZSISoundKind : std::uint32_t { kKindEffect = 0, kKindNone = 1, kKindSequence = 2, kKindStream = 3 };
inline std::uint32_t soundKind(std::uint32_t id) { return id >> 30; }

// SE groups in block order; the sequence blocks have the same first four and surround fifth.
enum : std::uint32_t { kSeVolume = 0, kSePan = 1, kSePitch = 2, kSeFx = 3, kSeExtra = 4, kSeSurround = 5 };
enum : std::uint32_t { kSqVolume = 0, kSqPan = 1, kSqPitch = 2, kSqFx = 3, kSqSurround = 4 };
enum : std::uint32_t { kStVolume = 0, kStPitch = 1, kStPan = 2 };

// Change bits of a sequence slot's or the stream control record's flags word.
enum : std::uint32_t {
  kChangeStop = 0x2,
  kChangeTempo = 0x4,
  kChangePorts = 0x10,
  kChangeTrackPorts = 0x1000,
  kChangeVolume = 0x40000,
  kChangePan = 0x80000,
  kChangePitch = 0x100000,
  kChangeFx = 0x200000,
  kChangeSurround = 0x400000,
  kChangeRelease = 0x800000,
};

// One source of one parameter moving to its target over a number of frames.
struct ZSIFadeSlot {
  float mTarget;
  float mCurrent;
  float mStep;
  std::uint32_t mFramesLeft;

  void reset(float value) { *this = {value, value, 0.0f, 0}; }
  // SE convention: the step is added.
  void setSe(float value, std::uint32_t frames);
  void stepSe();
  // Sequence convention: the step is subtracted; true when the slot's mask bit is to be set.
  bool setSeq(float value, std::uint32_t frames);
  // One frame of a slot whose mask bit is set; true when it has arrived (the bit is then cleared).
  bool stepSeq();
  // What a new value is compared with.
  float reference() const { return mFramesLeft > 0 ? mTarget : mCurrent; }
};

struct ZSISeParams {
  std::uint16_t mPorts[kPorts];
  std::uint16_t mPortMask;
  ZSIFadeSlot mGroups[kSeGroups][kSeSlots];
  float* mExternal[kSeGroups];
  ZSISeParams* mPrev;
  ZSISeParams* mNext;

  void reset();
};

struct ZSISeqParams {
  std::int32_t mPlayer;
  ZSIFadeSlot mTempo;
  ZSIFadeSlot mPorts[kPorts];
  ZSIFadeSlot mGroups[kSeqGroups][kSeqGroupSlots];
  ZSIFadeSlot mTrack[kSeqGroups + 1][kSeqTracks];
  std::uint16_t mTrackPorts[kSeqTracks][kPorts];
  std::uint8_t mDataBuffer;
  std::uint8_t mPauseMode;
  std::uint16_t mUnused;
  std::int32_t mWaitScene;
  std::uint32_t mPortMask;
  std::uint32_t mMasks[kSeqGroups];
  std::uint32_t mTrackMasks[kSeqGroups + 1];
  std::uint32_t mPendingTracks;
  std::uint32_t mPendingPorts[kSeqTracks];
  std::uint8_t mRelease[kSeqTracks];
  std::uint8_t mTrackFlags[kSeqTracks];
  ZSISeqSlot* mSlot;
  ZSISeqParams* mPrev;
  ZSISeqParams* mNext;

  void reset();
};

struct ZSIStreamParams {
  std::uint8_t mPauseMode;
  // The volume mask doubles as the player's no-loop word when the stream is opened.
  std::uint32_t mMasks[3];
  ZSIFadeSlot mGroups[3][kStreamGroupSlots];
  ZSIStreamControl* mControl;
  ZSIStreamParams* mPrev;
  ZSIStreamParams* mNext;

  void reset();
};

// The emitter of a start: sounds of one emitter are recognised by its identity.
struct ZSIEmitter {
  const void* mIdentity = nullptr;
  const float* mPosition = nullptr;
  std::uint64_t mExtra = 0;
  std::uint32_t mSourceId = 0;
};

class ZSISoundHandle {
 public:
  virtual ~ZSISoundHandle() = default;

  // Positional operations, in slot order.
  virtual void applyPosition();
  virtual void applyDistanceVolume(std::uint8_t frames);
  virtual void applyPan(std::uint8_t frames);
  virtual void applyPitch(std::uint8_t frames);
  virtual void applyFxSend(std::uint8_t frames);
  virtual void applyExtra(std::uint8_t frames);
  virtual void applySurround(std::uint8_t frames);
  virtual void applyDoppler();
  virtual float calcDopplerFactor(std::uint32_t strength);
  virtual float calcDistanceVolume(float maxDistance, std::uint8_t curve);
  virtual float calcPan();

  // Setters by kind (sequence and stream slots mark their change bits).
  void setVolume(float value, std::uint32_t frames, std::uint8_t slot);
  void setPan(float value, std::uint32_t frames, std::uint8_t slot);
  void setPitch(float value, std::uint32_t frames, std::uint8_t slot);
  void setFxMix(float value, std::uint32_t frames, std::uint8_t slot);
  void setSurround(float value, std::uint32_t frames, std::uint8_t slot);
  void setTempo(float value, std::uint32_t frames);
  void setPortValue(std::uint8_t port, std::uint16_t value);

  void setSeqVolume(std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqPan(std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqPitch(std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqFxMix(std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqSurround(std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqTempo(float value, std::uint32_t frames);
  void setSeqPortValue(std::uint8_t port, std::uint16_t value, std::uint32_t frames);
  void setStreamVolume(std::uint8_t slot, float value, std::uint32_t frames);
  void setStreamPan(std::uint8_t slot, float value, std::uint32_t frames);
  void setStreamPitch(std::uint8_t slot, float value, std::uint32_t frames);

  void setVolumeWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range);
  void setPanWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range);
  void setFxMixWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range);
  void setSurroundWithRandom(std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range);
  void setPitchWithRandom(std::uint8_t slot, float value, std::uint32_t frames, float range);
  void setSePortValue(std::uint8_t port, std::uint16_t value);

  void detachOwner();
  void clearOwnerRef();
  std::uint32_t getInfoFlags() const;
  std::uint32_t testInfoFlags(std::uint32_t mask) const { return getInfoFlags() & mask; }
  std::uint8_t getPriority() const;
  std::uint32_t getCategory() const { return (mId >> 12) & 0xFF; }
  std::uint32_t getSourceId() const { return mSourceId; }
  const ZSIInfoRecord* getInfo() const { return mInfo; }
  void* getParams() const { return mParams; }
  ZSISeParams* se() const { return soundKind(mId) == kKindEffect ? static_cast<ZSISeParams*>(mParams) : nullptr; }
  ZSISeqParams* seq() const { return soundKind(mId) == kKindSequence ? static_cast<ZSISeqParams*>(mParams) : nullptr; }
  ZSIStreamParams* stream() const {
    return soundKind(mId) == kKindStream ? static_cast<ZSIStreamParams*>(mParams) : nullptr;
  }
  float getSeqVolume(std::uint8_t slot) const;
  float getStreamVolume(std::uint8_t slot) const;
  void setPauseMode(std::uint8_t mode, std::uint8_t level);
  void waitForSceneWave(std::uint8_t system, std::uint8_t group);
  void requestTrackRelease(std::uint8_t track, std::uint8_t value);
  void writeTrackPort(std::uint8_t track, std::uint8_t port, std::int16_t value);
  std::uint32_t trackPortAddress(std::uint32_t track, std::uint32_t port) const;
  SeqTrack* getTrack(std::uint8_t n) const;

  // View-space position (x, y, z), the previous one and the distance for listener `l`.
  float* listenerData(std::uint32_t l) const { return mListenerData + kListenerFloats * l; }

  std::uint8_t mTrack = 0;
  std::uint8_t mState = 0;
  std::uint8_t mUpdateTimer = 10;
  std::uint8_t mRandomPitch = 0;
  std::uint8_t mListener = 0;
  std::uint8_t mPositionFade = 3;
  std::int16_t mPriorityBoost = 0;
  std::uint32_t mId = 0;
  std::uint32_t mDistanceScore = 0;
  std::uint32_t mFadeFrames = 0;
  std::uint32_t mAge = 0;
  std::uint32_t mSourceId = 0;
  float* mListenerData = nullptr;
  const void* mSourceKey = nullptr;
  const float* mPosition = nullptr;
  std::uint64_t mExtra = 0;
  ZSISoundHandle* mPrev = nullptr;
  ZSISoundHandle* mNext = nullptr;
  ZSISoundHandle** mOwnerRef = nullptr;
  void* mParams = nullptr;
  const ZSIInfoRecord* mInfo = nullptr;

 private:
  void setSeGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames);
  void setSeqGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames);
  void setStreamGroup(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames);
  void setWithRandom(std::uint32_t group, std::uint8_t slot, float value, std::uint32_t frames, std::uint8_t range);
};

void stopSoundHandle(ZSISoundHandle* handle, std::uint32_t fadeFrames);

// The interface's random generator: x = x * 1664525 + 1013904223, seeded with 0.
std::uint32_t zsiRandomNext();
// A draw in [0, 1) from the top 23 bits.
float zsiRandomUnit();
void zsiRandomSeed(std::uint32_t x);
// The offset a byte range gives for a draw r, and the one a float (pitch) range gives.
float zsiRandomByteOffset(std::uint32_t r, std::uint8_t range);
float zsiRandomPitchOffset(std::uint32_t r, float range);
// Float to u32: negative and NaN give 0, 2^32 and above 0xFFFFFFFF.
std::uint32_t zsiToU32(float v);
