// The game's sound object over a synthetic audio data set on an in-memory disc: the gate, the
// master fade, the sequences' calls into the game, the timer alarm, category volumes, music slots and
// the boss-defeat music. One sound object serves the program (the audio kernel starts once); every
// test puts back the state it reads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/Player/TestPlayer.h"
#include "Sound/Bgm.h"
#include "Sound/MusicArea.h"
#include "Sound/RSound.h"
#include "Sound/RepeatSound.h"
#include "Sound/SoundCurve.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandIns.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSISeqTrack.h"
#include "port/audio/audio.h"
#include "tests/src/Sound/scoped_cubes.h"
#include "tests/src/Sound/sound_env.h"

namespace {

RSound* gSound = nullptr;
std::string gStartLog;  // what the sound object's construction printed

class SoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    gSound = sound_test::StartSound();
    gStartLog = ::testing::internal::GetCapturedStdout();
    if (std::getenv("SOUND_TEST_LOG") != nullptr) std::fputs(gStartLog.c_str(), stderr);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

class SoundObject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gSound, nullptr);
    ASSERT_EQ(RSound::instance(), gSound);
    gSound->mSoundFlags = kSystemSoundsAllowed | kGameSoundsAllowed;
    gSound->mAudioRunning = 1;
    gSound->mStage = gSound->mScenario = 255;
    gSound->mTimerTick = 0;
    RSound::sUnderwaterLevel = 0;
    setDspScale(5.0f);
    gSound->restoreChannels(false);
    RSBgm::stopSlots(7, 0);
    Frames(2);
  }
  void TearDown() override {
    RSBgm::stopSlots(7, 0);
    Frames(2);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) sound_test::Frame(gSound);
  }
};

TEST_F(SoundObject, ConstructionLeavesTheGamesHeapsAloneAndGivesBackTheInitData) {
  // Made while the root heap is current, the audio heap must not become the heap that the game's
  // next plain allocations come from.
  EXPECT_EQ(ZCOHeap::currentHeap(), sound_test::gCurrentHeapBefore);
  EXPECT_EQ(ZCOHeap::systemHeap(), sound_test::gSystemHeapBefore);
  EXPECT_EQ(gStartLog.find("cannot free"), std::string::npos) << gStartLog;
  // The init data read from the disc is given back: the top of the audio heap is free again.
  ZCOHeap* audio = audioHeap();
  ASSERT_NE(audio, nullptr);
  void* top = ZCOHeap::alloc(32, -32, audio);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(static_cast<std::uint8_t*>(top) + 32, static_cast<std::uint8_t*>(audio->end()));
  audio->freeTail();
}

TEST_F(SoundObject, GateRefusesSoundEffectsByTheirBitElevenAndThePermissions) {
  struct Case {
    std::uint8_t flags;
    std::uint32_t id;
    bool passes;
  } cases[] = {
      {3, 0x0000, true},      {3, 0x0800, true},      {1, 0x0000, true},       {1, 0x0800, false},
      {2, 0x0000, false},     {2, 0x0800, true},      {0, 0x0000, false},      {0, 0x0800, false},
      {0, 0x80010001, true},  {0, 0xC0000000, true},  {0, 0x40000800, true},   {1, 0x7FFF0800, true},
  };
  for (const Case& c : cases) {
    gSound->mSoundFlags = c.flags;
    EXPECT_EQ(gSound->passesGate(c.id), c.passes) << "flags " << int{c.flags} << " id " << std::hex << c.id;
  }
}

TEST_F(SoundObject, GameSoundsAreRefusedFromTheFadeOutUntilPlayResumes) {
  gSound->fadeOutAll(10);
  EXPECT_FALSE(gSound->passesGate(0x0800));
  EXPECT_TRUE(gSound->passesGate(0x0000));
  gSound->resumeGameSounds();
  EXPECT_TRUE(gSound->passesGate(0x0800));
}

