// The event scripts' sound builtins over the game's sound object on a synthetic audio data set:
// which sound or music each starts or stops, through the gate, into which music slot. The audio
// kernel starts once per process, so this is a program of its own; every test puts back the
// state it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "tests/src/Sound/sound_env.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;

constexpr std::uint32_t kEventOn = 18523, kEventOff = 18522, kRaceSound = 18513;
constexpr std::uint32_t kRaceMusic = 0x8001002F, kFanfare = 0x80010026;
constexpr std::uint8_t kBoth = kSystemSoundsAllowed | kGameSoundsAllowed;

// Category 4 as far as the event and race sounds (indices 81 to 91); the race music in slot 1
// and the fanfare in slot 2 among the music, playing the data of music 2 and 3 (the data set's
// music ids name the data they play).
void AddScriptSounds(fixtures::audio::InfoTableSpec& t) {
  t.groups[4].resize(92, sound_test::Record(0, 0));
  t.groups[16].resize(48, sound_test::Record(0, 0));
  t.groups[16][kRaceMusic & 0x3FF] = sound_test::Record(1, 2);
  t.groups[16][kFanfare & 0x3FF] = sound_test::Record(2, 3);
}

RSound* gSound = nullptr;

class SoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    gSound = sound_test::StartSound(AddScriptSounds);
    ::testing::internal::GetCapturedStdout();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

// The sound effects in play, in every category.
std::vector<ZSISoundHandle*> PlayingEffects() {
  std::vector<ZSISoundHandle*> out;
  for (auto& pool : gSound->mState->mCategoryHandles) {
    for (ZSISoundHandle* h = pool.mUsed; h != nullptr; h = h->mNext) out.push_back(h);
  }
  return out;
}

class ScriptSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gSound, nullptr);
    ASSERT_EQ(RSound::instance(), gSound);
    Quiet();
  }
  void TearDown() override { Quiet(); }
  static void Quiet() {
    gSound->mSoundFlags = kBoth;
    gSound->mAudioRunning = 1;
    RSBgm::stopSlots(7, 0);
    for (ZSISoundHandle* h : PlayingEffects()) stopSoundHandle(h, 0);
    Frames(2);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) sound_test::Frame(gSound);
  }
  // Runs the calls; the script must leave exactly the integer 0 of its last builtin.
  static void Run(const std::function<void(ScriptAsm&)>& body, const char* what) {
    const script_test::ScriptRun run = script_test::RunEventScript(body, "sound.sb");
    EXPECT_EQ(run.count, 1) << what;
    EXPECT_EQ(run.top.mType, TSpcValue::kInt) << what;
    EXPECT_EQ(run.top.mInt, 0) << what;
  }
  // Ids of the effects that started since `before`, none of them with a position.
  static std::vector<std::uint32_t> Started(const std::vector<ZSISoundHandle*>& before, const char* what) {
    std::vector<std::uint32_t> ids;
    for (ZSISoundHandle* h : PlayingEffects()) {
      if (std::find(before.begin(), before.end(), h) != before.end()) continue;
      ids.push_back(h->mId);
      EXPECT_EQ(h->mPosition, nullptr) << what << ": a sound of the whole scene";
    }
    return ids;
  }
};

TEST_F(ScriptSound, SoundEffectsStartWithoutPositionWhereTheGateLetsThem) {
  // Bit 11 of an id marks a game sound (needs game sounds allowed), others system sounds.
  struct Case {
    const char* what;
    std::uint8_t flags;
    std::function<void(ScriptAsm&)> script;
    std::vector<std::uint32_t> started;
  } cases[] = {
      {"a system sound", kBoth, [](ScriptAsm& a) { a.pushInt(0x0001).native("startSE", 1); }, {0x0001}},
      {"a game sound", kBoth, [](ScriptAsm& a) { a.pushInt(0x0801).native("startSE", 1); }, {0x0801}},
      {"a system sound while only game sounds play", kGameSoundsAllowed,
       [](ScriptAsm& a) { a.pushInt(0x0001).native("startSE", 1); }, {}},
      {"a game sound while only system sounds play", kSystemSoundsAllowed,
       [](ScriptAsm& a) { a.pushInt(0x0801).native("startSE", 1); }, {}},
      {"the event sound, on", kBoth, [](ScriptAsm& a) { a.pushInt(1).native("startEventSE", 1); }, {kEventOn}},
      {"the event sound, off", kBoth, [](ScriptAsm& a) { a.pushInt(0).native("startEventSE", 1); }, {kEventOff}},
      {"a float counts as its integer: 2.5 is on", kBoth, [](ScriptAsm& a) { a.pushFloat(2.5f).native("startEventSE", 1); },
       {kEventOn}},
      {"and 0.5 is off", kBoth, [](ScriptAsm& a) { a.pushFloat(0.5f).native("startEventSE", 1); }, {kEventOff}},
      {"the event sounds are game sounds", kSystemSoundsAllowed,
       [](ScriptAsm& a) { a.pushInt(1).native("startEventSE", 1); }, {}},
  };
  for (const Case& c : cases) {
    Quiet();
    gSound->mSoundFlags = c.flags;
    const std::vector<ZSISoundHandle*> before = PlayingEffects();
    Run(c.script, c.what);
    EXPECT_EQ(Started(before, c.what), c.started) << c.what;
  }
}

