// The game's sound object: construction, the gate, the frame, the sequence callback, stage flow,
// category volumes, listener and sources, scene waves and the sound test.
#include "Sound/RSound.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sound/Bgm.h"
#include "Sound/PositionalHandle.h"
#include "Sound/RepeatSound.h"
#include "Sound/SoundCurve.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIDiscLoader.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSISpeakerLink.h"
#include "Zsound/ZSIWaveSystem.h"
#include "port/audio/audio.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/sound_test_list.h"

// Runs the game's sound as one object on top of the audio interface: it starts the audio system,
// decides which sounds may start, and steers category volumes, music volume, listener and wave
// data. The game calls update each frame, while the audio thread enters through sequenceCallback,
// and the two meet in a few shared values such as mMusicRequest, mTimerTick and sUnderwaterLevel.
// The bits in mSoundFlags gate new sounds, and the stage flow methods set and clear them. Category
// volumes return to the values in this table after a mute.
const RSCategoryEntry kCategoryTable[18] = {
    {2, 8000.0f, 0.76f, 150.0f},  {2, 8000.0f, 1.0f, 150.0f},  {2, 6000.0f, 1.0f, 500.0f},
    {3, 6000.0f, 0.81f, 500.0f},  {2, 12000.0f, 0.84f, 500.0f}, {4, 12000.0f, 0.59f, 500.0f},
    {2, 7000.0f, 0.9f, 500.0f},   {2, 8000.0f, 1.0f, 500.0f},  {2, 6000.0f, 0.76f, 500.0f},
    {2, 8000.0f, 1.0f, 500.0f},   {2, 8000.0f, 1.0f, 500.0f},  {2, 8000.0f, 1.0f, 500.0f},
    {2, 8000.0f, 1.0f, 500.0f},   {2, 8000.0f, 1.0f, 500.0f},  {2, 8000.0f, 1.0f, 500.0f},
    {2, 8000.0f, 1.0f, 500.0f},
    kCategoryMusicEntry,
    kCategoryStreamEntry,
};

std::atomic<RSound*> RSound::sInstance{nullptr};
// Written by the constructor and setUnderwater and read by the audio thread in answerSequence,
// hence atomic.
std::atomic<std::uint16_t> RSound::sUnderwaterLevel{0};
std::uint8_t RSound::sSequenceToggle = 0;

namespace {

constexpr std::uint32_t kAudioHeapSize = 0x200000;
// answerSequence subtracts the level from 127, so a sequence under water is answered 7.
constexpr std::uint8_t kUnderwaterLevel = 120;
constexpr std::uint32_t kGateLogLimit = 100;
constexpr std::uint32_t kJapaneseMusic = 0x8001002D;

// The variable only has to exist; its value is not looked at.
bool ForceUnderwater() { return std::getenv("KVR_PORT_FORCE_UNDERWATER") != nullptr; }

// Where the default listener data stands when the interface could not make its listener table.
const Vec kNoListenerPoint{0.0f, 0.0f, -50.0f};
// The translation of 50 along z moves kNoListenerPoint to the origin, so the pair describes one
// consistent listener.
const Mtx kNoListenerMatrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 50}};

// The movie player's audio, added to every DAC buffer. The DAC mixer's source is installed once,
// before the audio thread starts; the player only mixes interleaved pairs (mode 3). The samples are
// copied out of the player's buffer inside the slot, so the player may free it once it removed its
// callback.
constexpr std::uint32_t kMovieMixMode = 3;
constinit port::audio::MovieMixSlot gMovieMix;
std::int16_t gMovieSamples[2 * kDacFrames];  // audio thread

const std::int16_t* MovieMix(std::uint32_t frames, const char*, std::uint32_t*) {
  // gMovieSamples holds two samples for each of kDacFrames frames, so a larger request cannot be
  // served.
  if (frames > kDacFrames) return nullptr;
  return gMovieMix.pull(frames, gMovieSamples) ? gMovieSamples : nullptr;
}

void ConnectMovieMix(port::thp::MixCallback callback, std::int32_t mode) {
  if (callback != nullptr && mode != static_cast<std::int32_t>(kMovieMixMode)) {
    OSPrintReport("[port] RSound: movie audio mix mode %d is not supported; the movie plays silently\n", mode);
    // The null callback is still passed on to the slot below, so an unsupported movie also
    // displaces the callback that was connected before.
    callback = nullptr;
  }
  gMovieMix.set(callback);
}

// The sound test's list (KVR_PORT_SE_TEST), read once; its points live as long as their sounds.
struct SoundTest {
  bool on = false;
  std::uint32_t calls = 0;
  std::vector<port::sound::SoundTestEntry> entries;
  std::vector<Vec> points;
};