TEST_F(SoundObject, MasterFadeEndsAfterTheCallsItsLengthGives) {
  struct Case {
    std::uint32_t frames;
    int trueOnCall;
  } cases[] = {{10, 11}, {60, 57}, {1, 2}};
  for (const Case& c : cases) {
    setDspScale(5.0f);
    gSound->mAudioRunning = 1;
    gSound->mSoundFlags = 3;
    int call = 1;
    while (!gSound->fadeOutAndStop(c.frames) && call < 1000) ++call;
    EXPECT_EQ(call, c.trueOnCall) << c.frames << " frames";
    EXPECT_EQ(gSound->mSoundFlags, 0);
    EXPECT_TRUE(gSound->fadeOutAndStop(c.frames));  // stays stopped
  }
}

// A track of the pool without a parent, ports cleared.
struct FreeTrack {
  FreeTrack() : track(trackPoolTake()) {
    if (track != nullptr) SeqTrack::init(track);
  }
  ~FreeTrack() {
    if (track != nullptr) trackPoolGive(track);
  }
  SeqTrack* track;
};

TEST_F(SoundObject, MufflingRampStepsByTwentyTowardsTheUnderwaterLevel) {
  FreeTrack t;
  ASSERT_NE(t.track, nullptr);
  RSound::sUnderwaterLevel = 120;
  std::vector<std::uint16_t> answers;
  for (int i = 0; i < 9; ++i) answers.push_back(RSound::sequenceCallback(t.track, 12));
  EXPECT_EQ(answers, (std::vector<std::uint16_t>{107, 87, 67, 47, 27, 7, 7, 255, 255}));
  RSound::sUnderwaterLevel = 0;
  answers.clear();
  for (int i = 0; i < 8; ++i) answers.push_back(RSound::sequenceCallback(t.track, 12));
  EXPECT_EQ(answers, (std::vector<std::uint16_t>{27, 47, 67, 87, 107, 127, 255, 255}));
  // Code 13 jumps to the level at once.
  RSound::sUnderwaterLevel = 120;
  EXPECT_EQ(RSound::sequenceCallback(t.track, 13), 7);
  RSound::sUnderwaterLevel = 0;
}

TEST_F(SoundObject, SequenceCallsAnswerTheStageTimerAndToggle) {
  FreeTrack t;
  ASSERT_NE(t.track, nullptr);
  struct Case {
    std::uint8_t stage, scenario;
    std::uint16_t answer;
  } stages[] = {{3, 0, 3}, {8, 6, 0xFFFF}, {8, 1, 0xFFFF}, {8, 2, 8}, {255, 255, 255}};
  for (const Case& c : stages) {
    gSound->mStage = c.stage;
    gSound->mScenario = c.scenario;
    EXPECT_EQ(RSound::sequenceCallback(t.track, 110), c.answer) << int{c.stage} << "/" << int{c.scenario};
  }
  gSound->mTimerTick = 35;
  EXPECT_EQ(RSound::sequenceCallback(t.track, 15), 35);
  EXPECT_EQ(RSound::sequenceCallback(t.track, 20), 0);
  const std::uint16_t before = RSound::sequenceCallback(t.track, 121);
  EXPECT_EQ(RSound::sequenceCallback(t.track, 120), before ^ 1);
  EXPECT_EQ(RSound::sequenceCallback(t.track, 121), before ^ 1);
  RSound::sequenceCallback(t.track, 120);
}

// The sequencer calls into the game on the audio thread while the game thread changes the stage,
// the timer and the underwater level (a race the thread sanitizer reports).
TEST_F(SoundObject, SequenceCallsOnTheAudioThreadReadWhatTheGameThreadWrites) {
  FreeTrack t;
  ASSERT_NE(t.track, nullptr);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) {
      for (std::uint16_t code : {110, 15, 13}) RSound::sequenceCallback(t.track, code);
    }
  });
  for (int i = 1; i <= 500; ++i) {
    gSound->loadStageWave(-1, static_cast<std::uint8_t>(i % 7), 0);
    gSound->startTimerAlarm(i * 100);
    gSound->setUnderwater((i & 1) != 0);
  }
  stop.store(true);
  audio.join();
  EXPECT_EQ(RSound::sequenceCallback(t.track, 110), 500 % 7);
  EXPECT_EQ(RSound::sequenceCallback(t.track, 15), 110) << "50000 left";
  EXPECT_EQ(RSound::sequenceCallback(t.track, 13), 127) << "the last call left the water";
  RSound::sUnderwaterLevel = 0;
}