TEST_F(ScriptSound, MusicStartsIntoItsSlotAndStopsOverTenFrames) {
  Run([](ScriptAsm& a) { a.pushInt(static_cast<std::int32_t>(0x80010002)).native("startBGM", 1); }, "start");
  ZSISoundHandle* music = RSBgm::getSlotHandle(1);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->mId, 0x80010002u);
  EXPECT_EQ(RSBgm::getSlotHandle(0), nullptr);
  Frames(3);
  Run([](ScriptAsm& a) { a.pushInt(static_cast<std::int32_t>(0x80010002)).native("stopBGM", 1); }, "stop");
  EXPECT_EQ(RSBgm::getSlotHandle(1), nullptr);
  EXPECT_EQ(music->mFadeFrames, 10u) << "the music fades out over 10 frames";
  // An unknown music neither starts nor stops anything.
  Run([](ScriptAsm& a) { a.pushInt(static_cast<std::int32_t>(0x80010001)).native("startBGM", 1); }, "stage music");
  Run([](ScriptAsm& a) { a.pushInt(static_cast<std::int32_t>(0x80010030)).native("stopBGM", 1); }, "unknown");
  ASSERT_NE(RSBgm::getSlotHandle(0), nullptr);
  EXPECT_EQ(RSBgm::getSlotHandle(0)->mId, 0x80010001u);
}

TEST_F(ScriptSound, TheRaceMusicReplacesTheStageMusicWithItsSound) {
  for (const std::uint8_t flags : {kBoth, std::uint8_t{kSystemSoundsAllowed}}) {
    Quiet();
    const bool gameSounds = flags == kBoth;
    const char* what = gameSounds ? "game sounds allowed" : "system sounds only";
    Run([](ScriptAsm& a) { a.pushInt(static_cast<std::int32_t>(0x80010001)).native("startBGM", 1); }, what);
    ZSISoundHandle* stage = RSBgm::getSlotHandle(0);
    ASSERT_NE(stage, nullptr) << what;
    Frames(3);
    gSound->mSoundFlags = flags;
    const std::vector<ZSISoundHandle*> before = PlayingEffects();
    Run([](ScriptAsm& a) { a.native("startDidivuvuBGM", 0); }, what);
    EXPECT_EQ(RSBgm::getSlotHandle(0), nullptr) << what;
    EXPECT_EQ(stage->mFadeFrames, 10u) << what << ": the stage music fades out over 10 frames";
    ASSERT_NE(RSBgm::getSlotHandle(1), nullptr) << what;
    EXPECT_EQ(RSBgm::getSlotHandle(1)->mId, 0x80010002u) << what;
    RSBgm::stopBGM(kRaceMusic, 0);
    EXPECT_EQ(RSBgm::getSlotHandle(1), nullptr) << what << ": slot 1 holds the race music";
    EXPECT_EQ(Started(before, what), gameSounds ? std::vector<std::uint32_t>{kRaceSound} : std::vector<std::uint32_t>{})
        << what;
  }
  Quiet();
  Run([](ScriptAsm& a) { a.native("startDidivuvuFanfare", 0); }, "fanfare");
  ASSERT_NE(RSBgm::getSlotHandle(2), nullptr);
  EXPECT_EQ(RSBgm::getSlotHandle(2)->mId, 0x80010003u);
  RSBgm::stopBGM(kFanfare, 0);
  EXPECT_EQ(RSBgm::getSlotHandle(2), nullptr) << "slot 2 holds the fanfare";
}

}  // namespace