SoundTest& TheSoundTest() {
  static SoundTest* test = [] {
    ZCOMallocScope hostMemory;
    auto* t = new SoundTest;
    if (const char* text = std::getenv("KVR_PORT_SE_TEST")) {
      t->on = true;
      t->entries = port::sound::parse_sound_test(text);
      // The points are sized once, together with the entries. runSoundTest hands out their
      // addresses, so the vector must not be resized while such a sound may play.
      t->points.resize(t->entries.size());
    }
    return t;
  }();
  return *test;
}

// The parent's child slot is compared with the track itself, so a track without a parent is never
// child 15.
bool TrackIsChild15(const SeqTrack* t) { return t->mParent != nullptr && t->mParent->mChildren[15] == t; }

// A null track reads as 0, which lets callers pass mParent without checking it.
std::uint16_t ReadPort(SeqTrack* t, std::uint32_t port) {
  std::uint16_t v = 0;
  if (t != nullptr) SeqTrack::readPort(t, port, &v);
  return v;
}

}  // namespace

// Order matters here: the heap, paths and pool sizes are given before startKernel, and the
// listener table is looked at only after initialize. The default listener must be filled before
// emptySource copies it into the player sources.
RSound::RSound(ZCOHeap* parent, void*, std::uint32_t aramAmount, void* initData, std::uint32_t initDataSize, void*,
               std::uint32_t threads) {
  // A heap made under the root becomes the current (and system) heap while the root is current: the
  // audio heap must not, or the game's next plain allocations land in it and can never be freed.
  // The audio thread starts below and may run a sequence (the effects' own) before the object is
  // complete: its calls into the game must already find the object (the fields they read have
  // their start values).
  sInstance.store(this, std::memory_order_release);
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOHeap* const system = ZCOHeap::systemHeap();
  ZCOHeap* heap = ZCOSolidHeap::create(kAudioHeapSize, parent, false);
  ZCOHeap::makeCurrentHeap(current);
  ZCOHeap::makeSystemHeap(system);
  if (heap == nullptr) OSPrintReport("[port] RSound: no room for the audio heap of %u bytes\n", kAudioHeapSize);
  setInitDataPath("/AudioRes/rSound.aaf");
  setSoundNamePath("/AudioRes/rSound.asn");
  setBankPath("/AudioRes/Banks/");
  setSequencePath("/AudioRes/Seqs/");
  setStreamPath("/AudioRes/Streams/");
  setTrackPoolSize(185);
  setSequenceSlots(4);
  setSequenceHandles(8);
  setPlayerCount(8);
  setResidentAreaSize(61440);
  setDataBuffers(3);
  setDataBufferSize(41727);
  setResidentPieces(1);
  setFlag(6, true);  // no stream buffers: the game plays no streams
  setChannelMasterVolume(0.802f);
  setDspScale(5.0f);
  setInitMode(2);
  if (initData != nullptr && initDataSize != 0) setInitData(static_cast<std::uint8_t*>(initData), initDataSize);
  dacSetExternalSource(&MovieMix, kMovieMixMode);
  startKernel(heap, aramAmount, threads);
  port::audio::set_external_mix_sink(&ConnectMovieMix);
  zsiInstallSpeakerLink();
  initialize(1);
  if (mListeners != nullptr) {
    mDefaultListener = {mListeners[0].mPosition, mListeners[0].mSecond, mListeners[0].mMatrix};
  } else {
    mDefaultListener = {&kNoListenerPoint, &kNoListenerPoint, kNoListenerMatrix};
  }

  // Only categories that have sounds count towards the maximum distance, so an unused category
  // with a long range does not stretch it.
  float farthest = 0.0f;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    if (!categoryHasSounds(c)) continue;
    // Table volumes become whole steps of 127, rounded down: 0.76 gives 96 and 1.0 gives 127.
    // setCategoryVolumes repeats this formula, so a restore returns to exactly these values.
    setCategoryVolume(c, std::min<std::uint32_t>(127, static_cast<std::uint32_t>(kCategoryTable[c].mVolume * 127.0f)));
    farthest = std::max(farthest, kCategoryTable[c].mMaxDistance);
  }
  setMaxDistance(farthest);
  setDistanceFloor(0.0f);
  setGameDistance(1200.0f);

  mSoundFlags = kSystemSoundsAllowed | kGameSoundsAllowed;
  buildCurveFlagTable();
  buildEffectTable();
  RSBgm::buildKnownList();

  mBossFade = new RSBossBgmFade;
  mAreaBlend = new float(0.0f);
  // This matches no voice id, so the first voice is not treated as following 30852 in
  // startPlayerVoice.
  mLastVoiceId = 0xFFFFFFFFu;
  mUnderwaterStage = 0;
  if (!japaneseBehaviour()) sUnderwaterLevel = ForceUnderwater() ? kUnderwaterLevel : 0;
  mStageSoundReady = mIntroMusic = mShineDemo = 0;
  mTimerTick = 0;
  mVoiceHandles[0] = mVoiceHandles[1] = nullptr;
  emptySource(mPlayerSources[0]);
  emptySource(mPlayerSources[1]);
  mStage = mScenario = 255;
  mAudioRunning = 1;
}

