// The audio interface's manager: start-up from the build file or the init data, the state record
// with its pools, starts and stops by sound id, and the order of the per-frame work.
#include "Zsound/ZSIAudioManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zsound/ZSIArchive.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIStreamManager.h"
#include "Zsound/ZSIWaveSystem.h"
#include "port/audio/audio.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Brings the sound system up and then turns sound ids into running handles. setup builds the state
// record, reads the tables, sizes the pools from them and starts the sequence that effects depend
// on. A start looks up the id's info record, and the kind held in the id selects the effect,
// sequence or stream path; update then advances what was started once per frame. Plain callback
// functions reach the manager through one shared instance pointer. Without a state record, starts
// and updates return at once, so setup has to succeed first.
ZSIAudioManager* sInstance = nullptr;
const ZSIInfoRecord* sLastInfo = nullptr;
void (*sEffectHook)(std::uint32_t) = nullptr;

constexpr const char* kBuildFileName = "ZsiInit.bld";
// Used for rows the init data does not supply. The track count of category c is at byte 2c, so
// sixteen categories at 4 need 64 tracks.
constexpr std::uint8_t kBuiltInRow[kAllocationRowSize] = {4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2,
                                                           4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4, 2};

bool AudioLog() {
  // The variable is read once, at the first call; being set is enough, whatever its value.
  static const bool on = std::getenv("KVR_PORT_AUDIO_LOG") != nullptr;
  return on;
}

// A plain function, so it can be handed to the parser as its allocator; the tables then land in
// the sub-heap when there is one.
void* AllocForTables(std::uint32_t size) { return sInstance != nullptr ? sInstance->alloc(size) : audioAlloc(size); }

std::uint16_t SequenceCallback(SeqTrack* track, std::uint16_t code) {
  return sInstance != nullptr ? sInstance->sequenceCallback(track, code) : 0;
}

// The key is system << 16 | group: 0x00020005 marks system 2 as loaded (state 2). The manager may
// be gone by the time this is called, hence the first check.
void WaveLoadDone(std::uint32_t key) {
  if (sInstance == nullptr) return;
  sInstance->mLastWaveLoad = key;
  if (sInstance->mWaveLoadState != nullptr && (key >> 16) < kWaveSystems) sInstance->mWaveLoadState[key >> 16] = 2;
}

// Each record is built in place with value initialisation, so plain numbers start at 0 and
// pointers at null. Null comes back both for a count of 0 and for a full heap; callers must then
// treat the pool as empty.
template <typename T>
T* AllocArray(ZSIAudioManager* m, std::uint32_t n) {
  if (n == 0) return nullptr;
  void* p = m->alloc(static_cast<std::uint32_t>(sizeof(T) * n));
  if (p == nullptr) {
    std::printf("ZSI: the audio heap has no room for %u records of %zu bytes\n", n, sizeof(T));
    return nullptr;
  }
  T* array = static_cast<T*>(p);
  for (std::uint32_t i = 0; i < n; ++i) ::new (&array[i]) T();
  return array;
}

// Used only to pick extra log lines; it does not change how a sound plays.
bool IsNpcVoice(std::uint32_t id) { return (id >= 0x8000 && id <= 0x80FF) || (id >= 0x8800 && id <= 0x89FF); }

}  // namespace

void setSoundEffectEventHook(void (*hook)(std::uint32_t)) { sEffectHook = hook; }

void ZSISeqSlot::resetValues() {
  mVolume = mPitch = mTempo = 1.0f;
  mFx = mSurround = 0.0f;
  mPan = 0.5f;
  // One start value per group, copied to all tracks of that group: group 1 starts at 64, groups 3
  // and 4 at 0.
  const float start[kSeqGroups] = {1.0f, 64.0f, 1.0f, 0.0f, 0.0f};
  for (std::uint32_t g = 0; g < kSeqGroups; ++g) {
    for (float& v : mTrackValues[g]) v = start[g];
  }
}

ZSIAudioManager::ZSIAudioManager() { sInstance = this; }

ZSIAudioManager::~ZSIAudioManager() {
  // Cleared only when this is still the current instance, because a manager constructed later has
  // already taken the pointer over.
  if (sInstance == this) sInstance = nullptr;
}

ZSIAudioManager* ZSIAudioManager::instance() { return sInstance; }

void* ZSIAudioManager::alloc(std::uint32_t size) {
  // From the moment the sub-heap exists, these requests go to it alone; when it is full there is
  // no second try in the audio heap.
  if (mSubHeap != nullptr) {
    const int enabled = OSBlockInterrupts();
    void* p = mSubHeap->alloc(size, 32);
    OSSetInterruptState(enabled);
    return p;
  }
  return audioAlloc(size);
}

void ZSIAudioManager::setFlag(std::uint32_t bit, bool on) {
  // `bit` is a position, not a mask: bit 2 is the flag tested elsewhere as 0x4. The flags are
  // eight bits wide, so positions above 7 have no effect.
  mFlags = static_cast<std::uint8_t>(on ? mFlags | 1u << bit : mFlags & ~(1u << bit));
}

void ZSIAudioManager::setInitData(std::uint8_t* data, std::uint32_t size) {
  mInitData = data;
  mInitDataSize = size;
  // Mode 4 means the caller owns the block: loadInitData parses it but neither reads a file nor
  // frees it. It has to be set before setup to be used.
  mInitMode = 4;
}

// ---- virtual operations with a base behaviour here ----

ZSISoundHandle* ZSIAudioManager::createHandles(std::uint32_t n) {
  ZSISoundHandle* handles = AllocArray<ZSISoundHandle>(this, n);
  if (handles == nullptr) return nullptr;
  const std::uint32_t floats = kListenerFloats * (mListenerCount != 0 ? mListenerCount : zsiParams().listenerCount);
  for (std::uint32_t i = 0; i < n; ++i) {
    handles[i].mListenerData = static_cast<float*>(alloc(static_cast<std::uint32_t>(sizeof(float)) * floats));
    // A handle whose listener block could not be allocated stays in the pool with a null pointer;
    // updateListenerData checks for that.
    if (handles[i].mListenerData != nullptr) std::memset(handles[i].mListenerData, 0, sizeof(float) * floats);
  }
  return handles;
}

