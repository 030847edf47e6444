// The audio interface: the one manager through which the game starts and stops sounds by id, the
// state record with its pools of handles and parameter blocks, the sequence slots with their track
// links, the stream control record, and the per-frame work of the three managers (sound effects,
// sequences, streams). Everything here runs on the game thread; load completions on the audio disc
// thread write only the loading bytes and states named where they are declared. The audio thread
// reads what is written here through track ports and track links: the emulated OS runs one thread
// at a time, which orders those plain fields.
#pragma once

#include <cstdint>

#include "Zsound/ZSIInitData.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSISoundHandle.h"
#include "port/console/mtx/mtx.h"

class ZCOHeap;
struct SeqTrack;

inline constexpr std::uint32_t kSeSequenceId = 0x80000800u;
inline constexpr std::uint32_t kWaveSystems = 256;
inline constexpr std::uint32_t kStartLogLimit = 400;

// The values a track link carries to its track on the audio thread.
struct ZSITrackLinkData {
  SeqTrack* mTrack;
  std::uint32_t mChanged;  // 0x1 volume, 0x2 pitch, 0x4 pan, 0x8 fx, 0x10 surround, 0x40 release, 0x80 tempo
  float mVolume;
  float mPitch;
  float mPan;
  float mFx;
  float mSurround;
  std::uint32_t mUnused;
  std::uint32_t mRelease;
  float mTempo;
};

struct ZSITrackLink {
  SeqTrack* mTrack = nullptr;
  ZSITrackLinkData mData{};
  KernelQueueItem mItem{};
};

struct ZSISeqSlot {
  std::uint8_t mPendingPause = 0;
  std::uint8_t mPendingPauseLevel = 0;
  std::uint8_t mPrepareHold = 0;
  // Written by the load completion on the audio disc thread.
  std::uint8_t mLoading = 0;
  std::uint32_t mLinkedTracks = 0;
  std::uint32_t mFlags = 0;
  float mVolume = 1.0f, mPitch = 1.0f, mFx = 0.0f, mPan = 0.5f, mSurround = 0.0f, mTempo = 1.0f;
  float mTrackValues[kSeqGroups][kSeqTracks] = {};
  std::uint8_t* mData = nullptr;
  std::uint32_t mDirty[kSeqTracks + 1] = {};
  ZSISoundHandle* mHandle = nullptr;
  ZSITrackLink mLinks[kSeqTracks + 1];

  void resetValues();
};

struct ZSIStreamControl {
  std::uint8_t mPrepareHold = 0;
  float mVolume = 1.0f;
  float mPitch = 1.0f;
  float mPan = 0.5f;
  std::uint32_t mFlags = 0;
  ZSISoundHandle* mHandle = nullptr;
};

struct ZSIDataBuffer {
  // Written by the load completion on the audio disc thread.
  std::uint8_t mLoading = 0;
  std::uint8_t* mAddress = nullptr;
  std::int32_t mSequence = -1;
  std::uint32_t mStamp = 0;
  std::int32_t mInUse = -1;
};

struct ZSIResidentPiece {
  std::uint8_t* mAddress = nullptr;
  std::int32_t mSequence = -1;
};

// A doubly linked free list and used list of handles, or of parameter blocks.
template <typename T>
struct ZSIPool {
  T* mFree = nullptr;
  T* mUsed = nullptr;
  T* mArray = nullptr;
  std::uint32_t mCount = 0;

  void link(T* array, std::uint32_t count);
  T* take();
  void give(T* item);
};

struct ZSIListener {
  const Vec* mPosition;
  const Vec* mSecond;
  const float (*mMatrix)[4];
};

struct ZSIManagerState {
  struct TrackParams {
    std::uint8_t mTag = 255;
    float mVolume = 1.0f, mPitch = 1.0f, mFx = 0.0f, mPan = 0.5f, mSurround = 0.0f;
  };
  TrackParams* mTrackParams = nullptr;
  const std::uint8_t* const* mAllocationRows = nullptr;
  ZSISoundHandle** mChannels[kEffectCategories] = {};
  ZSIInfoView mSeqView, mSeView, mStreamView;
  ZSISeqSlot* mSeqSlots = nullptr;
  ZSIStreamControl mStream;
  std::uint8_t mPresetCount = 0;
  std::uint32_t mBusSizes[4] = {};
  std::int16_t* mBusBuffers[4] = {};
  const std::uint8_t** mPresets = nullptr;
  bool mThreeTables = false;
  std::uint32_t mStampCounter = 0;
  std::uint32_t mResidentCount = 0;
  ZSIPool<ZSISeqParams> mSeqBlocks;
  ZSIPool<ZSISeParams> mSeBlocks;
  ZSIPool<ZSIStreamParams> mStreamBlocks;
  ZSISoundHandle** mSlotOwners = nullptr;
  ZSIPool<ZSISoundHandle> mCategoryHandles[kEffectCategories];
  ZSIDataBuffer* mBuffers = nullptr;
  ZSIResidentPiece* mPieces = nullptr;
  std::uint8_t* mResidentBlock = nullptr;
  ZSIPool<ZSISoundHandle> mSeqHandles;
  ZSIPool<ZSISoundHandle> mStreamHandles;
  const ZSIInfoView* mLastView = nullptr;
};