bool japaneseBehaviour() { return port::game_behaviour() == port::kBehaviourJapan; }

// Beyond the count itself, this guards the loops that go on to use mState: a missing state or an
// index out of range simply reads as a category without sounds.
bool RSound::categoryHasSounds(std::uint32_t c) const {
  return mState != nullptr && c < kEffectCategories && mState->mSeView.mCounts[c] != 0;
}

void RSound::emptySource(Source& source) const {
  source = {mDefaultListener.mPosition, mDefaultListener.mSecond, mDefaultListener.mMatrix};
}

// ---- the interface's operations ----

ZSISoundHandle* RSound::createHandles(std::uint32_t n) {
  if (n == 0) return nullptr;
  // alloc returns raw memory, so each handle is constructed in place below.
  auto* handles = static_cast<RSPositionalHandle*>(alloc(static_cast<std::uint32_t>(sizeof(RSPositionalHandle) * n)));
  if (handles == nullptr) {
    OSPrintReport("[port] RSound: the audio heap has no room for %u sound handles\n", n);
    return nullptr;
  }
  // While the listener count is still 0, the configured count decides how much listener data each
  // handle receives.
  const std::uint32_t floats = kListenerFloats * (mListenerCount != 0 ? mListenerCount : zsiParams().listenerCount);
  for (std::uint32_t i = 0; i < n; ++i) {
    ::new (&handles[i]) RSPositionalHandle();
    handles[i].mListenerData = static_cast<float*>(alloc(static_cast<std::uint32_t>(sizeof(float)) * floats));
    // Zeroed data puts the sound at distance 0 from the listener until real values are written,
    // which panFromViewPosition answers with the centre.
    if (handles[i].mListenerData != nullptr) std::fill_n(handles[i].mListenerData, floats, 0.0f);
  }
  return handles;
}

void RSound::applySoundInfo(ZSISoundHandle* h) {
  const ZSIInfoRecord* info = h->mInfo;
  if (info == nullptr) return;
  float r = 1.0f;
  // The random factor applies only to sounds with one of these two flag bits. The product is
  // capped at 1: volume 100 with a factor of 0.9 gives about 0.71.
  if ((info->mFlags & 0xC00000) != 0) {
    if (const RandomVolumeTable* table = firstRandomVolumeTable()) r = table->factor(info->mFlags);
  }
  h->setVolume(std::min(1.0f, static_cast<float>(info->mVolume) / 127.0f * r), 0, 1);
  h->setPitch(info->mPitch, 0, 1);
}

void RSound::installSequenceCallback() { setSequenceCallback(&RSound::sequenceCallback); }

void RSound::loadWaveSystem(std::uint32_t system, std::uint32_t group) {
  // Group 16 of system 2 is loaded beside the scene's group: it is neither marked as loading nor
  // recorded in mWaveGroup, so the recorded scene group stays current. The other groups of system
  // 2 go to the top of audio memory.
  if (system == 2 && group == 16) {
    loadWaveGroup(system, group);
    return;
  }
  if (system == 2) loadWaveGroupAtTop(system, group);
  else loadWaveGroup(system, group);
  markWaveGroupLoading(system, group);
  if (mWaveGroup != nullptr && system < kWaveSystems) mWaveGroup[system] = static_cast<std::int32_t>(group);
}

// ---- the gate ----

bool RSound::passesGate(std::uint32_t id) {
  // k is 0 or 1 only when the two top bits of the id are clear; bit 11 then separates system
  // sounds from game sounds. 16442 (0x403A) gives 0 and needs the system flag, 18436 (0x4804)
  // gives 1 and needs the game flag. Music ids such as 0x8001002D give at least 128 and always
  // pass.
  const std::uint32_t k = (id >> 30) * 64 + ((id >> 11) & 1);
  if (((mSoundFlags & kSystemSoundsAllowed) != 0 || k != 0) && ((mSoundFlags & kGameSoundsAllowed) != 0 || k != 1)) {
    return true;
  }
  static const bool log = std::getenv("KVR_PORT_AUDIO_LOG") != nullptr;
  static std::uint32_t logged = 0;
  if (log && logged < kGateLogLimit) {
    ++logged;
    OSPrintReport("[port] RSound gate drops %08x (mask %02x)\n", id, mSoundFlags);
  }
  return false;
}

void RSound::startSoundGated(std::uint32_t id, const Vec* position, std::int32_t ignored, float x,
                             std::uint32_t value, std::uint32_t a, std::uint8_t b) {
  if (passesGate(id)) startRepeatSoundById(id, position, ignored, x, value, a, b);
}