// The base answers of these three depend only on whether there is a source id: 0 without one, 1
// for each other id.
std::uint16_t ZSIAudioManager::sourcePortValue(std::uint32_t sourceId) { return sourceId != 0 ? 1 : 0; }
std::uint32_t ZSIAudioManager::sourceIndexOffset(std::uint32_t sourceId) { return sourceId != 0 ? 1 : 0; }
float ZSIAudioManager::sourceFxSend(std::uint32_t sourceId) { return sourceId != 0 ? 1.0f : 0.0f; }

void ZSIAudioManager::installSequenceCallback() { setSequenceCallback(SequenceCallback); }

void ZSIAudioManager::loadWaveSystem(std::uint32_t system, std::uint32_t group) {
  if (system >= kWaveSystems || mWaveLoadState == nullptr) return;
  loadWaveGroup(system, group);
  mLastWaveLoad = 0xFFFFFFFFu;
  // Set before the marker is requested, because the marker's callback writes 2; in the other order
  // a finished load could be put back to 1.
  mWaveLoadState[system] = 1;
  requestMarker(system << 16 | (group & 0xFFFF), nullptr, WaveLoadDone);
  mWaveGroup[system] = static_cast<std::int32_t>(group);
}

void ZSIAudioManager::applySoundInfo(ZSISoundHandle* h) {
  const ZSIInfoRecord* info = h->mInfo;
  if (info == nullptr) return;
  // The flags come from the sound's table and say which record fields count. A clear flag leaves
  // the handle's own value alone.
  const std::uint8_t flags = kindFlags(viewOf(h->mId), h->mId);
  // Record bytes are scaled so that 127 is full: 127 gives 1.0 and 64 about 0.5.
  if ((flags & 0x4) != 0) h->setVolume(static_cast<float>(info->mVolume) / 127.0f, 0, 1);
  if ((flags & 0x8) != 0) h->setFxMix(static_cast<float>(info->mFx) / 127.0f, 0, 1);
  if ((flags & 0x2) != 0) h->setPitch(info->mPitch, 0, 1);
}

// ---- start-up ----

void ZSIAudioManager::startKernel(ZCOHeap* heap, std::uint32_t audioMemoryEnd, std::uint32_t threads) {
  const ZSIAudioParams& a = zsiParams();
  setAudioThreadPriorities(a.audioThreadPriority, a.discThreadPriority);
  // The disc thread is always started; bit 0 of `threads` adds the audio thread.
  startAudioThreads(heap, audioMemoryEnd, (threads & 1) != 0 ? kStartDiscThread | kStartAudioThread : kStartDiscThread);
  initWaveArea();
  if (trackPoolCreate(a.trackPoolSize, a.playerCount)) trackPoolReset();
  port::audio::set_reapply_sound_mode(reapplySoundMode);
}

void ZSIAudioManager::initialize(std::uint8_t value) {
  mInitValue = value;
  setup();
}

// Gives back the argument itself when there is no root or no room, otherwise a new string in the
// audio heap. Callers cannot tell the two apart, so the result must not be freed.
const char* ZSIAudioManager::prefixRoot(const char* path) {
  const char* root = zsiParams().rootPath;
  if (root == nullptr || path == nullptr) return path;
  const std::size_t n = std::strlen(root) + std::strlen(path) + 2;
  auto* s = static_cast<char*>(audioAlloc(static_cast<std::uint32_t>(n)));
  if (s == nullptr) return path;
  std::snprintf(s, n, "%s%s", root, path);
  return s;
}

// The order of the steps matters: the sub-heap comes before the first pool allocation, the bank
// path before the banks are registered, the init data before allocateTables, which takes sizes
// from it, and the archive and info tables before the effect sequence is started.
void ZSIAudioManager::setup() {
  ZSIAudioParams& a = zsiParams();
  mListenerCount = a.listenerCount != 0 ? a.listenerCount : 1;
  // 1. The state record (cleared: no info tables, one shared table).
  mState = static_cast<ZSIManagerState*>(audioAlloc(sizeof(ZSIManagerState)));
  if (mState == nullptr) {
    std::printf("ZSI: the audio heap has no room for the manager's state\n");
    return;
  }
  ::new (mState) ZSIManagerState();
  installSequenceCallback();
  dspSetLevels(a.channelMasterVolume, a.dspScale);
  if (a.subHeapSize != 0) mSubHeap = ZCOSolidHeap::create(a.subHeapSize, audioHeap(), false);
  mBankPath = prefixRoot(a.bankPath);
  mStreamPath = prefixRoot(a.streamPath);
  mWaveGroup = AllocArray<std::int32_t>(this, kWaveSystems);
  mWaveLoadState = AllocArray<std::int32_t>(this, kWaveSystems);
  if (mWaveGroup != nullptr) {
    // -1 means no group; 0 is a valid group number and could not stand for that.
    for (std::uint32_t i = 0; i < kWaveSystems; ++i) mWaveGroup[i] = -1;
  }
  loadInitData();
  if ((mFlags & 0x4) == 0 && mTables.mWaves != nullptr) {
    for (std::uint32_t i = 0; i < mTables.mWaveCount; ++i) {
      // A wave system's mThird says when its group 0 loads: 0 here at setup, 1 when the effect
      // sequence reaches state 3 in update, 2 only on request through switchWaveGroup. Flag 0x4
      // turns this automatic round off.
      if (mTables.mWaves[i].mThird == 0) loadWaveSystem(i, 0);
    }
    mFlags |= 0x1;
  }
  allocateTables();
  MTXMakeViewMatrix(mDefaultMatrix, &mDefaultPosition, &mDefaultUp, &mDefaultTarget);
  for (std::uint32_t l = 0; l < mListenerCount && mListeners != nullptr; ++l) {
    // The entries hold pointers into the manager itself, so listener data can be worked out before
    // the first setListener call.
    mListeners[l] = {&mDefaultPosition, &mDefaultSecond, mDefaultMatrix};
  }
  allocateSequenceBuffers();
  if ((mFlags & 0x20) == 0) initStreamBuffers((mFlags & 0x40) != 0);
  // The sequence archive.
  static char archivePath[128];
  std::snprintf(archivePath, sizeof archivePath, "%s%s%s", a.rootPath != nullptr ? a.rootPath : "", a.sequencePath,
                a.archiveHeaderName);
  // A header from the init data is passed with its size and taken as converted; otherwise
  // registerArchive reads and converts the file.
  if (mTables.mArchiveHeader.mData != nullptr) {
    registerArchive(archivePath, mTables.mArchiveHeader.mData, mTables.mArchiveHeader.mSize);
  } else {
    registerArchive(archivePath, nullptr);
  }
  registrationClear();
  // Has the form index << 16, so the first archive gives 0; a name that is not found gives
  // 0xFFFFFFFF.
  mArchiveBase = static_cast<std::uint32_t>(findArchive(a.archiveHeaderName));
  // The SE sequence.
  if (const ZSIInfoRecord* info = infoOf(kSeSequenceId)) {
    // mSeSequence is still null here, so the test in startSoundWithInfo that refuses this
    // sequence's index lets this one start through. Passing its address makes the manager the
    // owner of the handle.
    startSoundWithInfo(kSeSequenceId, &mSeSequence, nullptr, 1, kAllListeners, info);
  }
  if ((mFlags & 0x4) == 0) loadSequenceData();
}