// A fresh slot array while the earlier one's sound still plays: the manager must not write the
// end of that sound into the dropped array.
TEST_F(SoundObject, ReservingSoundSourcesAgainLetsPlayingSoundsGoWithoutTheirSlot) {
  SoundSourceGroup* group = findSoundSourceGroup(22548);
  ASSERT_NE(group, nullptr);
  reserveSoundSources(22548, 2);
  const Vec point{0, 0, 0};
  ASSERT_EQ(addSoundSource(22548, &point), 0);
  ZSISoundHandle playing;
  group->mSlots[0].mHandle = &playing;
  playing.mOwnerRef = &group->mSlots[0].mHandle;
  reserveSoundSources(22548, 8);
  EXPECT_EQ(playing.mOwnerRef, nullptr);
  EXPECT_EQ(group->mCapacity, 8);
  EXPECT_EQ(group->mCount, 0);
  for (std::uint16_t k = 0; k < group->mCapacity; ++k) EXPECT_EQ(group->mSlots[k].mHandle, nullptr) << k;
  reserveSoundSources(22548, 0);
  EXPECT_EQ(group->mSlots, nullptr);
  EXPECT_EQ(addSoundSource(22548, &point), -1);
}

TEST_F(SoundObject, TimerAlarmIntervalsByTimeLeft) {
  struct Case {
    std::int32_t left;
    std::uint16_t interval;
  } cases[] = {{40000, 110}, {30001, 110}, {30000, 50}, {15001, 50}, {10001, 35}, {10000, 25}, {5001, 25},
               {5000, 10},   {2001, 10},   {2000, 3},   {1001, 3},   {1000, 0},   {0, 0}};
  for (const Case& c : cases) {
    gSound->startTimerAlarm(c.left);
    EXPECT_EQ(gSound->mTimerTick, c.interval) << c.left;
  }
  gSound->mTimerTick = 77;
  gSound->mSoundFlags = kGameSoundsAllowed;
  gSound->startTimerAlarm(100);
  EXPECT_EQ(gSound->mTimerTick, 77) << "without system sounds the alarm does nothing";
}

TEST_F(SoundObject, CategoryVolumesOfTheTalkWindowAndThePauseMenu) {
  const float v0 = static_cast<float>(static_cast<int>(0.76f * 127)) / 127;  // the table's volume of category 0
  const float v4 = static_cast<float>(static_cast<int>(0.84f * 127)) / 127;
  gSound->startTalkDucking(false);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(2), 0.0f);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(0), v0);
  gSound->endTalkDucking();
  EXPECT_FLOAT_EQ(gSound->categoryVolume(2), 1.0f);
  gSound->setChannelVolumes(1u << 4, 0.25f);
  gSound->pauseMenuSound(2);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(4), static_cast<float>(static_cast<int>(0.25f * 127)) / 127)
      << "type 2 leaves category 4 as it was";
  gSound->pauseMenuSound(1);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(4), 0.0f);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(0), 0.0f);
  gSound->restoreChannels(false);
  EXPECT_FLOAT_EQ(gSound->categoryVolume(4), v4);
}

TEST_F(SoundObject, MusicStartsIntoTheSlotOfItsSequence) {
  EXPECT_EQ(RSBgm::startBGM(0x80010004), nullptr) << "index 4 is beyond the four sequences";
  EXPECT_EQ(RSBgm::startBGM(0x80010000), nullptr) << "index 0 is not music";
  ZSISoundHandle* h = RSBgm::startBGM(0x80010002);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RSBgm::getSlotHandle(1), h);
  EXPECT_EQ(RSBgm::getSlotHandle(0), nullptr);
  RSBgm::stopSlot(1, 0);
  EXPECT_EQ(RSBgm::getSlotHandle(1), nullptr);
}