void RSound::startSharedSoundGated(std::uint32_t id, const Vec* position, std::int32_t ignored, float x,
                                   std::uint32_t value, std::uint32_t a, std::uint8_t b) {
  if (passesGate(id)) startRepeatSoundShared(id, position, ignored, x, value, a, b);
}

// ---- the frame ----

void RSound::update() {
  runSoundTest();
  // The audio thread only raises mMusicRequest, in answer to code 40; the music itself is started
  // here, on the game's side.
  if (japaneseBehaviour() && mMusicRequest != 0) {
    RSBgm::startBGM(kJapaneseMusic);
    mMusicRequest = 0;
  }
  endRepeatSoundFrame();
  ZSIAudioManager::update();
  if (mBossFade != nullptr) mBossFade->step();
}

void RSound::runSoundTest() {
  SoundTest& test = TheSoundTest();
  if (!test.on) return;
  // The count is raised before the comparison, so the first update is call 1.
  ++test.calls;
  for (std::size_t i = 0; i < test.entries.size(); ++i) {
    const port::sound::SoundTestEntry& e = test.entries[i];
    if (e.call != test.calls) continue;
    // Without a camera listener a positioned entry falls through and is started without a
    // position.
    if (e.positioned && hasCameraListener()) {
      const Vec& camera = *mListeners[0].mPosition;
      const float (*m)[4] = mListeners[0].mMatrix;
      const float a = e.degrees * 3.14159265f / 180.0f;
      const float s = std::sin(a), c = std::cos(a);
      Vec& p = test.points[i];
      // Rows 0 and 2 of the view matrix are the camera's right and backward axes in world space.
      // At 0 degrees the point lies straight ahead, at 90 degrees to the right, at the entry's
      // distance.
      p = {camera.x + e.distance * (s * m[0][0] - c * m[2][0]), camera.y + e.distance * (s * m[0][1] - c * m[2][1]),
           camera.z + e.distance * (s * m[0][2] - c * m[2][2])};
      OSPrintReport("[port] SE test: call %u, sound %08lx at %.0f %.0f %.0f (%.0f units, %.0f deg from the camera at "
                    "%.0f %.0f %.0f) wav %.3f s\n",
                    test.calls, static_cast<unsigned long>(e.id), p.x, p.y, p.z, e.distance, e.degrees, camera.x,
                    camera.y, camera.z, port::audio::capture_seconds());
      if (passesGate(e.id)) startSoundAtPos(e.id, &p, 0, nullptr, 0, kAllListeners);
      continue;
    }
    OSPrintReport("[port] SE test: call %u, sound %08lx\n", test.calls, static_cast<unsigned long>(e.id));
    // Music ids go to the music player and are not put through the gate.
    if ((e.id >> 16) == 0x8001) {
      RSBgm::startBGM(e.id);
    } else if (passesGate(e.id)) {
      startSoundNoPos(e.id, 0, nullptr, 0);
    }
  }
}

// ---- the sequence callback (audio thread) ----

std::uint16_t RSound::sequenceCallback(SeqTrack* track, std::uint16_t code) {
  RSound* sound = instance();
  // The audio thread can call in before the object exists, or with no track; both are answered
  // with 0.
  if (sound == nullptr || track == nullptr) return 0;
  return sound->answerSequence(track, code);
}