namespace {

// The init data is the one block taken from the top of the audio heap; a solid heap (the game's)
// gives such blocks back only all together.
void FreeInitData(void* data) {
  ZCOHeap* heap = audioHeap();
  if (heap != nullptr && heap->heapTag() == ZCOHeap::kTagSolid) {
    heap->freeTail();
  } else {
    ZCOHeap::free(data, heap);
  }
}

}  // namespace

// The mode picks the source: 1 reads the build file only, 2 the init data file, 3 the build file
// and, if that fails, the init data file, 4 the block given through setInitData.
void ZSIAudioManager::loadInitData() {
  const std::uint8_t mode = mInitMode;
  bool asData = mode == 2;
  if (mode == 1 || mode == 3) {
    if (readBuildFile() == 0 && mode == 3) asData = true;
  }
  if (asData) {
    mInitData = nullptr;
    mInitDataSize = 0;
    const std::uint32_t size = discFileSize(zsiParams().initDataPath);
    if (size != 0) {
      // The negative alignment takes the block from the top end, so the lasting allocations made
      // while parsing do not end up behind it and it can be released without leaving a hole among
      // them.
      auto* data = new (audioHeap(), -32) std::uint8_t[size];
      if (data == nullptr) {
        std::printf("ZSI: no room at the top of the audio heap for the init data (%u bytes)\n", size);
      } else if (loadFileSync(zsiParams().initDataPath, data) != size) {
        std::printf("ZSI: the init data %s could not be read\n", zsiParams().initDataPath);
        FreeInitData(data);
      } else {
        mInitData = data;
        mInitDataSize = size;
      }
    }
  }
  if ((asData || mode == 4) && mInitData != nullptr) parseInitData();
  // Must run before the block is released below, because the bank and wave entries still point
  // into it.
  registerBanksAndWaves();
  if (mode != 4 && mInitData != nullptr) {
    // The bank and wave-system tables pointed into the block; only the copied tables stay.
    for (std::uint32_t i = 0; i < mTables.mBankCount; ++i) mTables.mBanks[i].mData = nullptr;
    for (std::uint32_t i = 0; i < mTables.mWaveCount; ++i) mTables.mWaves[i].mData = nullptr;
    FreeInitData(mInitData);
    mInitData = nullptr;
    mInitDataSize = 0;
  }
}

int ZSIAudioManager::readBuildFile() {
  const std::uint32_t size = discFileSize(kBuildFileName);
  if (size == 0) return 0;
  auto* data = static_cast<std::uint8_t*>(audioAlloc(size + 1));
  if (data == nullptr || loadFileSync(kBuildFileName, data) != size) return 0;
  // The extra byte allocated above ends the text with a zero.
  data[size] = 0;
  ZSIBuildFile build;
  if (!parseBuildFile(data, size, &build)) return 0;
  mBuild = build;
  mBuildData = data;
  mHasBuild = true;
  ZSIAudioParams& a = zsiParams();
  a.archiveHeaderName = build.mArchiveHeaderName;
  a.seInfoPath = build.mSeInfoName;
  // The archive and effect names are always taken from the build file; these two replace the
  // defaults only when the file names them.
  if (build.mSeqInfoName != nullptr) a.seqInfoPath = build.mSeqInfoName;
  if (build.mStreamInfoName != nullptr) a.streamInfoPath = build.mStreamInfoName;
  return 1;
}

void ZSIAudioManager::parseInitData() {
  ::parseInitData(mInitData, mInitDataSize, &mTables, AllocForTables);
  // Only init data that carries info tables decides this here; otherwise allocateTables settles it
  // from the build file.
  if (mTables.mHasInfo) mState->mThreeTables = mTables.mThreeTables;
}

