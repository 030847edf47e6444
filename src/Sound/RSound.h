// The game's sound object: the audio interface's manager with the game's settings and overrides,
// the gate every sound id passes before it starts, the sound-effect category volumes of the talk
// window, the pause menu and fades, the camera listener and the players' sound sources, the scene
// wave data of each stage, the muffling of music under water, the game's answers to the calls that
// sequences make, the player voices and the PC layer's sound test. Game thread only, except
// `sequenceCallback` (audio thread), which reads the stage bytes and levels written here; those
// fields are atomic, without a lock.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "Sound/SoundEffect.h"
#include "Zsound/ZSIAudioManager.h"

class ZCOHeap;
class RSBossBgmFade;
class ZSIWaveGroup;
struct SeqTrack;

// The category table: entries 0-15 the sound-effect categories (id bits 12-15), 16 music, 17
// streams. The four values of entries 16 and 17 double as the constants of the positional pan and
// surround (RSPositionalHandle).
struct RSCategoryEntry {
  std::uint32_t mFadeFrames;
  float mMaxDistance;
  float mVolume;
  float mFourth;  // the range of distance mode 7
};
inline constexpr std::uint32_t kCategoryMusic = 16;
inline constexpr std::uint32_t kCategoryStream = 17;
// Entries 16 and 17, named for the positional handle that reads their values as constants.
inline constexpr RSCategoryEntry kCategoryMusicEntry = {std::bit_cast<std::uint32_t>(0.499f), 0.02f, 1.6394f, 12.0f};
inline constexpr RSCategoryEntry kCategoryStreamEntry = {std::bit_cast<std::uint32_t>(0.5f), 1.0316f, 1.5708f, 2.11f};
extern const RSCategoryEntry kCategoryTable[18];

// Bits of the sound object's flags byte.
enum : std::uint8_t { kSystemSoundsAllowed = 0x1, kGameSoundsAllowed = 0x2 };

class RSound : public ZSIAudioManager {
public:
  // The game's one sound object, created by the application with its system heap and the init
  // data read from the boot archive (kept for the process). `threads` is the interface's kernel
  // start: bit 0 starts the audio thread (the game's 1); tests that run the audio side by hand
  // pass 0.
  RSound(ZCOHeap* parent, void* keptA, std::uint32_t aramAmount, void* initData, std::uint32_t initDataSize,
         void* keptB, std::uint32_t threads = 1);
  static RSound* instance() { return sInstance.load(std::memory_order_acquire); }

  // The interface's operations the game replaces.
  ZSISoundHandle* createHandles(std::uint32_t n) override;
  std::uint32_t sourceIndexOffset(std::uint32_t) override { return 0; }
  void applySoundInfo(ZSISoundHandle* handle) override;
  void installSequenceCallback() override;
  void loadWaveSystem(std::uint32_t system, std::uint32_t group) override;
  static std::uint16_t sequenceCallback(SeqTrack* track, std::uint16_t code);

  // The gate: music and streams always pass; a sound effect with bit 11 clear needs system sounds
  // allowed, one with bit 11 set game sounds.
  bool passesGate(std::uint32_t id);
  // Through the gate to the sound objects by id; `value` becomes the emitter's source id.
  void startSoundGated(std::uint32_t id, const Vec* position, std::int32_t ignored, float x, std::uint32_t value,
                       std::uint32_t a, std::uint8_t b);
  void startSharedSoundGated(std::uint32_t id, const Vec* position, std::int32_t ignored, float x,
                             std::uint32_t value, std::uint32_t a, std::uint8_t b);

  // Once per game frame.
  void update();

  // Stage flow.
  void resumeGameSounds();
  void fadeOutAll(std::uint32_t frames);
  void stopAll();
  // One step of the master fade per call; true once the audio thread has ended.
  bool fadeOutAndStop(std::uint32_t frames);
  void resetForStage();
  // A scene wave code is wave system * 256 + group; -1 none; 528 group 16 of wave system 2.
  void loadSceneWave(std::int32_t code);
  void loadStageWave(std::int32_t code, std::uint8_t stage, std::uint8_t scenario);
  bool isSceneWaveLoaded(std::int32_t code);
  void setUnderwater(bool on);

  // Category volumes.
  void startTalkDucking(bool withSound);
  void endTalkDucking();
  void pauseMenuSound(std::int32_t type);
  void resetPauseMenuSound(bool withSound);
  void muteChannels(std::uint32_t mask, bool fadeMusic);
  void restoreChannels(bool raiseMusic);
  void restoreChannelsMasked(std::uint32_t mask);
  void setChannelVolumes(std::uint32_t mask, float volume);
  void setCategoryHandlesVolume(std::uint32_t category, float volume, std::uint32_t frames, std::uint8_t slot);