TEST_F(SoundObject, BossFadeStopsTheMusicOnThe181stFrame) {
  ASSERT_NE(RSBgm::startBGM(0x80010001), nullptr);
  Frames(2);
  RSBossBgmFade* fade = gSound->mBossFade;
  fade->mCount = 0;
  fade->mRequest = 0;
  int stoppedOn = 0;
  for (int frame = 1; frame <= 200 && stoppedOn == 0; ++frame) {
    if (fade->apply(0, 0) == nullptr) stoppedOn = frame;
    fade->step();
  }
  EXPECT_EQ(stoppedOn, 181);
  // A request of 2 does not keep the count going.
  fade->mCount = 40;
  fade->apply(2, 0);
  fade->step();
  EXPECT_EQ(fade->mCount, 0u);
}

TEST_F(SoundObject, VariantsFollowTheirWeights) {
  setSoundRandomState(12345);
  int counts[3] = {};
  constexpr int kPicks = 4000;
  for (int i = 0; i < kPicks; ++i) {
    const std::uint32_t id = pickSoundVariant(0x0002);
    ASSERT_GE(id, 2u);
    ASSERT_LE(id, 4u);
    ++counts[id - 2];
  }
  EXPECT_NEAR(counts[0], kPicks / 2, kPicks * 0.03);
  EXPECT_NEAR(counts[1], kPicks / 4, kPicks * 0.03);
  EXPECT_NEAR(counts[2], kPicks / 4, kPicks * 0.03);
  EXPECT_EQ(pickSoundVariant(0x0001), 0x0001u) << "no weight: the id stays";
  EXPECT_EQ(pickSoundVariant(0x0003), 0x0003u) << "no bits 28-30 of its own... weight 1 but no variant after it";
}

// A handle that only stands for an earlier copy: its id and age.
struct EarlierCopy {
  EarlierCopy(std::uint32_t id, std::uint32_t age) {
    handle.mId = id;
    handle.mAge = age;
  }
  ZSISoundHandle handle;
};

TEST_F(SoundObject, RepeatSoundsRefuseCopiesThatAreTooYoungOrTooNear) {
  // 26631: minimum 9 plus up to 14 drawn, near rule 18 frames and 100 units. 2052: minimum 4 (its
  // random part is below one frame), near rule 10 frames and 320 units.
  struct Case {
    std::int32_t id;
    std::uint32_t age;
    float moved;
    bool starts;
  } cases[] = {
      {26631, 8, 500, false}, {26631, 23, 50, true}, {26631, 40, 0, true},
      {2052, 3, 500, false},  {2052, 9, 50, false},  {2052, 9, 400, true}, {2052, 10, 50, true},
  };
  for (const Case& c : cases) {
    RSRepeatSound* o = findRepeatSound(c.id);
    ASSERT_NE(o, nullptr);
    EarlierCopy prev(static_cast<std::uint32_t>(c.id), c.age);
    o->endFrame();
    o->mRing[o->mPrevious] = &prev.handle;
    o->mLastPoint[0] = o->mLastPoint[1] = o->mLastPoint[2] = 0.0f;
    const Vec p{c.moved, 0, 0};
    const std::uint8_t before = o->mCurrent;
    o->start(static_cast<std::uint32_t>(c.id), &p, 0, 0, 0, 0, 4, nullptr, 0);
    EXPECT_EQ(o->mStartedThisFrame != 0, c.starts) << c.id << " age " << c.age << " moved " << c.moved;
    EXPECT_EQ(o->mCurrent != before, c.starts);
    for (ZSISoundHandle*& h : o->mRing) {
      if (h == &prev.handle) h = nullptr;
    }
    o->endFrame();
  }
  RSRepeatSound* o = findRepeatSound(26631);
  // Two requests in one frame start one copy.
  o->endFrame();
  for (ZSISoundHandle*& h : o->mRing) h = nullptr;
  const Vec p{0, 0, 0};
  const std::uint8_t before = o->mCurrent;
  o->start(26631, &p, 0, 0, 0, 0, 4, nullptr, 0);
  o->start(26631, &p, 0, 0, 0, 0, 4, nullptr, 0);
  EXPECT_EQ(o->mCurrent, (before + 1) % 2);
  o->endFrame();
}