// Runs in a fixed order: the wave system table is created before systems are entered, and the bank
// tables before banks are loaded and tied to their wave systems.
void ZSIAudioManager::registerBanksAndWaves() {
  setBanksFolder(mBankPath != nullptr ? mBankPath : zsiParams().bankPath);
  initWaveSystemTable(kWaveSystems);
  for (std::uint32_t i = 0; i < mTables.mWaveCount; ++i) {
    // The global function takes the system's data block; the member of the same name loads one of
    // its groups and tracks the state.
    if (mTables.mWaves[i].mData != nullptr) ::loadWaveSystem(i, mTables.mWaves[i].mData, mTables.mWaves[i].mSize);
    if (i < kWaveSystems && mWaveGroup != nullptr) {
      mWaveGroup[i] = -1;
      mWaveLoadState[i] = 0;
    }
  }
  auto readListed = [this](const char* name, std::uint32_t* size) -> std::uint8_t* {
    char path[kWavePathMax + 1];
    std::snprintf(path, sizeof path, "%s%s", mBankPath != nullptr ? mBankPath : "", name);
    *size = discFileSize(path);
    if (*size == 0) return nullptr;
    auto* data = static_cast<std::uint8_t*>(alloc(*size));
    if (data == nullptr || loadFileSync(path, data) != *size) return nullptr;
    return data;
  };
  if (mHasBuild) {
    for (std::uint32_t a = 0; a < mBuild.mWaveCount; ++a) {
      std::uint32_t size = 0;
      // An entry's position in the build list is its system number. An entry that cannot be read
      // is skipped and the later ones keep their numbers.
      if (std::uint8_t* data = readListed(buildListEntry(mBuild.mWaveList, a), &size)) ::loadWaveSystem(a, data, size);
    }
  }
  initBankTables(256);
  for (std::uint32_t i = 0; i < mTables.mBankCount; ++i) {
    if (mTables.mBanks[i].mData != nullptr) loadBank(i, mTables.mBanks[i].mData, mTables.mBanks[i].mSize);
  }
  // For a bank, mThird is the number of the wave system it plays from.
  for (std::uint32_t j = 0; j < mTables.mBankCount; ++j) setBankWaveSystem(j, mTables.mBanks[j].mThird);
  if (mHasBuild) {
    for (std::uint32_t a = 0; a < mBuild.mBankCount; ++a) {
      std::uint32_t size = 0;
      if (std::uint8_t* data = readListed(buildListEntry(mBuild.mBankList, a), &size)) {
        loadBank(a, data, size);
        // Banks from the build file use the wave system with their own number, and its group 0 is
        // requested straight away.
        loadWaveSystem(a, 0);
      }
    }
  }
}

void ZSIAudioManager::loadInfoTable(const ZSITable& given, const char* path, ZSIInfoView* view) {
  if (given.mData != nullptr) {
    // Data handed over by the init data is used without conversion; only a table read from its own
    // file is swapped below.
    buildInfoView(view, given.mData, given.mSize);
    return;
  }
  *view = {};
  const std::uint32_t size = path != nullptr ? discFileSize(path) : 0;
  if (size == 0) return;
  auto* data = static_cast<std::uint8_t*>(alloc(size));
  if (data == nullptr || loadFileSync(path, data) != size) return;
  convertInfoTable(data, size);
  buildInfoView(view, data, size);
}

