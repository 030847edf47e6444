// The player's sounds through the real sound object: the ground-sound code, the spin voice once a
// spin, the hold strain voice after 120 frames in the weighing statuses only, the wire's creak and
// its answer from the far end 20 frames later, the cap's sound once, the gate, and no voice while
// riding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Strategic/liveactor/LiveActor.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/player_sounds.h"

namespace {

KVR_TEST_ROOT_HEAP();
using player_sounds::Sounds;
using player_sounds::Voices;

constexpr std::uint32_t kWait = 0x0C400201, kSpinA = 0x895, kSpinB = 0x896, kHold = 0x560, kHoldOil = 0x40561,
                        kHoldJump = 0x894, kWireHang = 0x10000357;

struct Held : TLiveActor {
  explicit Held(std::uint32_t kind) : TLiveActor("held") { mActorKind = kind; }
};

struct SoundPlayer : TRuvio {
  bool riding = false;
  bool isRidingTarbo() const override { return riding; }
  std::int32_t currentAreaNumber() const override { return 1; }
};

struct SoundFixture : ::testing::Test {
  void SetUp() override { player_sounds::Reset(); }
  // One sound update per status, in order.
  static void run(SoundPlayer& p, const std::vector<std::uint32_t>& statuses) {
    for (const std::uint32_t s : statuses) {
      p.mStatus = s;
      p.updateSounds();
    }
  }
};

// Rows worked from the player's defaults: mSinkTime 240, mSinkDmgDepth 0.25 (the damage depth
// 60), mSinkHeight 150; health 8 adds 0x08000000.
TEST(PlayerSoundCode, GroundSoundCodeByRow) {
  struct Row {
    const char* what;
    std::uint8_t soundByte;
    std::uint16_t kind;
    std::uint32_t flags;
    float waterAbove;
    std::int32_t goopKind;
    float sink;
    bool onWire;
    std::uint8_t copyKind;
    std::int32_t health;
    std::uint32_t code;
  };
  constexpr std::uint32_t kPack = TRuvio::kFlagBackpack, kPool = 0x10000, kWater = 0x20000, kGoop = 0x40,
                          kSprayed = 0x10;
  const Row rows[] = {
      {"plain ground", 5, 0, kPack, 0, 10, 0, false, 0, 8, 0x08000005},
      {"hanging on a wire", 0x20, 0, kPack, 0, 10, 0, false, 0, 8, 0x08000020},
      {"hanging on a wire", 0x20, 0, kPack, 0, 10, 0, true, 0, 8, 0x08000035},
      {"deep water", 1, 0, kPack | kWater, 31, 10, 0, false, 0, 8, 0x08000201},
      {"water 30 above", 1, 0, kPack | kPool, 30, 10, 0, false, 0, 8, 0x08000101},
      {"goop, kind 1", 2, 0, kPack | kGoop | kWater, 31, 1, 0, false, 0, 8, 0x08000502},
      {"goop, kind 0, not sunk", 2, 0, kPack | kGoop, 0, 0, 0, false, 0, 8, 0x08000502},
      {"goop, kind 0, at the damage depth", 2, 0, kPack | kGoop, 0, 0, 60, false, 0, 8, 0x08000702},
      {"sprayed ground", 3, 0, kPack | kSprayed, 0, 10, 0, false, 0, 8, 0x08000703},
      {"ground kind 0x4004", 3, 0x4004, kPack, 0, 10, 0, false, 0, 8, 0x08000703},
      {"ground kind 0x104", 3, 0x104, kPack, 0, 10, 0, false, 0, 8, 0x08000003},
      {"sinking off goop", 0, 0, kPack, 0, 10, 10, false, 0, 8, 0x08000300},
      {"no backpack", 0, 0, 0, 0, 10, 0, false, 0, 8, 0x08001000},
      {"shadow copy 1", 0, 0, kPack, 0, 10, 0, false, 1, 8, 0x28000000},
      {"shadow copy 2, health 2", 0, 0, kPack, 0, 10, 0, false, 2, 2, 0x62000000},
      {"player 2", 0, 0, kPack, 0, 10, 0, false, 3, 8, 0x08000000},
      {"health -1", 0, 0, kPack, 0, 10, 0, false, 0, -1, 0xFF000000},
  };
  Held wire(0x40000098);
  for (const Row& r : rows) {
    TCollisionTriangle ground;
    ground.mByte2 = r.soundByte;
    ground.mByte1 = 0x7F;  // the flag byte is not the sound's
    ground.mKind = r.kind;
    SoundPlayer p;
    p.mGroundPoly = &ground;
    p.mFlags = r.flags;
    p.mPosition = {0, 100, 0};
    p.mWaterHeight = 100.0f + r.waterAbove;
    p.mGoopKind = r.goopKind;
    p.mSinkAmount = r.sink;
    p.mHolder = r.onWire ? &wire : nullptr;
    p.mCopyKind = r.copyKind;
    p.mHealth = r.health;
    EXPECT_EQ(p.makeGroundSoundCode(), r.code) << std::hex << r.what << " got " << p.makeGroundSoundCode();
  }
}

TEST_F(SoundFixture, SpinVoiceOncePerSpin) {
  SoundPlayer p;
  run(p, {kWait});
  std::vector<std::uint32_t> spin(15, kSpinA);
  spin.insert(spin.end(), 5, kSpinB);  // the second spin status goes on with the same spin
  run(p, spin);
  EXPECT_EQ(Voices(30905), 1u);
  EXPECT_EQ(Sounds(6542), 1u);  // its 10th frame
  run(p, {kWait, kSpinB});
  EXPECT_EQ(Voices(30905), 2u);
  ASSERT_FALSE(player_sounds::gVoices.empty());
  EXPECT_EQ(player_sounds::gVoices.back().kind, 0);  // the player's own voice set
  // Riding: no voice at all.
  player_sounds::Reset();
  p.riding = true;
  run(p, {kWait, kSpinA, kWait, kSpinA});
  EXPECT_EQ(Voices(), 0u);
}

// Entered from the wait: the lift voice at once, the strain 120 frames later in the statuses that
// weigh (0x400) and every frame after; never in the hold jump 0x894 or without a held actor.
TEST_F(SoundFixture, HoldStrainVoiceAfter120FramesOnlyWhenWeighing) {
  struct Row {
    std::uint32_t status;
    bool held;
    std::int32_t firstStrain;  // frame of the hold, counted from 1 on entry; 0 none
  };
  const Row rows[] = {{kHold, true, 121}, {kHoldOil, true, 121}, {kHoldJump, true, 0}, {kHold, false, 0}};
  for (const Row& r : rows) {
    player_sounds::Reset();
    SoundPlayer p;
    Held box(0x40000046);
    p.mHeldObj = r.held ? &box : nullptr;
    run(p, {kWait});
    std::int32_t first = 0;
    for (std::int32_t frame = 1; frame <= 130; ++frame) {
      run(p, {r.status});
      if (first == 0 && Voices(28820) != 0) first = frame;
    }
    EXPECT_EQ(Voices(30863), 1u) << std::hex << r.status;
    EXPECT_EQ(first, r.firstStrain) << std::hex << r.status << " held " << r.held;
    EXPECT_EQ(Voices(28820), r.firstStrain != 0 ? 10u : 0u) << std::hex << r.status;
  }
}

// The swing turning plays the creak at the first end and again 20 frames later at the second.
TEST_F(SoundFixture, ReversingWireCreaksAtEachEnd20FramesApart) {
  struct Row {
    float before, now;
    std::uint32_t creak;
  };
  for (const Row& r : {Row{1.0f, -0.5f, 14364}, Row{-1.0f, 0.0f, 14365}}) {
    player_sounds::Reset();
    SoundPlayer p;
    p.mWire.mStart = {0, 1000, 0};
    p.mWire.mEnd = {800, 1000, 0};
    p.mWire.mSwingAngle = 12.0f;
    p.mWire.mPrevSwingSpeed = r.before;
    p.mWire.mSwingSpeed = r.now;
    std::vector<std::int32_t> frames;
    for (std::int32_t frame = 0; frame <= 30; ++frame) {
      const std::size_t before = Sounds(r.creak);
      run(p, {kWireHang});
      if (Sounds(r.creak) != before) frames.push_back(frame);
      p.mWire.mPrevSwingSpeed = p.mWire.mSwingSpeed;  // no more turns
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{0, 20})) << r.creak;
    // Both starts hold their channels (no audio frame has run): one at each end.
    const std::vector<const float*> at = player_sounds::PlayingAt(r.creak);
    for (const float* end : {&p.mWire.mStart.x, &p.mWire.mEnd.x}) {
      EXPECT_NE(std::find(at.begin(), at.end(), end), at.end()) << r.creak << " at x " << *end;
    }
  }
}