std::uint16_t RSound::answerSequence(SeqTrack* track, std::uint16_t code) {
  const bool japanese = japaneseBehaviour();
  switch (code) {
    case 0: {
      track->mPauseFlags = 0x4A;
      // The extra ride track of the music that has one starts muted.
      if (TrackIsChild15(track)) SeqTrack::setMute(track, 1);
      return ZSIAudioManager::sequenceCallback(track, 0);
    }
    // Glides towards the underwater level by 20 a call, with the state in the track's ports: 13
    // the signed step, 14 the current level, 15 the target. From 0 to 120 the answers are 107, 87,
    // 67, 47, 27 and 7. The next call overshoots, is cut back to 120 and clears the step, and
    // after that the answer is 255 until the target changes.
    case 12: {
      const std::uint16_t t = std::max<std::uint16_t>(sUnderwaterLevel.load(), ReadPort(track->mParent, 8));
      auto step = static_cast<std::int16_t>(ReadPort(track, 13));
      if (t == ReadPort(track, 15)) {
        if (step == 0) return 255;
      } else {
        // The level in port 14 and the step are signed values kept in unsigned ports: -20 is
        // stored as 65516, and the casts to int16_t bring the sign back.
        step = static_cast<std::int16_t>(static_cast<std::int16_t>(ReadPort(track, 14)) > static_cast<std::int16_t>(t) ? -20 : 20);
        SeqTrack::writePort(track, 13, static_cast<std::uint16_t>(step));
        SeqTrack::writePort(track, 15, t);
      }
      std::int32_t current = static_cast<std::int16_t>(ReadPort(track, 14)) + step;
      if (current <= 0) {
        current = 0;
        SeqTrack::writePort(track, 13, 0);
      } else if (t != 0 && current > t) {
        current = t;
        SeqTrack::writePort(track, 13, 0);
      }
      SeqTrack::writePort(track, 14, static_cast<std::uint16_t>(current));
      return static_cast<std::uint16_t>(127 - current);
    }
    // Sets the level without a glide. Current level and target are both written, so a following
    // code 12 finds the target already known.
    case 13: {
      const std::uint16_t t = std::max<std::uint16_t>(sUnderwaterLevel.load(), ReadPort(track->mParent, 8));
      SeqTrack::writePort(track, 14, t);
      SeqTrack::writePort(track, 15, t);
      return static_cast<std::uint16_t>(127 - t);
    }
    // startTimerAlarm sets this value from the time it is given.
    case 15: return mTimerTick;
    case 20: return 0;
    case 30: {
      for (std::uint32_t k = 0; k < 3; ++k) SeqTrack::setParentBlendMode(track, 1, k);
      SeqTrack::writeRegister(track, 8, 0);
      SeqTrack::writeRegister(track, 10, 0);
      SeqTrack::writeRegister(track, 11, 0);
      SeqTrack::writeRegister(track, 12, 0x7FFF);
      if (SeqTrack* parent = track->mParent) {
        for (std::uint32_t k = 0; k < 3; ++k) SeqTrack::setOuterBlendMode(parent, 1, k);
        SeqTrack::writeRegister(parent, 8, 0);
        SeqTrack::writeRegister(parent, 10, 0);
        SeqTrack::writeRegister(parent, 12, 0);
        SeqTrack::writeRegister(parent, 11, 0x7FFF);
        if (parent->mOuter != nullptr) {
          parent->mOuter->enable(0x8);
          parent->mOuter->enable(0x4);
          parent->mOuter->enable(0x10);
        }
      }
      track->mGroup.mOutputs[0] = {0xFF, 0xFF};
      // The base class is called with code 0, not 30, but this case neither sets mPauseFlags nor
      // mutes child 15 as case 0 does.
      return ZSIAudioManager::sequenceCallback(track, 0);
    }
    case 40:
      if (!japanese) break;
      // Only a request is left here; update starts the music on its next run.
      mMusicRequest = 1;
      return 0;
    case 110:
      // Other stages answer with their own number. Stage 8 with scenario 1 answers 8 under
      // Japanese behaviour and 0xFFFF elsewhere; scenario 6 answers 0xFFFF in both.
      if (mStage != 8) return mStage;
      if (mScenario == 6 || (!japanese && mScenario == 1)) return 0xFFFF;
      return 8;
    // Each call flips the value between 0 and 1 and returns the new one, while code 121 reads it
    // without a change. The toggle is static, so all tracks share it.
    case 120:
      sSequenceToggle ^= 1;
      return sSequenceToggle;
    case 121: return sSequenceToggle;
    case 123:
    case 124:
    case 125:
    case 126:
      if (japanese) return sSequenceToggle;
      break;
    default: break;
  }
  return ZSIAudioManager::sequenceCallback(track, code);
}

// ---- stage flow ----

void RSound::resumeGameSounds() {
  // Undoes the flag change of fadeOutAll and brings the muted categories back to their table
  // volumes. The loop variable is a reference, so the shared slots themselves are emptied.
  mSoundFlags |= kGameSoundsAllowed;
  setCategoryVolumes(0xFFFF, true);
  for (ZSISoundHandle*& h : mSharedHandles) {
    stopSoundHandle(h, 1);
    h = nullptr;
  }
}

void RSound::fadeOutAll(std::uint32_t frames) {
  // The flag is cleared first, so passesGate lets no new game sounds in during the fade; system
  // sounds may still start. resumeGameSounds sets it again.
  mSoundFlags &= static_cast<std::uint8_t>(~kGameSoundsAllowed);
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    // Category 4 is left out of the fade and keeps its volume.
    if (c == 4 || !categoryHasSounds(c)) continue;
    std::uint32_t n = 0;
    // At most 100 handles per category are faded, which also bounds the walk along the list.
    for (ZSISoundHandle* h = mState->mCategoryHandles[c].mUsed; h != nullptr && n < 100; h = h->mNext, ++n) {
      h->setVolume(0.0f, frames, 2);
    }
  }
  for (std::uint32_t s = 0; s < 3; ++s) RSBgm::setSlotVolume(s, 0.0f, frames, 3);
}

void RSound::stopAll() {
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    if (categoryHasSounds(c)) stopCategory(c);
  }
  // The mask 7 covers the same three music slots that setMusicVolume steps through.
  RSBgm::stopSlots(7, 0);
}