// Creates all pools in a fixed sequence and writes two sizes back into the shared parameters, the
// track count and the row count, before the pools that depend on them are made.
void ZSIAudioManager::allocateTables() {
  ZSIAudioParams& a = zsiParams();
  ZSIManagerState& s = *mState;
  // 1. Info tables.
  const bool three = mTables.mHasInfo ? mTables.mThreeTables : mHasBuild && mBuild.mSeqInfoName != nullptr;
  s.mThreeTables = three;
  loadInfoTable(mTables.mInfo[0], a.seInfoPath, &s.mSeView);
  if (three) {
    loadInfoTable(mTables.mInfo[1], a.seqInfoPath, &s.mSeqView);
    loadInfoTable(mTables.mInfo[2], a.streamInfoPath, &s.mStreamView);
  }
  // 2. The tracks the channel-allocation table needs.
  if (mTables.mAllocation.mData != nullptr) {
    std::uint32_t most = 0;
    for (std::uint32_t r = 0; r < mTables.mRowCount; ++r) {
      std::uint32_t sum = 0;
      // Only the first byte of each pair is summed. With rows needing 64 and 48 tracks the larger,
      // 64, is kept, so whichever row is in use has enough.
      for (std::uint32_t c = 0; c < kEffectCategories; ++c) sum += mTables.mRows[r * kAllocationRowSize + 2 * c];
      if (sum > most) most = sum;
    }
    a.maxEffectTracks = most;
    a.allocationRowCount = mTables.mRowCount;
  }
  // 3. Per category: handles and channel entries.
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    ZSISoundHandle* handles = createHandles(a.handlesPerCategory);
    // A failed allocation is linked with a count of 0, giving an empty pool instead of one over
    // missing records. The other pools do the same.
    s.mCategoryHandles[c].link(handles, handles != nullptr ? a.handlesPerCategory : 0);
    s.mChannels[c] = AllocArray<ZSISoundHandle*>(this, a.handlesPerCategory);
  }
  // 4.-5. Track cache, handles and blocks.
  s.mTrackParams = AllocArray<ZSIManagerState::TrackParams>(this, a.maxEffectTracks);
  ZSISoundHandle* seqHandles = createHandles(a.sequenceHandles);
  s.mSeqHandles.link(seqHandles, seqHandles != nullptr ? a.sequenceHandles : 0);
  ZSISoundHandle* streamHandles = createHandles(a.streamHandles);
  s.mStreamHandles.link(streamHandles, streamHandles != nullptr ? a.streamHandles : 0);
  auto* seqBlocks = AllocArray<ZSISeqParams>(this, a.sequenceHandles);
  s.mSeqBlocks.link(seqBlocks, seqBlocks != nullptr ? a.sequenceHandles : 0);
  const std::uint32_t seCount = a.handlesPerCategory * kEffectCategories;
  auto* seBlocks = AllocArray<ZSISeParams>(this, seCount);
  s.mSeBlocks.link(seBlocks, seBlocks != nullptr ? seCount : 0);
  for (std::uint32_t i = 0; seBlocks != nullptr && i < seCount; ++i) seBlocks[i].reset();
  auto* streamBlocks = AllocArray<ZSIStreamParams>(this, a.streamBlocks);
  s.mStreamBlocks.link(streamBlocks, streamBlocks != nullptr ? a.streamBlocks : 0);
  // 6.-8. Data buffers, resident pieces, slots and the stream record.
  s.mBuffers = AllocArray<ZSIDataBuffer>(this, a.dataBuffers);
  s.mPieces = AllocArray<ZSIResidentPiece>(this, a.residentPieces);
  s.mSlotOwners = AllocArray<ZSISoundHandle*>(this, a.sequenceSlots);
  s.mSeqSlots = AllocArray<ZSISeqSlot>(this, a.sequenceSlots);
  for (std::uint32_t i = 0; s.mSeqSlots != nullptr && i < a.sequenceSlots; ++i) {
    ZSISeqSlot& slot = s.mSeqSlots[i];
    slot.resetValues();
    // Each queue item keeps the address of its own link data, so the slot array must stay where it
    // is from here on.
    for (ZSITrackLink& link : slot.mLinks) queueItemInit(&link.mItem, applyTrackLink, &link.mData);
  }
  s.mStream = {};
  // 9. Allocation rows.
  const std::uint32_t rows = a.allocationRowCount;
  auto* pointers = AllocArray<const std::uint8_t*>(this, rows);
  for (std::uint32_t r = 0; pointers != nullptr && r < rows; ++r) {
    // Rows past the end of the supplied table use the built-in one, so when the pointer array
    // exists each entry in it is valid.
    pointers[r] = mTables.mRows != nullptr && r < mTables.mRowCount ? mTables.mRows + r * kAllocationRowSize : kBuiltInRow;
  }
  s.mAllocationRows = pointers;
  // 10. Effect presets and the echo buses.
  const ZSITable& presets = mTables.mPresets;
  // The block starts with a 4-byte count and four 4-byte bus sizes, 20 bytes in all, followed by
  // one 4-byte offset per preset.
  if (presets.mData != nullptr && presets.mSize >= 20) {
    std::uint32_t count = 0;
    std::memcpy(&count, presets.mData, 4);
    s.mPresetCount = static_cast<std::uint8_t>(count);
    std::memcpy(s.mBusSizes, presets.mData + 4, 16);
    // The offsets read are limited to those the block holds: 60 bytes have room for (60 - 20) / 4
    // = 10. A count above 256 is not believed and gives none.
    const std::uint32_t usable = count <= 256 ? std::min(count, (presets.mSize - 20) / 4) : 0;
    s.mPresets = AllocArray<const std::uint8_t*>(this, usable);
    for (std::uint32_t p = 0; s.mPresets != nullptr && p < usable; ++p) {
      std::uint32_t offset = 0;
      std::memcpy(&offset, presets.mData + 20 + 4 * p, 4);
      // A preset is 128 bytes, 32 for each of the four buses. Comparing the offset first keeps the
      // subtraction from wrapping; one that does not fit becomes null and keeps its number.
      s.mPresets[p] = offset <= presets.mSize && presets.mSize - offset >= 128 ? presets.mData + offset : nullptr;
    }
    for (std::uint32_t b = 0; b < 4; ++b) {
      const std::uint32_t blocks = s.mBusSizes[b];
      if (blocks == 0) continue;
      // The limit is 6553 blocks, or 1,048,480 bytes, which also keeps the multiplication below
      // within 32 bits.
      if (blocks > 0x100000u / 160u) {
        std::printf("ZSI effect presets: bus %u asks for %u blocks of 160 bytes; at most %u\n", b, blocks, 0x100000u / 160u);
        continue;
      }
      s.mBusBuffers[b] = static_cast<std::int16_t*>(alloc(blocks * 160));
      // Without a readable preset 0 the bus keeps its buffer but is not configured.
      if (s.mBusBuffers[b] == nullptr || s.mPresets == nullptr || usable == 0 || s.mPresets[0] == nullptr) continue;
      DspFxParams params;
      // Preset 0 supplies the start settings; bus b's part begins at byte 32 * b. It is copied out
      // because its offset need not be aligned.
      std::memcpy(&params, s.mPresets[0] + 32 * b, sizeof params);
      // The mixer reads and writes the whole echo length in the ring every sub-frame.
      if (params.mBlocks > blocks) {
        std::printf("ZSI effect presets: bus %u's echo of %u blocks is longer than its buffer of %u blocks; "
                    "cut to %u\n", b, params.mBlocks, blocks, blocks);
        params.mBlocks = blocks;
      }
      dspConfigureFx(dspFxDescriptor(b), s.mBusBuffers[b], &params);
    }
  }
  mCategoryBlocked = AllocArray<std::uint8_t>(this, kEffectCategories);
  mCategoryVolume = AllocArray<float>(this, kEffectCategories);
  // The array starts at 0, which would silence the categories. The blocked flags above are right
  // as they are: 0 means not blocked.
  for (std::uint32_t c = 0; mCategoryVolume != nullptr && c < kEffectCategories; ++c) mCategoryVolume[c] = 1.0f;
  // Raw memory without constructors; setup fills the entries straight after the default view
  // matrix is made.
  mListeners = static_cast<ZSIListener*>(alloc(static_cast<std::uint32_t>(sizeof(ZSIListener) * mListenerCount)));
}

void ZSIAudioManager::allocateSequenceBuffers() {
  const ZSIAudioParams& a = zsiParams();
  for (std::uint32_t i = 0; mState->mBuffers != nullptr && i < a.dataBuffers; ++i) {
    mState->mBuffers[i].mAddress = static_cast<std::uint8_t*>(alloc(a.dataBufferSize));
    // Left without an address, the buffer is never chosen for a sequence.
    if (mState->mBuffers[i].mAddress == nullptr) {
      std::printf("ZSI: sequence data buffer %u of %u bytes could not be allocated; it is left out\n", i,
                  a.dataBufferSize);
    }
  }
  mState->mResidentBlock = static_cast<std::uint8_t*>(alloc(a.residentAreaSize));
  // The first piece begins at the start of the resident block; the other pieces get no address
  // here.
  if (mState->mPieces != nullptr && a.residentPieces != 0) mState->mPieces[0].mAddress = mState->mResidentBlock;
}

// ---- wave groups ----