class ZSIAudioManager {
 public:
  ZSIAudioManager();
  virtual ~ZSIAudioManager();
  ZSIAudioManager(const ZSIAudioManager&) = delete;
  ZSIAudioManager& operator=(const ZSIAudioManager&) = delete;

  // The one instance (the last made), or null.
  static ZSIAudioManager* instance();

  virtual void initStreamBuffers(bool noBuffers);
  virtual ZSISoundHandle* createHandles(std::uint32_t n);
  virtual std::uint16_t sourcePortValue(std::uint32_t sourceId);
  virtual std::uint32_t sourceIndexOffset(std::uint32_t sourceId);
  virtual float sourceFxSend(std::uint32_t sourceId);
  virtual void playEffects();
  virtual void mixEffectParams(ZSISoundHandle* handle);
  virtual void applySoundInfo(ZSISoundHandle* handle);
  virtual void installSequenceCallback();
  virtual void updateStreams();
  virtual void assignEffectChannels();
  virtual void loadWaveSystem(std::uint32_t system, std::uint32_t group);

  // Start-up.
  void startKernel(ZCOHeap* heap, std::uint32_t audioMemoryEnd, std::uint32_t threads);
  void initialize(std::uint8_t value);
  void setup();
  void loadInitData();
  int readBuildFile();
  void parseInitData();
  void registerBanksAndWaves();
  void setInitMode(std::uint8_t mode) { mInitMode = mode; }
  void setInitData(std::uint8_t* data, std::uint32_t size);
  void setFlag(std::uint32_t bit, bool on);

  void switchWaveGroup(std::uint32_t system, std::uint32_t group);
  bool isWaveGroupLoaded(std::uint32_t system, std::uint32_t group) const;
  void markWaveGroupLoading(std::uint32_t system, std::uint32_t group);
  std::int32_t getWaveGroup(std::uint32_t system) const;
  std::int32_t getWaveLoadState(std::uint32_t system) const;

  // Starts and stops.
  void startSound(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t fadeIn,
                  std::uint8_t listener);
  void startSoundDirect(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t fadeIn,
                        std::uint8_t listener);
  ZSISoundHandle* startSoundDetached(std::uint32_t id, const ZSIEmitter* emitter, std::uint32_t fadeIn,
                                     std::uint8_t listener);
  void startSoundWithInfo(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t fadeIn,
                          std::uint8_t listener, const ZSIInfoRecord* info);
  void stopSound(ZSISoundHandle* handle, std::uint32_t fadeFrames);
  void stopCategory(std::uint32_t category);
  void setCategoryVolume(std::uint32_t category, std::uint32_t volume);
  float categoryVolume(std::uint32_t category) const;
  static std::uint32_t categoryOf(std::uint32_t id) { return (id >> 12) & 0xFF; }
  const ZSIInfoRecord* infoOf(std::uint32_t id);
  const ZSIInfoRecord* findInfo(std::uint32_t id);
  std::uint8_t kindFlags(const ZSIInfoView* view, std::uint32_t id) const;
  const ZSIInfoView* viewOf(std::uint32_t id);
  void setListener(const Vec* position, const Vec* second, const Mtx matrix, std::uint32_t index);
  std::uint32_t effectCategories() const { return mState != nullptr ? mState->mSeView.mCategories : 0; }

  // The per-frame work.
  void update();

  // Sound-effect manager.
  void beginSoundEffect(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id, std::uint32_t fadeIn,
                        std::uint8_t listener, const ZSIInfoRecord* info);
  void releaseEffect(ZSISoundHandle* handle);
  void stepEffectFades();
  std::uint32_t effectChannels(std::uint32_t category) const;
  std::uint32_t effectEmitterLimit(std::uint32_t category) const;
  std::uint32_t firstEffectTrack(std::uint32_t category) const;
  std::uint16_t sequenceCallback(SeqTrack* track, std::uint16_t code);

  // Sequence manager.
  void beginSequence(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id, std::uint32_t fadeIn,
                     std::uint8_t listener, const ZSIInfoRecord* info);
  std::int32_t preloadSequence(std::uint32_t id, std::uint32_t tag);
  void releaseSequence(ZSISoundHandle* handle);
  void loadSequenceData();
  void reapFadedSequences();
  void reapFinishedSequences();
  void updateSequences();
  void updateSequenceSlot(std::uint32_t i);
  void markSoundingSequences();
  void startPreparedSequences();
  void clearSceneWaits();
  void sequenceLoaded(std::uint32_t tag);
  void linkOpenedTrack(SeqTrack* track);

  // Stream manager.
  void beginStream(ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id, std::uint32_t fadeIn,
                   std::uint8_t listener, const ZSIInfoRecord* info);
  void admitStream();
  void openPendingStream();
  void startStreamPlayback();
  void updateStream();
  void releaseStream(ZSISoundHandle* handle);