bool RSound::fadeOutAndStop(std::uint32_t frames) {
  if (mAudioRunning == 0) return true;
  float v = zsiParams().dspScale;
  // Zero frames skips the fade, which also avoids the division by zero in the exponent.
  if (v > 0.002f && frames != 0) {
    v *= std::pow(0.0002f, 1.0f / static_cast<float>(frames));
    dspSetLevels(0.802f, v);
    setDspScale(v);
    return false;
  }
  dspSetLevels(0.802f, 0.0f);
  stopAudioThread();
  mSoundFlags = 0;
  mAudioRunning = 0;
  return true;
}

void RSound::resetForStage() {
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    if (categoryHasSounds(c)) stopCategory(c);
  }
  RSBgm::stopSlots(7, 0);
  // The listener and player sources hold pointers into scene objects, so they return to the
  // default listener's data when the stage goes away.
  setCameraListener(nullptr, nullptr, nullptr, 0);
  emptySource(mPlayerSources[0]);
  emptySource(mPlayerSources[1]);
  mStage = mScenario = 255;
  mStageSoundReady = 0;
}

void RSound::setUnderwater(bool on) {
  sUnderwaterLevel = on || ForceUnderwater() ? kUnderwaterLevel : 0;
  // Outside Japanese behaviour an underwater stage keeps the level up even when the caller
  // switches it off.
  if (!japaneseBehaviour() && mUnderwaterStage == 1) sUnderwaterLevel = kUnderwaterLevel;
}

// ---- scene waves ----

void RSound::loadSceneWave(std::int32_t code) {
  if (code == -1) return;
  // 528 is 0x210, system 2 and group 16, the group that loadWaveSystem also treats apart. It is
  // loaded directly and does not replace the current scene group. Other codes split the same way:
  // the high part is the system, the low byte the group.
  if (code == 528) {
    loadWaveGroup(2, 16);
    return;
  }
  const auto c = static_cast<std::uint32_t>(code);
  switchWaveGroup(c >> 8, c & 0xFF);
}

void RSound::loadStageWave(std::int32_t code, std::uint8_t stage, std::uint8_t scenario) {
  // These are stored for code 110 of the sequence callback, and before loading, so the answer
  // already fits the new stage.
  mStage = stage;
  mScenario = scenario;
  loadSceneWave(code);
}

bool RSound::isSceneWaveLoaded(std::int32_t code) {
  const auto c = static_cast<std::uint32_t>(code);
  const std::uint32_t system = code == 528 ? 2 : c >> 8;
  const std::uint32_t group = code == 528 ? 16 : c & 0xFF;
  // A scene wave the sound data does not have, or whose file could not be queued, will never load:
  // waiting for it would hold the game's loading for ever.
  ZSIWaveGroup* g = waveGroup(system, group);
  if (code == -1 || g == nullptr) return true;
  // Group 16 is asked through its own archive. One with no place in audio memory counts as
  // finished, because no load is pending for it.
  if (code == 528) return *g->loadedFlag() != 0 || !g->aramBlock()->isPlaced();
  return isWaveGroupLoaded(system, group);
}

// ---- category volumes ----

void RSound::setCategoryVolumes(std::uint32_t mask, bool restore) {
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    if ((mask & (1u << c)) == 0 || !categoryHasSounds(c)) continue;
    // A restore returns to the table volume, not to the volume the category had before the mute;
    // anything set through setChannelVolumes is lost.
    const std::uint32_t v = restore ? std::min<std::uint32_t>(127, static_cast<std::uint32_t>(kCategoryTable[c].mVolume * 127.0f)) : 0;
    setCategoryVolume(c, v);
  }
}

void RSound::setMusicVolume(float volume, std::uint32_t frames) {
  // fadeOutAll writes the same volume slot 3, so a later call here with 1.0 also lifts its music
  // fade.
  for (std::uint32_t s = 0; s < 3; ++s) RSBgm::setSlotVolume(s, volume, frames, 3);
}

void RSound::startTalkDucking(bool withSound) {
  if (withSound && (mSoundFlags & kGameSoundsAllowed) != 0) startSoundNoPos(18436, 0, nullptr, 0);
  // Only categories 2 and 6 are muted during talk, while endTalkDucking restores categories 0 to
  // 8.
  setCategoryVolumes(1u << 2 | 1u << 6, false);
  setMusicVolume(japaneseBehaviour() ? 0.6f : 0.48f, 30);
}

void RSound::endTalkDucking() {
  if ((mSoundFlags & kGameSoundsAllowed) != 0) startSoundNoPos(18437, 0, nullptr, 0);
  setCategoryVolumes(0x1FF, true);
  setMusicVolume(1.0f, 15);
}