void ZSIAudioManager::switchWaveGroup(std::uint32_t system, std::uint32_t group) {
  // Only systems marked 2 may change groups; for others the call is ignored, as is a request for
  // the group already recorded.
  if (system >= mTables.mWaveCount || mTables.mWaves[system].mThird != 2 || mWaveGroup == nullptr) return;
  if (mWaveGroup[system] == static_cast<std::int32_t>(group)) return;
  // The old group goes before the new one is requested; -1 means there is nothing to unload.
  if (mWaveGroup[system] >= 0) unloadWaveGroup(system, static_cast<std::uint32_t>(mWaveGroup[system]));
  loadWaveSystem(system, group);
}

bool ZSIAudioManager::isWaveGroupLoaded(std::uint32_t system, std::uint32_t group) const {
  // Both tests are needed: loadWaveSystem records the group number as soon as it has made the
  // request, while the state reaches 2 only when the marker's callback runs.
  return system < kWaveSystems && mWaveGroup != nullptr && mWaveGroup[system] == static_cast<std::int32_t>(group) &&
         mWaveLoadState[system] == 2;
}

// Does the same state bookkeeping as loadWaveSystem, but neither requests the load nor changes the
// recorded group, so both remain the caller's job.
void ZSIAudioManager::markWaveGroupLoading(std::uint32_t system, std::uint32_t group) {
  if (system >= kWaveSystems || mWaveLoadState == nullptr) return;
  mLastWaveLoad = 0xFFFFFFFFu;
  mWaveLoadState[system] = 1;
  requestMarker(system << 16 | (group & 0xFFFF), nullptr, WaveLoadDone);
}

std::int32_t ZSIAudioManager::getWaveGroup(std::uint32_t system) const {
  return system < kWaveSystems && mWaveGroup != nullptr ? mWaveGroup[system] : -1;
}
std::int32_t ZSIAudioManager::getWaveLoadState(std::uint32_t system) const {
  return system < kWaveSystems && mWaveLoadState != nullptr ? mWaveLoadState[system] : 0;
}

// ---- info records ----

const ZSIInfoRecord* ZSIAudioManager::findInfo(std::uint32_t id) {
  if (mState == nullptr) return nullptr;
  const ZSIManagerState& s = *mState;
  const std::uint32_t kind = soundKind(id);
  // The low ten bits number the sound within its group, so a group can address 1024 records.
  const std::uint32_t index = id & 0x3FF;
  if (kind == kKindEffect) {
    // A category outside the sixteen would name the sequence or stream groups.
    const std::uint32_t c = categoryOf(id);
    return c < kEffectCategories ? s.mSeView.record(c, index) : nullptr;
  }
  if (s.mThreeTables) {
    if (kind == kKindSequence) return s.mSeqView.record(kInfoSeqGroup, index);
    if (kind == kKindStream) return s.mStreamView.record(kInfoStreamGroup, index);
    return nullptr;
  }
  // With a single table, sequences and streams are groups of the same view as the effects, and
  // whatever is not a stream is looked up as a sequence.
  return s.mSeView.record(kind == kKindStream ? kInfoStreamGroup : kInfoSeqGroup, index);
}

const ZSIInfoRecord* ZSIAudioManager::infoOf(std::uint32_t id) {
  // The result is remembered even when it is null.
  sLastInfo = findInfo(id);
  return sLastInfo;
}

std::uint8_t ZSIAudioManager::kindFlags(const ZSIInfoView* view, std::uint32_t id) const {
  const std::uint32_t kind = soundKind(id);
  if (view == nullptr || kind == kKindNone) return 0;
  // Each view keeps flags per kind: 0 for effects, 1 for sequences, 2 for streams.
  return view->kindFlags(kind == kKindEffect ? 0 : kind == kKindSequence ? 1 : 2);
}

const ZSIInfoView* ZSIAudioManager::viewOf(std::uint32_t id) {
  if (mState == nullptr) return nullptr;
  ZSIManagerState& s = *mState;
  if (!s.mThreeTables) return &s.mSeView;
  switch (soundKind(id)) {
    case kKindEffect: s.mLastView = &s.mSeView; break;
    case kKindSequence: s.mLastView = &s.mSeqView; break;
    case kKindStream: s.mLastView = &s.mStreamView; break;
    default: break;
  }
  // An id of no known kind gets the view chosen by the previous call, not null.
  return s.mLastView;
}

// ---- starts and stops ----

void ZSIAudioManager::startSound(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter,
                                 std::uint32_t fadeIn, std::uint8_t listener) {
  const ZSIInfoRecord* info = infoOf(id);
  // An unknown id leaves *out as it was.
  if (info == nullptr) return;
  // Flag 0x1 lets a record stand in for another sound: id 0x1005 with mAltIndex 0x23 starts as
  // 0x1023. The record passed on is still that of the requested id, so its settings apply to the
  // sound that plays.
  if ((kindFlags(viewOf(id), id) & 0x1) != 0) id = (id & ~0x3FFu) | (info->mAltIndex & 0x3FFu);
  startSoundWithInfo(id, out, emitter, fadeIn, listener, info);
}

// Starts exactly the given id; the record's mAltIndex is not looked at.
void ZSIAudioManager::startSoundDirect(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter,
                                       std::uint32_t fadeIn, std::uint8_t listener) {
  const ZSIInfoRecord* info = infoOf(id);
  if (info != nullptr) startSoundWithInfo(id, out, emitter, fadeIn, listener, info);
}

ZSISoundHandle* ZSIAudioManager::startSoundDetached(std::uint32_t id, const ZSIEmitter* emitter, std::uint32_t fadeIn,
                                                    std::uint8_t listener) {
  ZSISoundHandle* h = nullptr;
  startSound(id, &h, emitter, fadeIn, listener);
  // The handle holds the address of the local `h`. It must let go of it before this returns, or a
  // later release would write into a dead stack frame.
  if (h != nullptr) h->detachOwner();
  return h;
}