TEST_F(SoundObject, SharedRepeatSoundWaitsForTheAgeOfThePreviousId) {
  auto* shared = static_cast<RSRepeatSoundGroup*>(findRepeatSound(0));
  ASSERT_NE(shared, nullptr);
  struct Case {
    std::uint32_t previous, age;
    bool starts;
  } cases[] = {{14361, 179, false}, {14361, 180, true}, {14355, 59, false}, {14355, 60, true}, {14999, 500, false}};
  for (const Case& c : cases) {
    EarlierCopy prev(c.previous, c.age);
    shared->endFrame();
    shared->mRing[shared->mPrevious] = &prev.handle;
    const Vec p{1000, 0, 0};
    shared->start(14356, &p, 0, 0, 0, 0, 4);
    EXPECT_EQ(shared->mStartedThisFrame != 0, c.starts) << c.previous << " aged " << c.age;
    for (ZSISoundHandle*& h : shared->mRing) {
      if (h == &prev.handle) h = nullptr;
    }
  }
  shared->endFrame();
}

TEST_F(SoundObject, PlayerVoiceRemaps) {
  struct Case {
    std::uint32_t request;
    std::int32_t health;
    std::uint8_t kind;
    std::uint32_t played;  // the last voice id afterwards
  } cases[] = {
      {30849, 2, 0, 30958}, {30849, 3, 0, 30849}, {30852, 1, 0, 30971}, {0xFFFFFFFE, 2, 0, 30990},
      {0xFFFFFFFE, 5, 0, 30949}, {30911, 0, 0, 30982}, {30919, 1, 0, 30958}, {30919, 5, 2, 30919},
      {30802, 1, 0, 30958},
  };
  for (const Case& c : cases) {
    gSound->mVoiceHandles[0] = gSound->mVoiceHandles[1] = nullptr;
    gSound->mLastVoiceId = 0;
    gSound->startPlayerVoice(c.request, c.health, c.kind);
    EXPECT_EQ(gSound->mLastVoiceId, c.played) << c.request << " health " << c.health << " kind " << int{c.kind};
  }
  EXPECT_EQ(gSound->startPlayerVoice(30849, 5, 1), 0) << "riding: nothing";
  EXPECT_EQ(gSound->startPlayerVoice(30768, 5, 6), -1) << "special voice: only five ids";
  // A busy voice is not cut by a do-not-interrupt request: the answer is the id that plays.
  EarlierCopy playing(30777, 3);
  gSound->mVoiceHandles[0] = &playing.handle;
  gSound->mLastVoiceId = 0;
  EXPECT_EQ(gSound->startPlayerVoice(30802, 5, 0), 30777);
  EXPECT_EQ(gSound->mLastVoiceId, 0u);
  gSound->mVoiceHandles[0] = nullptr;
}

TEST_F(SoundObject, SwitchAreaSwitchesOnTheFirstLandingAfterACrossing) {
  sound_test::ScopedCubeSet cubes(kCubeSoundChange);
  TCubeVolumeSet* set = &cubes.mSet;
  set->mCount = 1;
  set->mCubes[0] = {};
  set->mCubes[0].mSize = {1000, 1000, 1000};
  RSMainProc::selectStageMusic(3, 4);
  RSStageMusic& s = RSMainProc::state();
  s.mAreaMusicA = s.mAreaMusicB = 0x80010002;  // plays in slot 1
  s.mEventMusicAllowed = 1;
  RSMusicArea* area = RSMainProc::createMusicAreas(3, 4);
  ASSERT_NE(dynamic_cast<RSMusicAreaSwitch*>(area), nullptr);
  Vec player{5000, 0, 0};
  struct Step {
    Vec at;
    bool airborne;
    bool areaMusic;
  } steps[] = {
      {{5000, 0, 0}, false, false}, {{0, 200, 0}, true, false},  // jumping through the box
      {{0, 200, 0}, true, false},   {{0, 0, 0}, false, true},    // landing inside
      {{0, 0, 0}, false, true},     {{5000, 200, 0}, true, true},  // out in the air
      {{5000, 0, 0}, false, false},
  };
  int n = 0;
  for (const Step& st : steps) {
    player = st.at;
    placeTestPlayer(&player, st.airborne);
    area->perform();
    EXPECT_EQ(RSBgm::getSlotHandle(1) != nullptr, st.areaMusic) << "step " << n;
    ++n;
  }
  placeTestPlayer(nullptr, false);
}