// Type 1 mutes effects and music. Type 0 plays its sound and then shares the restore with type 2,
// which is silent; other types change nothing.
void RSound::pauseMenuSound(std::int32_t type) {
  if (type == 1) {
    if ((mSoundFlags & kGameSoundsAllowed) != 0) startSoundNoPos(18459, 0, nullptr, 0);
    setCategoryVolumes(0xFFFF, false);
    setMusicVolume(0.0f, 15);
    return;
  }
  if (type == 0) {
    if ((mSoundFlags & kGameSoundsAllowed) != 0) startSoundNoPos(18435, 0, nullptr, 0);
  } else if (type != 2) {
    return;
  }
  setCategoryVolumes(0xFFFF & ~(1u << 4), true);
  setMusicVolume(1.0f, 10);
}

void RSound::resetPauseMenuSound(bool withSound) {
  if (withSound && (mSoundFlags & kGameSoundsAllowed) != 0) startSoundNoPos(18434, 0, nullptr, 0);
  // Category 4 is spared because sound 18434 belongs to it (18434 is 0x4802) and would otherwise
  // be muted as it starts.
  setCategoryVolumes(0xFFFF & ~(1u << 4), false);
  setMusicVolume(0.0f, withSound ? 60 : 0);
}

void RSound::muteChannels(std::uint32_t mask, bool fadeMusic) {
  setCategoryVolumes(mask & 0xFFFF, false);
  if (fadeMusic) setMusicVolume(0.0f, 15);
}

void RSound::restoreChannels(bool raiseMusic) {
  setCategoryVolumes(0xFFFF, true);
  if (raiseMusic) setMusicVolume(1.0f, 15);
}

void RSound::restoreChannelsMasked(std::uint32_t mask) { setCategoryVolumes(mask & 0xFFFF, true); }

void RSound::setChannelVolumes(std::uint32_t mask, float volume) {
  const float scaled = volume * 127.0f;
  // The value is limited before the conversion, since a float too large for the integer type has
  // no defined result. Negative input and no-number both give 0; 0.5 gives 63. The table volume
  // plays no part here.
  const std::uint32_t v = scaled > 0.0f ? std::min<std::uint32_t>(127, static_cast<std::uint32_t>(std::min(scaled, 127.0f))) : 0;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) {
    if ((mask & (1u << c)) != 0 && categoryHasSounds(c)) setCategoryVolume(c, v);
  }
}

void RSound::setCategoryHandlesVolume(std::uint32_t category, float volume, std::uint32_t frames, std::uint8_t slot) {
  if (mState == nullptr || category >= kEffectCategories) return;
  // Only sounds already playing are changed; one that starts later in the category is not
  // affected.
  for (ZSISoundHandle* h = mState->mCategoryHandles[category].mUsed; h != nullptr; h = h->mNext) {
    h->setVolume(volume, frames, slot);
  }
}

// ---- listener and sources ----

void RSound::setCameraListener(const Vec* position, const Vec* second, const Mtx matrix, std::uint32_t index) {
  if (position != nullptr) {
    // An index beyond the configured listeners is ignored. A null position is the way back to the
    // default listener.
    if (index < zsiParams().listenerCount) setListener(position, second, matrix, index);
    return;
  }
  setListener(mDefaultListener.mPosition, mDefaultListener.mSecond, mDefaultListener.mMatrix, index);
}

bool RSound::hasCameraListener() const {
  // The pointers are compared, not the coordinates: a camera that happens to stand at the default
  // point still counts as a camera.
  return mListeners != nullptr && mListenerCount != 0 && mListeners[0].mPosition != mDefaultListener.mPosition &&
         mListeners[0].mMatrix != nullptr;
}

void RSound::bindPlayerSoundSource(const Vec* position, const Vec* second, const Mtx matrix, bool isMainPlayer) {
  // The slot order matches startPlayerVoice, where bit 1 of k chooses between 0 and 1. The
  // pointers are kept, so the position must outlive the binding; a null position ends it.
  Source& slot = mPlayerSources[isMainPlayer ? 0 : 1];
  if (position == nullptr) {
    emptySource(slot);
    return;
  }
  slot = {position, second, matrix};
  // 30821 is the group that startPlayerVoice notifies instead of playing a voice.
  for (std::uint32_t id : {30821u, 28820u, 6480u}) {
    reserveSoundSources(id, 1);
    addSoundSource(id, position);
  }
}

float RSound::distanceToListenerSq(const Vec* point) const {
  const Vec* listener = mListeners != nullptr ? mListeners[0].mPosition : mDefaultListener.mPosition;
  return distanceBetweenSq(point, listener);
}

float RSound::distanceToListener(const Vec* point) const { return std::sqrt(distanceToListenerSq(point)); }

// ---- other ----