void ZSIAudioManager::logStart(std::uint32_t id) {
  if (IsNpcVoice(id)) {
    std::fprintf(stderr, "[port] ZSI npc %04x at wav %.2f s\n", id, port::audio::capture_seconds());
  }
  if (mStartLog == nullptr) mStartLog = AllocArray<std::uint32_t>(this, kStartLogLimit);
  if (mStartLog == nullptr) return;
  // Each id is logged once, found by a linear search; when the table is full, new ids go unlogged.
  // The voice line above is printed on each start.
  for (std::uint32_t i = 0; i < mStartLogged; ++i) {
    if (mStartLog[i] == id) return;
  }
  if (mStartLogged >= kStartLogLimit) return;
  mStartLog[mStartLogged++] = id;
  const int seState = mSeSequence != nullptr ? mSeSequence->mState : -1;
  const std::uint32_t blockedIndex = (id >> 12) & 0x3FFFF;
  // -1 means that no blocked flag applies to the id; otherwise the category's flag is shown.
  const int cancel = id > 0x3FFFFFFFu || blockedIndex >= kEffectCategories || mCategoryBlocked == nullptr
                         ? -1
                         : mCategoryBlocked[blockedIndex];
  std::fprintf(stderr, "[port] ZSI start %08x (new id #%d) seseq state %d cancel %d\n", id,
               static_cast<int>(mStartLogged), seState, cancel);
}

void ZSIAudioManager::startSoundWithInfo(std::uint32_t id, ZSISoundHandle** out, const ZSIEmitter* emitter,
                                         std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info) {
  if (mState == nullptr) return;
  if (AudioLog()) logStart(id);
  // Ids with the two top bits clear are effects. The hook runs before the category is checked, so
  // it also sees effects that are then refused.
  if (id <= 0x3FFFFFFFu && sEffectHook != nullptr) sEffectHook(id);
  switch (soundKind(id)) {
    case kKindNone: return;
    case kKindSequence: {
      // Flag 0x8 refuses new sequences; those already running are not touched here.
      if ((mFlags & 0x8) != 0) return;
      // Once the effect sequence is running, no sequence with the same index may start, since
      // starting it again would disturb the sequence the effects rely on.
      if (mSeSequence != nullptr && (id & 0x3FF) == (mSeSequence->mId & 0x3FF)) return;
      if (out == nullptr) {
        // Without a pointer from the caller, the handle is owned by the manager's own entry for
        // the slot named in the record; a slot out of range means no start.
        const std::uint32_t slot = info->mSlot;
        if (slot >= zsiParams().sequenceSlots || mState->mSlotOwners == nullptr) return;
        out = &mState->mSlotOwners[slot];
      }
      beginSequence(out, emitter, id, fadeIn, listener, info);
      return;
    }
    case kKindStream:
      // Either of 0x10 and 0x20 refuses streams. With 0x20 the stream buffers are not set up and
      // updateStreams is not called.
      if ((mFlags & 0x30) != 0) return;
      beginStream(out, emitter, id, fadeIn, listener, info);
      return;
    default: {
      // The blocked flags are indexed by bits 12-29: only the sixteen categories have one.
      const std::uint32_t index = (id >> 12) & 0x3FFFF;
      if (index >= kEffectCategories || mCategoryBlocked == nullptr || mCategoryBlocked[index] != 0) {
        if (index >= kEffectCategories) {
          std::printf("ZSI: sound effect %08x names category %u; there are %u\n", id, index, kEffectCategories);
        }
        // Cleared so the caller is not left with the handle of an earlier sound. The early returns
        // of the other kinds leave *out alone.
        if (out != nullptr) *out = nullptr;
        return;
      }
      beginSoundEffect(out, emitter, id, fadeIn, listener, info);
      return;
    }
  }
}

// Fills in what all three kinds share and links handle and owner both ways: the handle keeps the
// address of the caller's pointer, and that pointer receives the handle.
void ZSIAudioManager::beginHandle(ZSISoundHandle* h, ZSISoundHandle** out, const ZSIEmitter* emitter, std::uint32_t id,
                                  std::uint32_t fadeIn, std::uint8_t listener, const ZSIInfoRecord* info) {
  h->mId = id;
  const ZSIEmitter none{};
  const ZSIEmitter& e = emitter != nullptr ? *emitter : none;
  h->mSourceKey = e.mIdentity;
  // Only the pointer is kept and updateListenerData reads through it later, so the coordinates
  // must stay valid while the sound plays. Without an emitter it is null.
  h->mPosition = e.mPosition;
  h->mExtra = e.mExtra;
  h->mSourceId = e.mSourceId;
  h->mOwnerRef = out;
  h->mFadeFrames = fadeIn;
  h->mListener = listener;
  h->mInfo = info;
  h->mUpdateTimer = 10;
  h->mPositionFade = zsiParams().positionFade;
  h->mPriorityBoost = 0;
  h->mAge = 0;
  if (out != nullptr) *out = h;
}

// A fade of 0 releases the sound at once, after which the handle must not be used; otherwise the
// stop is noted and carried out over the following frames. What counts as already playing differs
// by kind.
void ZSIAudioManager::stopSound(ZSISoundHandle* h, std::uint32_t fade) {
  if (h == nullptr) return;
  switch (soundKind(h->mId)) {
    case kKindEffect:
      if (h->mState == 0) return;
      // An effect still in state 1 is released directly, even when a fade was asked for.
      if (fade == 0 || h->mState == 1) {
        releaseEffect(h);
        return;
      }
      h->mFadeFrames = fade;
      // Group 6 of the volume values heads for 0 over `fade` frames while the handle stays in use.
      if (ZSISeParams* p = h->se()) p->mGroups[kSeVolume][6].setSe(0.0f, fade);
      return;
    case kKindSequence: {
      ZSISeqParams* p = h->seq();
      // Only a sequence beyond state 3 can fade. Here the slot is merely flagged; an earlier state
      // falls through to the immediate stop.
      if (fade != 0 && h->mState > 3) {
        if (p != nullptr && p->mSlot != nullptr) p->mSlot->mFlags |= kChangeStop;
        h->mFadeFrames = fade;
        return;
      }
      if (h->mState > 2 && p != nullptr) stopSequence(p->mPlayer);
      if ((h->mState == 1 || h->mState == 2) && p != nullptr && p->mDataBuffer < zsiParams().dataBuffers &&
          mState->mBuffers != nullptr) {
        // In states 1 and 2 the sequence still holds a data buffer; -1 gives it back, or no other
        // sequence could use it.
        mState->mBuffers[p->mDataBuffer].mInUse = -1;
      }
      // The owner's pointer is dropped before the handle returns to the pool, where it may be
      // given to another sound.
      h->clearOwnerRef();
      releaseSequence(h);
      return;
    }
    case kKindStream:
      if (fade == 0) {
        releaseStream(h);
        return;
      }
      // A stream that has no control record yet ignores a stop with a fade.
      if (ZSIStreamParams* p = h->stream(); p != nullptr && p->mControl != nullptr) {
        p->mControl->mFlags |= kChangeStop;
        h->mFadeFrames = fade;
      }
      return;
    default: return;
  }
}