// Runs frames until both music slots play; false when they do not within a second.
bool BothSlotsPlay() {
  for (int i = 0; i < 100; ++i) {
    ZSISoundHandle* a = RSBgm::getSlotHandle(0);
    ZSISoundHandle* b = RSBgm::getSlotHandle(1);
    if (a != nullptr && b != nullptr && a->getSeqVolume(0) >= 0.0f && b->getSeqVolume(0) >= 0.0f) return true;
    sound_test::Frame(gSound);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(SoundObject, CrossFadeLadderSetsBothMusicSlots) {
  ASSERT_NE(RSBgm::startBGM(0x80010001), nullptr);
  ASSERT_NE(RSBgm::startBGM(0x80010002), nullptr);
  ASSERT_TRUE(BothSlotsPlay());
  float blend = 0.0f;
  // Band 8: slot 0 takes V[9], slot 1 V[8], at once.
  setAreaCrossFade(&blend, 0.5f);
  Frames(1);
  EXPECT_NEAR(RSBgm::getSlotHandle(0)->getSeqVolume(0), 0.351996f, 1e-5);
  EXPECT_NEAR(RSBgm::getSlotHandle(1)->getSeqVolume(0), 0.291167f, 1e-5);
  // From a stored 0.5 the step index is 9: slot 1 goes to V[9], slot 0 to V[8], over 2 frames.
  stepAreaCrossFade(&blend, 0.3f);
  Frames(3);
  EXPECT_NEAR(RSBgm::getSlotHandle(0)->getSeqVolume(0), 0.291167f, 1e-5);
  EXPECT_NEAR(RSBgm::getSlotHandle(1)->getSeqVolume(0), 0.351996f, 1e-5);
  EXPECT_FLOAT_EQ(blend, 0.3f);
  // From a stored value below the first threshold the step index is 0: nothing changes.
  blend = 0.0f;
  stepAreaCrossFade(&blend, 0.9f);
  Frames(3);
  EXPECT_NEAR(RSBgm::getSlotHandle(1)->getSeqVolume(0), 0.351996f, 1e-5);
}

// Calls in orders the stage flow does not plan for: stops before starts, a fade over a fade, a stage
// reset in the middle of a fade, the boss-defeat music stopping slot 0 while the ladder steps.
TEST_F(SoundObject, OddOrdersLeaveTheMusicSlotsConsistent) {
  RSBgm::stopSlot(0, 10);
  RSBgm::stopBGM(0x80010001, 5);
  RSBgm::setTempoStep(0, 0);
  RSBgm::setRideTrack(true);
  RSBgm::setSlotVolume(7, 0.5f, 0, 0);
  EXPECT_EQ(gSound->mBossFade->apply(0, 0), nullptr);
  EXPECT_EQ(RSBgm::getSlotHandle(3), nullptr);

  // A second fade-out to the same target leaves the running one going: halfway after 15 of its 30
  // frames, silent after 30.
  ASSERT_NE(RSBgm::startBGM(0x80010001), nullptr);
  ASSERT_NE(RSBgm::startBGM(0x80010002), nullptr);
  ASSERT_TRUE(BothSlotsPlay());
  gSound->fadeOutAll(30);
  Frames(10);
  gSound->fadeOutAll(5);
  Frames(5);
  EXPECT_NEAR(RSBgm::getSlotHandle(0)->getSeqVolume(3), 0.5f, 1e-5);
  EXPECT_NEAR(RSBgm::getSlotHandle(1)->getSeqVolume(3), 0.5f, 1e-5);
  Frames(15);
  EXPECT_FLOAT_EQ(RSBgm::getSlotHandle(0)->getSeqVolume(3), 0.0f);

  // The stage ends mid-fade: the slots are empty at once, game sounds wait for the next play.
  gSound->loadStageWave(-1, 4, 2);
  gSound->resetForStage();
  EXPECT_EQ(RSBgm::getSlotHandle(0), nullptr);
  EXPECT_EQ(RSBgm::getSlotHandle(1), nullptr);
  EXPECT_EQ(gSound->mStage, 255);
  EXPECT_FALSE(gSound->passesGate(0x0800));
  gSound->resumeGameSounds();
  EXPECT_TRUE(gSound->passesGate(0x0800));
  Frames(2);

  // The boss-defeat music stops slot 0 on its 181st frame while the ladder keeps stepping slot 1.
  ASSERT_NE(RSBgm::startBGM(0x80010001), nullptr);
  ASSERT_NE(RSBgm::startBGM(0x80010002), nullptr);
  ASSERT_TRUE(BothSlotsPlay());
  RSBossBgmFade* fade = gSound->mBossFade;
  fade->mCount = 0;
  fade->mRequest = 0;
  float blend = 0.0f;
  int stoppedOn = 0;
  for (int frame = 1; frame <= 190; ++frame) {
    if (fade->apply(0, 0) == nullptr && stoppedOn == 0) stoppedOn = frame;
    stepAreaCrossFade(&blend, static_cast<float>(frame % 19) / 19.0f + 0.01f);
    Frames(1);
  }
  EXPECT_EQ(stoppedOn, 181);
  EXPECT_EQ(RSBgm::getSlotHandle(0), nullptr);
  ASSERT_NE(RSBgm::getSlotHandle(1), nullptr);
  // From a stored 9/19 + 0.01 the step index is 9: slot 1 reaches V[9] over 2 frames.
  blend = 9.0f / 19.0f + 0.01f;
  stepAreaCrossFade(&blend, 0.2f);
  Frames(3);
  EXPECT_NEAR(RSBgm::getSlotHandle(1)->getSeqVolume(0), 0.351996f, 1e-5);
}

// The movie player's audio: interleaved pairs of a constant.
std::int16_t gMoviePairs[2 * 160];
int gMovieCalls = 0;
std::int16_t* MovieAudio(std::uint32_t, const char*, void*) {
  ++gMovieCalls;
  return gMoviePairs;
}

TEST_F(SoundObject, MovieAudioReachesTheDacMixer) {
  gMovieCalls = 0;
  port::audio::set_external_mix_callback(&MovieAudio, 3);
  std::uint32_t mode = 99;
  const DacExternalSource source = dacExternalSource(&mode);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(mode, 3u);
  std::fill(std::begin(gMoviePairs), std::end(gMoviePairs), std::int16_t{1234});
  // The mixer gets a copy taken while the player's callback is still held.
  const std::int16_t* mixed = source(160, nullptr, nullptr);
  ASSERT_NE(mixed, nullptr);
  EXPECT_TRUE(std::all_of(mixed, mixed + 2 * 160, [](std::int16_t s) { return s == 1234; }));
  EXPECT_EQ(gMovieCalls, 1);
  // Removed, and a mode the player does not use: the mixer gets nothing.
  port::audio::set_external_mix_callback(nullptr, 3);
  EXPECT_EQ(source(160, nullptr, nullptr), nullptr);
  ::testing::internal::CaptureStdout();
  port::audio::set_external_mix_callback(&MovieAudio, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(source(160, nullptr, nullptr), nullptr);
  EXPECT_EQ(gMovieCalls, 1);
  port::audio::set_external_mix_callback(nullptr, 3);
}

}  // namespace