void RSound::startTimerAlarm(std::int32_t t) {
  // With system sounds off, mTimerTick also keeps its old value. Otherwise it falls with t: 30001
  // gives 110, 5000 gives 10, and 1000 or less gives 0, which code 15 passes to the sequence.
  if ((mSoundFlags & kSystemSoundsAllowed) == 0) return;
  startSoundNoPos(16442, 0, nullptr, 0);
  if (t >= 30001) mTimerTick = 110;
  else if (t >= 15001) mTimerTick = 50;
  else if (t >= 10001) mTimerTick = 35;
  else if (t >= 5001) mTimerTick = 25;
  else if (t > 2000) mTimerTick = 10;
  else if (t > 1000) mTimerTick = 3;
  else mTimerTick = 0;
}

bool RSound::actorSoundsAllowed() const { return mStageSoundReady == 1 && mIntroMusic != 1 && mShineDemo != 1; }

std::uint32_t RSound::getSoundInfo(std::uint32_t id) {
  const ZSIInfoRecord* info = infoOf(id);
  // An unknown id reads as all bits set, so getSoundInfoBits returns the full field for it: mask
  // 0x70000 with shift 16 gives 7.
  return info != nullptr ? info->mFlags : 0xFFFFFFFFu;
}

std::uint32_t RSound::getSoundInfoBits(std::uint32_t id, std::uint32_t mask, std::uint32_t shift) {
  // A shift of 32 or more is undefined for a 32-bit value, so it is answered with 0.
  return shift < 32 ? (getSoundInfo(id) & mask) >> shift : 0;
}

void startSoundIfParamsPass(std::uint32_t id, const Vec* p, float x, float y, std::uint32_t value,
                            ZSISoundHandle** slot, std::uint32_t a, std::uint8_t b) {
  RSound* sound = RSound::instance();
  // The gate and the curve checks for both parameters come before the start, so a refused sound
  // leaves the caller's slot untouched.
  if (sound == nullptr || !sound->passesGate(id) || curveRefuses(id, x) || curveRefuses(id, y)) return;
  ZSISoundHandle* h = startSoundAtPos(id, p, value, slot, a, b);
  // Only 8495 has its volume set from x and its pitch from y here; other ids use the two values
  // just for the check above.
  if (id != 8495 || h == nullptr) return;
  if (const SoundCurve* c = findSoundCurve(kCurveVolume, 8495)) h->setVolume(c->evaluate(x), 0, 0);
  if (const SoundCurve* c = findSoundCurve(kCurveSharedPitch, 8495)) h->setPitch(c->evaluate(y), 0, 0);
}

// ---- scene-wave groups at the top of audio memory ----

bool loadWaveFileAtTop(ZSIWaveGroup* archive) {
  // An archive that already has a place is refused, so it is never placed or requested twice.
  if (archive == nullptr || archive->aramBlock()->isPlaced()) return false;
  char path[kWavePathMax + 1];
  char full[64];
  const int n = std::snprintf(path, sizeof path, "%s%s", getBanksFolder(), archive->archiveName());
  audioRootPath(full, path);
  if (n < 0 || static_cast<std::uint32_t>(n) > kWavePathMax || std::strlen(full) > kWavePathMax) {
    OSPrintReport("[port] RSound: the wave archive path %s%s is longer than %u characters; it is not loaded\n",
                  getBanksFolder(), archive->archiveName(), kWavePathMax);
    return false;
  }
  const std::uint32_t size = discFileSize(path);
  AramBlock* area = getWaveArea();
  if (size == 0 || size > area->mSize) return false;
  // The file is placed flush with the end of the wave area: a file of 0x300 bytes in an area of
  // 0x1000 bytes at 0x8000 goes to 0x8D00.
  if (AramBlock::place(archive->aramBlock(), area, size, area->mAddress + area->mSize - size) == 0) return false;
  *archive->loadedFlag() = 0;
  if (!requestLoadToAram(0, path, archive->aramBlock()->mAddress, 0, 0, archive->loadedFlag(), nullptr)) {
    // A request that could not be queued gives its memory back, so the archive does not stay
    // placed with no load on the way and isSceneWaveLoaded does not wait for it.
    AramBlock::free(archive->aramBlock());
    archive->aramBlock()->mAddress = 0;
    return false;
  }
  return true;
}

bool loadWaveGroupAtTop(std::uint32_t system, std::uint32_t group) {
  ZSIWaveSystemBase* base = getWaveSystem(system);
  if (base == nullptr) return false;
  // A system of the single type needs no registration. For the others, the group index is checked
  // first and the group is registered only once its load has been queued.
  if (base->getType() == kWaveSystemTypeSingle) return loadWaveFileAtTop(waveGroup(system, group));
  auto* multi = static_cast<ZSIWaveSystem*>(base);
  if (group >= multi->mGroupCount || !loadWaveFileAtTop(multi->mGroups[group])) return false;
  registerWaveGroup(system, group);
  return true;
}