void ZSIAudioManager::stopCategory(std::uint32_t category) {
  if (mState == nullptr || category >= kEffectCategories) return;
  for (ZSISoundHandle* h = mState->mCategoryHandles[category].mUsed; h != nullptr;) {
    // Read before the stop, because releasing the handle takes it out of this list.
    ZSISoundHandle* next = h->mNext;
    stopSound(h, 0);
    h = next;
  }
}

void ZSIAudioManager::setCategoryVolume(std::uint32_t category, std::uint32_t volume) {
  if (mCategoryVolume == nullptr || category >= kEffectCategories) return;
  // 127 is full volume. Only the low byte counts and it is not limited to 127, so 254 doubles the
  // volume.
  mCategoryVolume[category] = static_cast<float>(volume & 0xFF) / 127.0f;
}

float ZSIAudioManager::categoryVolume(std::uint32_t category) const {
  return mCategoryVolume != nullptr && category < kEffectCategories ? mCategoryVolume[category] : 1.0f;
}

void ZSIAudioManager::setListener(const Vec* position, const Vec* second, const Mtx matrix, std::uint32_t index) {
  if (index >= mListenerCount || mListeners == nullptr) return;
  // The three pointers are stored as given; the caller must keep the data alive and can move the
  // listener by changing it in place.
  mListeners[index] = {position, second, matrix};
}

float ZSIAudioManager::updateListenerData(ZSISoundHandle* h) {
  // Also the answer when no listener can be measured, so the sound then counts as very far away.
  float nearest = 3.4e38f;
  if (mListeners == nullptr || h->mListenerData == nullptr) return nearest;
  // A handle tied to listener 1 covers the range 1 to 2, thus one pass; kAllListeners covers them
  // all.
  const std::uint32_t first = h->mListener == kAllListeners ? 0 : h->mListener;
  const std::uint32_t last = h->mListener == kAllListeners ? mListenerCount : h->mListener + 1u;
  for (std::uint32_t l = first; l < last && l < mListenerCount; ++l) {
    float* d = h->listenerData(l);
    // Last frame's position moves to 3-5 before the new one is written to 0-2, so both are at hand
    // for working out movement.
    d[3] = d[0];
    d[4] = d[1];
    d[5] = d[2];
    // A sound without a position is measured as if it stood at the world origin.
    const Vec point = h->mPosition != nullptr ? Vec{h->mPosition[0], h->mPosition[1], h->mPosition[2]} : Vec{0, 0, 0};
    Vec view;
    MTXTransformPoint(mListeners[l].mMatrix, &point, &view);
    d[0] = view.x;
    d[1] = view.y;
    d[2] = view.z;
    // The squared distance; a view position of (3, 4, 0) gives 25. The returned minimum is squared
    // as well.
    d[6] = view.x * view.x + view.y * view.y + view.z * view.z;
    if (d[6] < nearest) nearest = d[6];
  }
  return nearest;
}

// ---- the frame ----

void ZSIAudioManager::update() {
  if (mState == nullptr) return;
  if (mSeSequence != nullptr) {
    // Flag 0x2 makes this a one-time step: the wave systems marked 1 are requested when the effect
    // sequence first reaches state 3.
    if (mSeSequence->mState == 3 && (mFlags & 0x2) == 0) {
      for (std::uint32_t i = 0; i < mTables.mWaveCount; ++i) {
        if (mTables.mWaves[i].mThird == 1) loadWaveSystem(i, 0);
      }
      mFlags |= 0x2;
    } else if (mSeSequence->mState == 4 || mSeSequence->mState == 5) {
      // Channels are assigned before playEffects, so effects in this frame see the current
      // assignment.
      assignEffectChannels();
    }
  }
  playEffects();
  // With logging on, one line for each occupied slot every 120 frames, beginning with frame 0.
  if (AudioLog() && mFrameCount % 120 == 0 && mState->mSeqSlots != nullptr) {
    for (std::uint32_t i = 0; i < zsiParams().sequenceSlots; ++i) {
      const ZSISeqSlot& slot = mState->mSeqSlots[i];
      const ZSISoundHandle* h = slot.mHandle;
      if (h == nullptr) continue;
      const ZSISeqParams* p = h->seq();
      std::fprintf(stderr,
                   "[port] ZSI seq slot %d: id %08x state %d waitScene %08x (finished %08x) prepare %d loading %d "
                   "flags %x\n",
                   static_cast<int>(i), h->mId, h->mState, p != nullptr ? static_cast<unsigned>(p->mWaitScene) : 0u,
                   mLastWaveLoad, slot.mPrepareHold, slot.mLoading, slot.mFlags);
    }
  }
  loadSequenceData();
  reapFadedSequences();
  reapFinishedSequences();
  stepEffectFades();
  updateSequences();
  markSoundingSequences();
  startPreparedSequences();
  clearSceneWaits();
  // Matches setup: with flag 0x20 the stream buffers were not initialised, so there is nothing to
  // update.
  if ((mFlags & 0x20) == 0) updateStreams();
  ++mFrameCount;
}