  // Common.
  void beginHandle(ZSISoundHandle* h, ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id,
                   std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info);
  // View-space positions and distances of a handle's listeners; the smallest squared distance.
  float updateListenerData(ZSISoundHandle* h);
  void* alloc(std::uint32_t size);

  ZSIManagerState* mState = nullptr;
  std::uint32_t mListenerCount = 0;
  ZSIListener* mListeners = nullptr;
  ZCOHeap* mSubHeap = nullptr;
  std::uint8_t mAllocationRow = 0;
  std::uint8_t mSoundMode = 0;
  std::uint8_t mInitMode = 3;
  std::uint8_t mFlags = 0;
  std::uint8_t mInitValue = 0;
  std::uint8_t* mCategoryBlocked = nullptr;
  std::uint32_t mFrameCount = 0;
  float* mCategoryVolume = nullptr;
  std::uint32_t mArchiveBase = 0;
  std::uint32_t mDuckMask = 0;
  // Written by the wave-load marker's completion on the audio disc thread.
  std::uint32_t mLastWaveLoad = 0xFFFFFFFFu;
  ZSISoundHandle* mSeSequence = nullptr;
  ZSIBuildFile mBuild{};
  bool mHasBuild = false;
  std::uint8_t* mBuildData = nullptr;
  std::uint8_t* mInitData = nullptr;
  std::uint32_t mInitDataSize = 0;
  ZSIInitTables mTables{};
  std::int32_t* mWaveGroup = nullptr;
  std::int32_t* mWaveLoadState = nullptr;
  // Paths made at start-up (root prefix, build file names).
  const char* mBankPath = nullptr;
  const char* mStreamPath = nullptr;

 private:
  void allocateTables();
  void allocateSequenceBuffers();
  void loadInfoTable(const ZSITable& given, const char* path, ZSIInfoView* view);
  const char* prefixRoot(const char* path);
  void logStart(std::uint32_t id);
  std::uint32_t mStartLogged = 0;
  std::uint32_t* mStartLog = nullptr;
  Vec mDefaultPosition{0.0f, 0.0f, -50.0f};
  Vec mDefaultSecond{0.0f, 0.0f, -50.0f};
  Vec mDefaultUp{0.0f, 1.0f, 0.0f};
  Vec mDefaultTarget{0.0f, 0.0f, 0.0f};
  Mtx mDefaultMatrix{};
};

// The sound-effect track port address of port p on track t.
inline std::uint32_t effectPortAddress(std::uint32_t track, std::uint32_t port) {
  return 0x20000000u + (port << 16) + ((track << 4) & 0xFF) + (track >> 4);
}

// Called with every sound effect the interface starts (the PC layer's controller effects); null
// for none.
void setSoundEffectEventHook(void (*hook)(std::uint32_t id));

// The sequence operations of a player (a root track's index).
std::int32_t prepareSequence(SeqTrack* root, std::uint8_t* data, std::uint32_t size, std::uint32_t unused);
std::int32_t startSequence(std::int32_t player);
std::int32_t stopSequence(std::int32_t player);
std::int32_t writeSequencePort(std::int32_t player, std::uint32_t address, std::uint16_t value);
std::int32_t readSequencePort(std::int32_t player, std::uint32_t address, std::uint16_t* out);
std::int32_t isSequenceSounding(std::int32_t player);

// Track links of a sequence slot.
void linkTrack(ZSISeqSlot* slot, SeqTrack* track, std::uint32_t index, std::uint32_t enableMask);
ZSISeqParams* linkRootTrack(ZSISeqSlot* slot);
void linkAllTracks(ZSISeqSlot* slot);
void setLinkValue(ZSITrackLink* link, std::uint32_t index, float value);
void setLinkWord(ZSITrackLink* link, std::uint32_t index, std::uint32_t value);
void applyTrackLink(void* data);
// Queues the link's callback with the audio kernel (at most once at a time).
void queueTrackLink(ZSITrackLink* link);

template <typename T>
void ZSIPool<T>::link(T* array, std::uint32_t count) {
  mArray = array;
  mCount = count;
  mUsed = nullptr;
  mFree = count != 0 ? &array[0] : nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    array[i].mPrev = i > 0 ? &array[i - 1] : nullptr;
    array[i].mNext = i + 1 < count ? &array[i + 1] : nullptr;
  }
}

template <typename T>
T* ZSIPool<T>::take() {
  T* item = mFree;
  if (item == nullptr) return nullptr;
  mFree = item->mNext;
  if (mFree != nullptr) mFree->mPrev = nullptr;
  item->mPrev = nullptr;
  item->mNext = mUsed;
  if (mUsed != nullptr) mUsed->mPrev = item;
  mUsed = item;
  return item;
}

template <typename T>
void ZSIPool<T>::give(T* item) {
  if (item->mPrev != nullptr) item->mPrev->mNext = item->mNext;
  else if (mUsed == item) mUsed = item->mNext;
  if (item->mNext != nullptr) item->mNext->mPrev = item->mPrev;
  item->mPrev = nullptr;
  item->mNext = mFree;
  if (mFree != nullptr) mFree->mPrev = item;
  mFree = item;
}