  // Listener and sources. A null position resets the entry or slot to the default listener data.
  void setCameraListener(const Vec* position, const Vec* second, const Mtx matrix, std::uint32_t index);
  void bindPlayerSoundSource(const Vec* position, const Vec* second, const Mtx matrix, bool isMainPlayer);
  float distanceToListener(const Vec* point) const;
  float distanceToListenerSq(const Vec* point) const;
  // Whether listener entry 0 is a camera's rather than the default data.
  bool hasCameraListener() const;

  void startTimerAlarm(std::int32_t timeLeft);
  bool actorSoundsAllowed() const;
  // The info record's flags word, 0xFFFFFFFF without a record.
  std::uint32_t getSoundInfo(std::uint32_t id);
  std::uint32_t getSoundInfoBits(std::uint32_t id, std::uint32_t mask, std::uint32_t shift);

  // Player voices and player sound helpers.
  std::int32_t startPlayerVoice(std::uint32_t id, std::int32_t health, std::uint8_t voiceKind);
  // Tests: sees every voice request (id and voice kind) before the voice rules pick what plays.
  static inline void (*sVoiceRequestHook)(std::uint32_t id, std::uint8_t voiceKind) = nullptr;
  std::int32_t getPlayerVoiceId(std::uint8_t voiceKind) const;
  void stopPlayerVoice(std::uint32_t id, std::uint8_t voiceKind);
  ZSISoundHandle* getPlayerVoiceHandle(std::uint8_t voiceKind) const;
  static std::uint32_t getSlideSoundId(std::int32_t surface, float speed);
  void startLevelSound(const Vec* point, std::int32_t level);

  // A player source slot: position, second vector and matrix (the default listener data when empty).
  struct Source {
    const Vec* mPosition;
    const Vec* mSecond;
    const float (*mMatrix)[4];
  };

  ZSISoundHandle* mSharedHandles[2] = {};
  ZSISoundHandle* mVoiceHandles[2] = {};
  std::uint32_t mLastVoiceId = 0xFFFFFFFFu;
  std::uint8_t mUnderwaterStage = 0;
  std::atomic<std::uint16_t> mTimerTick{0};  // read by the audio thread
  RSBossBgmFade* mBossFade = nullptr;
  float* mAreaBlend = nullptr;
  std::uint8_t mSoundFlags = 0;
  // Set to 1 when the ride creature is mounted or left; other actors choose their sounds by it.
  std::uint8_t mCreatureFlag = 0;
  Source mPlayerSources[2] = {};
  std::uint8_t mStageSoundReady = 0;
  std::uint8_t mIntroMusic = 0;
  std::uint8_t mShineDemo = 0;
  std::atomic<std::uint8_t> mStage{255};     // read by the audio thread
  std::atomic<std::uint8_t> mScenario{255};  // read by the audio thread
  std::uint8_t mAudioRunning = 0;
  std::atomic<std::uint8_t> mMusicRequest{0};  // set by the audio thread, taken by update

  // The underwater level (0 or 120) the sequences' muffling moves to; read by the audio thread.
  static std::atomic<std::uint16_t> sUnderwaterLevel;
  // Flipped and read only by the sequence callback.
  static std::uint8_t sSequenceToggle;

private:
  void runSoundTest();
  void setCategoryVolumes(std::uint32_t mask, bool restore);
  void setMusicVolume(float volume, std::uint32_t frames);
  bool categoryHasSounds(std::uint32_t category) const;
  void emptySource(Source& source) const;
  std::uint16_t answerSequence(SeqTrack* track, std::uint16_t code);

  Source mDefaultListener{};
  static std::atomic<RSound*> sInstance;
};

// Whether the game runs with the Japanese disc's behaviour.
bool japaneseBehaviour();

// Scene-wave groups of wave system 2 go to the top end of the wave area of audio memory, out of
// the way of the groups that come and go below them. True when the load is under way.
bool loadWaveGroupAtTop(std::uint32_t system, std::uint32_t group);
bool loadWaveFileAtTop(ZSIWaveGroup* archive);

// Through the gate and the id's curves (which must accept both x and y) to a start at p.
void startSoundIfParamsPass(std::uint32_t id, const Vec* position, float x, float y, std::uint32_t value,
                            ZSISoundHandle** slot, std::uint32_t fadeIn, std::uint8_t listener);