TEST_F(SoundFixture, CapKnockedOffPlays6531Once) {
  SoundPlayer p;
  ruvio::TRuvioModelSet body;
  p.mHeadGear = std::make_unique<TRuvioHeadGear>(&p, body);
  run(p, {kWait, kWait});
  EXPECT_EQ(Sounds(6531), 0u);
  p.mHeadGear->mFlags &= ~TRuvioHeadGear::kCapWorn;
  run(p, {kWait, kWait, kWait});
  EXPECT_EQ(Sounds(6531), 1u);
  EXPECT_EQ(Sounds(6530), 0u);
  p.mHeadGear->mFlags |= TRuvioHeadGear::kCapWorn;
  run(p, {kWait, kWait});
  EXPECT_EQ(Sounds(6530), 1u);
  EXPECT_EQ(Sounds(6531), 1u);
}

// Sound-effect ids with bit 11 clear need the system-sound bit, those with it set the game-sound
// bit; a refused id never reaches the audio interface.
TEST_F(SoundFixture, EveryStartAsksTheGate) {
  struct Row {
    std::uint8_t flags;
    std::uint32_t id;
    bool plays;
  };
  const Row rows[] = {{kSystemSoundsAllowed, 4105, true}, {kGameSoundsAllowed, 4105, false},
                      {kGameSoundsAllowed, 2050, true},   {kSystemSoundsAllowed, 2050, false},
                      {0, 6531, false}};
  SoundPlayer p;
  RSound* sound = RSound::instance();
  for (const Row& r : rows) {
    player_sounds::Reset();
    sound->mSoundFlags = r.flags;
    EXPECT_EQ(p.startSound(r.id), r.plays) << r.id;
    EXPECT_EQ(Sounds(r.id), r.plays ? 1u : 0u) << r.id << " flags " << int{r.flags};
  }
}

}  // namespace
