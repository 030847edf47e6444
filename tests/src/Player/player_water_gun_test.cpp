// The water gun frame by frame with its default files: the pressure a held trigger gives, a
// trigger nozzle's charge, the burst part's press, the tank rescaled by nozzle changes (and a tank
// of 0), the regional rule on spraying during demos, and an empty tank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "Player/Ruvio.h"
#include "Player/ModelWater.h"
#include "Player/WaterGun.h"
#include "StandIn/AutomationGame.h"
#include "StandIn/PlayerStandIn.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioModel.h"
#include "Strategic/AnmModel.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "port/automation.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/hero_backpack.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

KVR_TEST_ROOT_HEAP();
using Set = ruvio::TWaterGunParamSet;

struct GunPlayer : TRuvio {
  // The drops go to a manager of their own, which takes every one (no map, nothing moves them).
  std::unique_ptr<TModelWaterManager> mDrops = std::make_unique<TModelWaterManager>();
  GunPlayer() {
    mDrops->makeCurrent();
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    mFlags = kFlagBackpack;
    // The housing open, as after the first pump frames.
    mWaterGun.mPumpRatio = 0.0f;
    standin::clearPlayerCalls();
    player_sounds::Reset();
  }
  // One frame of the gun as the player's step runs it on dry ground.
  void frame(float r, std::uint32_t held = 0, std::uint32_t pressed = 0) {
    TRuvioInput in;
    in.mRightLevel = r;
    in.mHeld = held;
    in.mPressed = pressed;
    mWaterGun.mEmitted = 0;
    mDrops->reset();  // room for every frame's drops
    mWaterGun.readPad(in);
    mWaterGun.emit();
  }
  TWaterGun& gun() { return mWaterGun; }
};

TEST(PlayerWaterGun, HeldTriggerPressureFadesFromTheFirstFrame) {
  // Full R from rest: the counter's target is (int)(1 x 256 x 150) = 38400; each frame's ratio is
  // the rise still left, (38400 - 256 k) / 65536 on frame k + 1, 0 once the counter is there (after
  // 150 frames). The spraying nozzle scales it by mEmitPowScale 10, at most 1.
  struct Case {
    std::uint8_t kind;
    float r;
    std::int32_t target;
    float scale;
  };
  for (const Case c : {Case{kNozzlePlain, 1.0f, 38400, 1.0f}, Case{kNozzleSpray, 1.0f, 38400, 10.0f},
                       Case{kNozzlePlain, 0.5f, 19200, 1.0f}}) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    g.changeNozzle(c.kind, true);
    g.mParams.mNozzle[c.kind == kNozzleSpray ? Set::kSpray : Set::kPlain].mDecRate.set(2);
    const std::int32_t full = g.mWater;
    ASSERT_EQ(full, 2100);
    std::int32_t accepted = 0, sprayed = 0;
    for (std::int32_t k = 0; k <= c.target / 256 + 1; ++k) {
      p.frame(c.r);
      const float rise = k < c.target / 256 ? static_cast<float>(c.target - 256 * k) / 65536.0f : 0.0f;
      ASSERT_FLOAT_EQ(g.getCurrentNozzle()->mSprayRatio, std::fmin(1.0f, rise * c.scale)) << int(c.kind) << " " << k;
      EXPECT_EQ(g.isEmitting(), rise > 0.0f) << k;
      // mEmitted is the latest muzzle's; the plain nozzle's two muzzles take as many each.
      accepted += g.mEmitted * g.muzzleCount();
      if (g.mEmitted > 0) ++sprayed;
    }
    EXPECT_EQ(g.getCurrentNozzle()->mPressure, c.target);
    // One drop a frame and muzzle (mNum 1), two units of water each, paid only for the drops taken.
    EXPECT_EQ(sprayed, c.target / 256) << int(c.kind);
    EXPECT_EQ(g.mWater, full - 2 * accepted);
    EXPECT_EQ(accepted, g.muzzleCount() * c.target / 256);
  }
}

TEST(PlayerWaterGun, TriggerNozzleChargesOnlyAboveTwoThirdsAndFiresAtFullCharge) {
  // r x 150 is added and 100 taken every frame: r 0.66 gives 99 (no charge), 0.68 gives 2 a frame,
  // 1.0 gives 50, which passes 4500 on frame 91: it fires then, with the rocket's sound 2075.
  struct Case {
    float r;
    float perFrame;
  };
  for (const Case c : {Case{0.5f, 0.0f}, Case{0.66f, 0.0f}, Case{0.68f, 0.68f * 150.0f - 100.0f}, Case{1.0f, 50.0f}}) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    g.changeNozzle(kNozzleRocket, true);
    float charge = 0.0f;
    for (std::int32_t k = 1; k <= 90; ++k) {
      p.frame(c.r);
      charge = std::fmax(0.0f, charge + c.r * 150.0f - 100.0f);
      ASSERT_FLOAT_EQ(g.getTriggerCharge(), charge) << c.r << " frame " << k;
      ASSERT_FALSE(g.isEmitting()) << c.r << " frame " << k;
    }
    EXPECT_EQ(g.isTriggerNozzleFiring(), c.perFrame > 0.0f) << c.r;
    p.frame(c.r);
    EXPECT_EQ(g.isEmitting(), c.r == 1.0f) << c.r;
    EXPECT_EQ(g.getTriggerCharge(), c.r == 1.0f ? 4500.0f : g.getTriggerCharge());
    EXPECT_EQ(player_sounds::Sounds(2075), c.r == 1.0f ? 1u : 0u) << c.r;
    EXPECT_EQ(g.mEmitted > 0, c.r == 1.0f) << c.r;
  }
}

TEST(PlayerWaterGun, BurstFiresOnlyOnThePressFrame) {
  // The spray nozzle's burst part: the jump button pressed (0x100) while the spray stance is held
  // (0x20). Held on afterwards it does not fire again; pressed without the stance it never fires.
  struct Frame {
    std::uint32_t held, pressed;
    bool fires;
  };
  const Frame frames[] = {{0x20, 0, false},         {0x120, 0x100, true}, {0x120, 0, false}, {0x120, 0, false},
                          {0x100, 0x100, false},    {0x20, 0, false},     {0x120, 0x100, true}};
  GunPlayer p;
  TWaterGun& g = p.gun();
  const TWaterNozzleTrigger& burst = g.mNozzleSpray.mBurstPart;
  std::int32_t k = 0;
  for (const Frame& f : frames) {
    p.frame(0.0f, f.held, f.pressed);
    EXPECT_EQ(burst.mFireState == TWaterNozzleTrigger::kFiring, f.fires) << "frame " << k;
    EXPECT_EQ(g.mEmitted > 0, f.fires) << "frame " << k;
    EXPECT_EQ(g.isEmitting(), false) << "the spray itself is off without R, frame " << k;
    ++k;
  }
  // The burst part's sound 2067 is never played; it plays the burst's 2054 on each fire.
  EXPECT_EQ(player_sounds::Sounds(2054), 2u);
  EXPECT_EQ(player_sounds::Sounds(2067), 0u);
}

TEST(PlayerWaterGun, NozzleChangesRescaleTheTank) {
  // 1050 of 2100 to a 1000 tank: 1000 x (1050 / 2100) = 500; back: 2100 x (500 / 1000) = 1050.
  for (const bool bySwap : {false, true}) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    g.mParams.mNozzle[Set::kHover].mAmountMax.set(1000);
    g.mWater = 1050;
    if (bySwap) {
      // The swap control turns to the second nozzle at half way (progress 0.1 a frame).
      g.startNozzleSwap();
      for (std::int32_t i = 0; i < 4; ++i) g.movement();
      EXPECT_EQ(g.mNozzle, kNozzleSpray);
      EXPECT_EQ(g.mWater, 1050);
      g.movement();
      g.movement();
    } else {
      g.changeNozzle(kNozzleHover, true);
    }
    EXPECT_EQ(g.mNozzle, kNozzleHover) << bySwap;
    EXPECT_EQ(g.mWater, 500) << bySwap;
    if (bySwap) {
      for (std::int32_t i = 0; i < 10; ++i) g.movement();
      EXPECT_EQ(g.mSwapProgress, 1.0f);
      EXPECT_EQ(g.mSwapSpeed, 0.0f);
      g.startNozzleSwap();
      for (std::int32_t i = 0; i < 12; ++i) g.movement();
      EXPECT_EQ(g.mSwapProgress, 0.0f);
    } else {
      g.changeNozzle(kNozzleSpray, true);
    }
    EXPECT_EQ(g.mNozzle, kNozzleSpray) << bySwap;
    EXPECT_NEAR(g.mWater, 1050, 1) << bySwap;
    EXPECT_EQ(g.mSecondNozzle, kNozzleHover) << bySwap;
  }
  // A tank of 0 has no fill ratio (0 / 0, or water / 0): the new tank starts empty, and a ratio
  // that is not a number never becomes a water amount.
  GunPlayer p;
  TWaterGun& g = p.gun();
  g.mParams.mNozzle[Set::kSpray].mAmountMax.set(0);
  for (const std::int32_t water : {0, 700}) {
    g.changeNozzle(kNozzleSpray, true);
    g.mWater = water;
    g.changeNozzle(kNozzleRocket, true);
    EXPECT_EQ(g.mWater, 0) << water;
  }
  g.setWaterRatio(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(g.mWater, 0);
  g.setWaterRatio(std::numeric_limits<float>::infinity());
  EXPECT_EQ(g.mWater, 0);
  g.setWaterRatio(0.5f);
  EXPECT_EQ(g.mWater, 1050);
}

TEST(PlayerWaterGun, NozzleFilesNumbersThatAreNotFiniteOrDivideByZeroGetTheirDefaults) {
  // Each case is one bad value in one file; the load's checks put the default back, and the gun
  // behaves as with the default: the spray nozzle sprays one drop a frame at full R (a mNum that is
  // not a number never became a drop count), sprays nothing without R (an endless mEmitPowScale
  // times a ratio of 0 is not a full ratio), and the rocket's charge fills for 91 frames before it
  // fires (a charge limit of 0 fired at once with a charge fraction 0 / 0).
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::int32_t block;
    TParamT<float> ruvio::TWaterNozzleParams::*value;
    float bad, good;
  };
  const Case cases[] = {
      {"mNum NaN", Set::kSpray, &ruvio::TWaterNozzleParams::mNum, kNaN, 1.0f},
      {"mEmitPowScale inf", Set::kSpray, &ruvio::TWaterNozzleParams::mEmitPowScale, kInf, 10.0f},
      {"mEmitPowScale -inf", Set::kSpray, &ruvio::TWaterNozzleParams::mEmitPowScale, -kInf, 10.0f},
      {"mInsidePressureMax 0", Set::kRocket, &ruvio::TWaterNozzleParams::mInsidePressureMax, 0.0f, 4500.0f},
      {"mInsidePressureMax NaN", Set::kRocket, &ruvio::TWaterNozzleParams::mInsidePressureMax, kNaN, 4500.0f},
  };
  for (const Case& c : cases) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    (g.mParams.mNozzle[c.block].*c.value).set(c.bad);
    EXPECT_GE(g.mParams.checkValues(), 1) << c.what;
    EXPECT_EQ((g.mParams.mNozzle[c.block].*c.value).get(), c.good) << c.what;
    if (c.block == Set::kSpray) {
      g.changeNozzle(kNozzleSpray, true);
      p.frame(0.0f);
      EXPECT_EQ(int(g.mEmitted), 0) << c.what << ": no R";
      p.frame(1.0f);
      EXPECT_EQ(int(g.mEmitted), 1) << c.what << ": full R";
    } else {
      g.changeNozzle(kNozzleRocket, true);
      for (std::int32_t k = 1; k <= 90; ++k) {
        p.frame(1.0f);
        ASSERT_EQ(int(g.mEmitted), 0) << c.what << " frame " << k;
      }
      p.frame(1.0f);
      EXPECT_GT(int(g.mEmitted), 0) << c.what;
    }
  }
}

TEST(PlayerWaterGun, DemoModesStopTheSprayOnlyOutsideTheJapaneseBehaviour) {
  static TRuvDirector* const director = new TRuvDirector();
  const bool western = port::game_behaviour() != port::kBehaviourJapan;
  for (std::uint8_t mode = 0; mode <= 5; ++mode) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    director->mDemoState = mode;
    p.frame(1.0f);
    const bool stopped = western && mode >= 1 && mode <= 4;
    EXPECT_EQ(g.isEmitting(), !stopped) << int(mode);
    // The nozzle's own pressure is there either way.
    EXPECT_GT(g.getCurrentNozzle()->mSprayRatio, 0.0f) << int(mode);
  }
  director->mDemoState = 0;
}

TEST(PlayerWaterGun, EmptyTankSpraysNothing) {
  for (const std::uint8_t kind : {kNozzleSpray, kNozzleRocket, kNozzlePlain, kNozzleHover, kNozzleTurbo}) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    g.changeNozzle(kind, true);
    if (kind == kNozzleRocket) {
      for (std::int32_t k = 0; k < 20; ++k) p.frame(1.0f);
      ASSERT_GT(g.getTriggerCharge(), 0.0f);
    }
    g.mWater = 0;
    standin::clearPlayerCalls();
    player_sounds::Reset();
    for (std::int32_t k = 0; k < 120; ++k) {
      p.frame(1.0f, 0x120, k == 3 ? 0x100 : 0);
      ASSERT_EQ(g.mEmitted, 0) << int(kind) << " " << k;
      ASSERT_FALSE(g.isEmitting()) << int(kind) << " " << k;
      ASSERT_EQ(g.getTriggerCharge(), 0.0f) << int(kind) << " " << k;
    }
    EXPECT_EQ(g.mWater, 0);
    EXPECT_EQ(player_sounds::Sounds(), 0u) << int(kind);
    EXPECT_FALSE(g.loseWater());
  }
}

TEST(PlayerWaterGun, ScriptChangesTheNozzleOrPutsOnTheHelmet) {
  // "changeNozzle" (kind): 7 is the diver helmet and leaves the gun alone; other kinds change the
  // nozzle with the refill flag, the tank rescaled; a kind outside the six changes nothing.
  GunPlayer p;
  gPlayerCurrent = gPlayer = &p;
  TWaterGun& g = p.gun();
  g.mParams.mNozzle[Set::kHover].mAmountMax.set(1000);
  g.mWater = 1050;
  const auto run = [](std::int32_t kind) {
    const script_test::ScriptRun ran = script_test::RunEventScript(
        [kind](kvr::fixtures::ScriptAsm& a) { a.pushInt(kind).native("changeNozzle", 1); }, "gun.sb");
    EXPECT_EQ(ran.count, 1) << kind;
    return ran.top.mInt;
  };
  EXPECT_EQ(run(4), 0);
  EXPECT_EQ(g.mNozzle, kNozzleHover);
  EXPECT_EQ(g.mSwapProgress, 1.0f);
  EXPECT_EQ(g.mWater, 500);
  for (const std::int32_t kind : {7, 9, -1}) {
    EXPECT_EQ(run(kind), 0);
    EXPECT_EQ(g.mNozzle, kNozzleHover) << kind;
    EXPECT_EQ(g.mWater, 500) << kind;
  }
  clearPlayerGlobals();
}

TEST(PlayerWaterGun, MuzzleSitsOnTheBodysNozzleJoint) {
  // Over the hero archive: the body placed on an upright backpack joint at (100, 50, 200) leans by
  // -6144 (|m[1][0]| is 0); the spray nozzle hangs on the body's "nozzle_center" (0, 60, -40) and
  // its muzzle lies (0, 0, 40) further: (0, 60, 0) turned about z by a. The spray direction is the
  // muzzle's x axis, (cos a, sin a, 0).
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  GunPlayer p;
  ::testing::internal::CaptureStdout();
  p.initValues();
  ::testing::internal::GetCapturedStdout();
  TWaterGun& g = p.gun();
  ASSERT_NE(g.mBody, nullptr);
  ASSERT_NE(g.getNozzleMatrix(), nullptr);
  for (std::uint8_t kind = 0; kind < kNozzleKinds; ++kind) EXPECT_NE(g.mNozzles[kind]->mModel, nullptr) << int(kind);
  Mtx back;
  MTXMakeTranslation(back, 100.0f, 50.0f, 200.0f);
  g.setBodyMatrix(back);
  g.calcModels();
  const double a = -6144.0 / 32768.0 * 3.14159265358979323846;
  const double mx = 100.0 - 60.0 * std::sin(a), my = 50.0 + 60.0 * std::cos(a);
  ASSERT_NE(g.getMuzzleMatrix(0), nullptr);
  EXPECT_NEAR(g.mMuzzlePos[0].x, mx, 0.05);
  EXPECT_NEAR(g.mMuzzlePos[0].y, my, 0.05);
  EXPECT_NEAR(g.mMuzzlePos[0].z, 200.0, 0.05);
  Vec pos, dir, velocity;
  p.mVelocity = {8.0f, 3.0f, -16.0f};
  g.getEmitPosDirSpeed(0, &pos, &dir, &velocity);
  EXPECT_NEAR(dir.x, std::cos(a), 1e-3);
  EXPECT_NEAR(dir.y, std::sin(a), 1e-3);
  EXPECT_NEAR(dir.z, 0.0, 1e-3);
  EXPECT_EQ(velocity.x, 1.0f);
  EXPECT_EQ(velocity.y, 0.0f);
  EXPECT_EQ(velocity.z, -2.0f);
  // The spray nozzle has one muzzle, the plain one two; the mouth has none of a model.
  EXPECT_EQ(g.getMuzzleMatrix(1), nullptr);
  g.changeNozzle(kNozzlePlain, true);
  g.calcModels();
  EXPECT_NE(g.getMuzzleMatrix(1), nullptr);
  g.changeNozzle(kNozzleTarboMouth, true);
  EXPECT_EQ(g.getMuzzleMatrix(0), nullptr);
}

// The player and its gun with their models from the hero archive (which must stay mounted).
void initModels(GunPlayer& p) {
  ::testing::internal::CaptureStdout();
  p.initValues();
  ::testing::internal::GetCapturedStdout();
}

float bodyFrames(const char* name) {
  for (const kvr::fixtures::BackpackBodyAnim& a : kvr::fixtures::kBackpackBodyAnims) {
    if (std::string(a.name) == name) return a.frames;
  }
  return -1.0f;
}

TEST(PlayerWaterGun, BodyShowsThePumpOrTheHousingFrozen) {
  // The player's arm stands at frame 7 of its animation. A closed housing (ratio 0) under spray
  // state 0 or 1 shows a pump at that frame, chosen by the status number (low nine bits), the
  // water, then the hand-pump animation 51; an open one closes by 0.1 and shows the housing at
  // its end x ratio; another spray state (delay run out) opens it by 0.005.
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  struct Case {
    std::uint32_t status;
    bool inWater;
    std::uint16_t row;
    std::int32_t spray;
    float ratio;
    const char* shown;
    float frameOrShare;  // the frame, or the share of the housing's end
    float ratioAfter;
  };
  const Case cases[] = {
      {0x00000168, true, 51, 0, 0.0f, "wg_fepmp", 7.0f, 0.0f},
      {0x0C40016C, false, 0, 1, 0.0f, "wg_fepmp", 7.0f, 0.0f},
      {0x0000016D, true, 51, 0, 0.0f, "wg_swpmp", 7.0f, 0.0f},
      {0x00000167, false, 51, 1, 0.0f, "wg_hgpmp", 7.0f, 0.0f},
      {0x00000167, false, 50, 0, 0.0f, "wg_pump", 7.0f, 0.0f},
      {0x00000168, true, 51, 0, 0.5f, "wg_house", 0.4f, 0.4f},
      {0x00000168, false, 0, 1, 0.05f, "wg_house", 0.0f, 0.0f},
      {0x00000168, false, 0, 2, 0.5f, "wg_house", 0.505f, 0.505f},
      {0x00000168, false, 0, 3, 1.0f, "wg_house", 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    GunPlayer p;
    initModels(p);
    TWaterGun& g = p.gun();
    ASSERT_NE(g.mBodyAnm, nullptr);
    ASSERT_NE(p.mModelSet, nullptr);
    p.mStatus = c.status;
    p.mFlags = TRuvio::kFlagBackpack | (c.inWater ? TRuvio::kFlagInWater : 0u);
    p.mModelSet->mCurrentRow = c.row;
    p.mModelSet->mFrameCtrls[0].mFrame = 7.0f;
    p.mSprayState = c.spray;
    g.mPumpRatio = c.ratio;
    g.mPumpDelayTimer = 0;
    TWaterGun::setCallbackOwner(nullptr);
    g.animateBody();
    EXPECT_EQ(TWaterGun::callbackOwner(), &g);
    EXPECT_TRUE(g.mBodyAnm->checkCurAnm(c.shown, 0)) << c.shown << " " << std::hex << c.status;
    const Z3DFramePlayer* ctrl = g.mBodyAnm->getAnmFrameCtrl(0);
    ASSERT_NE(ctrl, nullptr);
    const bool house = std::string(c.shown) == "wg_house";
    EXPECT_FLOAT_EQ(ctrl->mFrame, house ? bodyFrames(c.shown) * c.frameOrShare : c.frameOrShare) << c.shown;
    EXPECT_EQ(ctrl->mRate, 0.0f);
    EXPECT_FLOAT_EQ(g.mPumpRatio, c.ratioAfter) << c.shown;
    EXPECT_EQ(g.mPumpDelayTimer, c.ratio == 0.0f && c.spray <= 1 ? 360 : 0);
  }
  TWaterGun::setCallbackOwner(nullptr);
}

TEST(PlayerWaterGun, HousingFrameMovesTheNozzleJoint) {
  // The housing animation raises "nozzle_center" by 20 over its 40 frames: closing from 0.6 to 0.5
  // shows frame 20, half way, so with the body at the origin the joint stands 10 above rest.
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  GunPlayer p;
  initModels(p);
  TWaterGun& g = p.gun();
  ASSERT_NE(g.mBody, nullptr);
  g.mPumpRatio = 0.6f;
  g.animateBody();
  MTXMakeIdentity(g.mBody->mBaseMatrix);
  g.calcModels();
  const Mtx* centre = g.getNozzleMatrix();
  ASSERT_NE(centre, nullptr);
  EXPECT_NEAR((*centre)[0][3], kvr::fixtures::kBackpackNozzleCenter[0], 1e-3);
  EXPECT_NEAR((*centre)[1][3], kvr::fixtures::kBackpackNozzleCenter[1] + 10.0f, 1e-3);
  EXPECT_NEAR((*centre)[2][3], kvr::fixtures::kBackpackNozzleCenter[2], 1e-3);
  TWaterGun::setCallbackOwner(nullptr);
}

TEST(PlayerWaterGun, PumpDelayHoldsTheHousingClosed) {
  // Spray state 2 after pumping: 360 frames of nothing (the pump frame still shown), then the
  // housing opens by 0.005 a frame.
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  GunPlayer p;
  initModels(p);
  TWaterGun& g = p.gun();
  ASSERT_NE(g.mBodyAnm, nullptr);
  g.mPumpRatio = 0.0f;
  g.animateBody();
  ASSERT_TRUE(g.mBodyAnm->checkCurAnm("wg_pump", 0));
  p.mSprayState = 2;
  for (std::int32_t k = 0; k < 360; ++k) g.animateBody();
  EXPECT_EQ(g.mPumpRatio, 0.0f);
  EXPECT_TRUE(g.mBodyAnm->checkCurAnm("wg_pump", 0));
  g.animateBody();
  EXPECT_FLOAT_EQ(g.mPumpRatio, 0.005f);
  EXPECT_TRUE(g.mBodyAnm->checkCurAnm("wg_house", 0));
  EXPECT_FLOAT_EQ(g.mBodyAnm->getAnmFrameCtrl(0)->mFrame, 40.0f * 0.005f);
  TWaterGun::setCallbackOwner(nullptr);
}

TEST(PlayerWaterGun, JointHooksTurnTheNozzleJoints) {
  // Each nozzle model at the origin, calculated: a hooked joint's matrix is its offset times the
  // rotation. Angle -8192 is -45 degrees (c = 0.7071, s = -0.7071); 16384 is 90 degrees. The
  // spray and turbo necks turn by the elevation only when it is negative; the hover jets by minus
  // their tilts; the propeller about x by its angle. Without an owner nothing turns.
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  constexpr float h = 0.70710678f;
  struct Case {
    std::uint8_t kind;
    const char* joint;
    std::int16_t elevation;
    float tilt[2];
    std::int16_t propeller;
    bool owner;
    float m[3][3];  // the joint's expected rotation part
  };
  const Case cases[] = {
      {kNozzleSpray, "chn_muzzle_1", -8192, {0, 0}, 0, true, {{h, h, 0}, {-h, h, 0}, {0, 0, 1}}},
      {kNozzleSpray, "chn_muzzle_1", 8192, {0, 0}, 0, true, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {kNozzleSpray, "chn_muzzle_1", -8192, {0, 0}, 0, false, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {kNozzleTurbo, "jnt_back_nozzle_neck", -8192, {0, 0}, 0, true, {{h, h, 0}, {-h, h, 0}, {0, 0, 1}}},
      {kNozzleHover, "jnt_nozzle_L", 0, {8192, -8192}, 0, true, {{h, h, 0}, {-h, h, 0}, {0, 0, 1}}},
      {kNozzleHover, "jnt_nozzle_R", 0, {8192, -8192}, 0, true, {{h, -h, 0}, {h, h, 0}, {0, 0, 1}}},
      {kNozzleTurbo, "chn_back_nozzle_prop", -8192, {0, 0}, 16384, true, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {kNozzleTurbo, "chn_back_nozzle_prop", 0, {0, 0}, 16384, false, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    GunPlayer p;
    initModels(p);
    TWaterGun& g = p.gun();
    g.changeNozzle(c.kind, true);
    g.getCurrentNozzle()->mElevation = c.elevation;
    g.mHoverTilt[0] = c.tilt[0];
    g.mHoverTilt[1] = c.tilt[1];
    g.mPropellerAngle = c.propeller;
    TWaterGun::setCallbackOwner(c.owner ? &g : nullptr);
    Z3DModelInstance* model = g.mNozzles[c.kind]->mModel;
    ASSERT_NE(model, nullptr);
    const std::int32_t j = ruvio::jointIndex(model, c.joint);
    ASSERT_GE(j, 0) << c.joint;
    MTXMakeIdentity(model->mBaseMatrix);
    model->calcJointsAlt();
    const Mtx& m = model->mJointMatrices[j];
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(m[r][col], c.m[r][col], 1e-3) << c.joint << " " << c.elevation << " [" << r << "][" << col << "]";
      }
    }
  }
  TWaterGun::setCallbackOwner(nullptr);
}

TEST(PlayerWaterGun, TurnedNeckCarriesTheMuzzle) {
  // The turbo nozzle's muzzle hangs (0, 10, 35) under its neck at the model's origin: an elevation
  // of -16384 (down a quarter turn) brings it to (10, 0, 35), where the gun's muzzle position
  // follows it on the animation pass. A gun loading its models takes the hooks over at once (the
  // owner before may be a gun whose stage is gone).
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  GunPlayer before;
  TWaterGun::setCallbackOwner(&before.gun());
  GunPlayer p;
  initModels(p);
  TWaterGun& g = p.gun();
  EXPECT_EQ(TWaterGun::callbackOwner(), &g);
  g.changeNozzle(kNozzleTurbo, true);
  g.getCurrentNozzle()->mElevation = -16384;
  TWaterGun::setCallbackOwner(&g);
  Z3DModelInstance* nozzle = g.mNozzles[kNozzleTurbo]->mModel;
  ASSERT_NE(nozzle, nullptr);
  MTXMakeIdentity(nozzle->mBaseMatrix);
  nozzle->calcJointsAlt();
  const Mtx* muzzle = g.getMuzzleMatrix(0);
  ASSERT_NE(muzzle, nullptr);
  EXPECT_NEAR((*muzzle)[0][3], 10.0f, 1e-3);
  EXPECT_NEAR((*muzzle)[1][3], 0.0f, 1e-3);
  EXPECT_NEAR((*muzzle)[2][3], 35.0f, 1e-3);
  TWaterGun::setCallbackOwner(nullptr);
}

TEST(PlayerWaterGun, NozzleAnimationMachines) {
  // Nozzle animation N runs 20 + N frames. The trigger machine (rocket): fire (4) until it ends,
  // hold (2) while spraying, rest (3) until spraying again; swapping in, 0 frozen at
  // end x (2p - 1) until p reaches 1; swapping out, 1 frozen at end x (2 - 2p). The spray machine:
  // swaps pick 1 or 3 (in) and 0 or 2 (out) by the pump ratio against 0.5, frozen by the
  // progress; an open housing shows 4 at end x pump; closed: 7 until it ends, 5 while spraying,
  // 6 once not.
  Mounted archive(kvr::fixtures::hero_archive(kvr::fixtures::hero_files()));
  ASSERT_TRUE(archive.ok());
  struct Case {
    std::uint8_t kind;
    std::uint16_t state;
    float speed, progress, pump;
    bool emitting, ended;
    std::uint16_t stateAfter;
    std::int32_t anm;
    float frame;  // frozen there; -1: playing
    float pumpAfter;
  };
  const Case cases[] = {
      {kNozzleRocket, 0, 0, 0, 1, false, false, 0, 4, -1, 1},
      {kNozzleRocket, 0, 0, 0, 1, false, true, 1, 4, -1, 1},
      {kNozzleRocket, 1, 0, 0, 1, true, false, 1, 2, -1, 1},
      {kNozzleRocket, 1, 0, 0, 1, false, false, 2, 2, -1, 1},
      {kNozzleRocket, 2, 0, 0, 1, true, false, 0, 3, -1, 1},
      {kNozzleHover, 1, 0.1f, 0.75f, 1, true, false, 4, 0, 10, 1},
      {kNozzleTurbo, 4, 0.1f, 1.0f, 1, false, false, 0, 0, 20, 1},
      {kNozzlePlain, 0, -0.1f, 0.25f, 1, false, false, 3, 1, 31.5f, 1},
      {kNozzleSpray, 0, 0.1f, 0.25f, 0.6f, false, false, 4, 1, 10.5f, 0.6f},
      {kNozzleSpray, 0, 0.1f, 0.25f, 0.4f, false, false, 6, 3, 11.5f, 0.4f},
      {kNozzleSpray, 6, 0.1f, 0.25f, 0.6f, false, false, 6, 3, 11.5f, 0.6f},
      {kNozzleSpray, 0, -0.1f, 0.25f, 0.6f, false, false, 5, 0, 10, 0.6f},
      {kNozzleSpray, 0, -0.1f, 0.0f, 0.6f, false, false, 0, 0, 20, 0},
      {kNozzleSpray, 0, -0.1f, 0.0f, 0.4f, false, false, 2, 2, 22, 0},
      {kNozzleSpray, 3, 0, 0, 0.5f, true, false, 0, 4, 12, 0.5f},
      {kNozzleSpray, 0, 0, 0, 0, false, false, 2, 7, -1, 0},
      {kNozzleSpray, 2, 0, 0, 0, false, true, 3, 7, -1, 0},
      {kNozzleSpray, 3, 0, 0, 0, true, false, 3, 5, -1, 0},
      {kNozzleSpray, 3, 0, 0, 0, false, false, 8, 5, -1, 0},
      {kNozzleSpray, 8, 0, 0, 0, true, false, 2, 6, -1, 0},
  };
  for (const Case& c : cases) {
    GunPlayer p;
    initModels(p);
    TWaterGun& g = p.gun();
    g.changeNozzle(c.kind, true);
    TWaterNozzle& n = *g.getCurrentNozzle();
    ASSERT_NE(n.mAnm, nullptr) << int(c.kind);
    n.mAnmState = c.state;
    g.mPumpRatio = c.pump;
    if (c.ended) {
      n.animate(c.kind);
      ASSERT_EQ(n.mAnmState, c.state);
      Z3DFramePlayer* ctrl = n.mAnm->getAnmFrameCtrl(0);
      ctrl->mFrame = static_cast<float>(ctrl->mEnd);
    }
    g.mSwapSpeed = c.speed;
    g.mSwapProgress = c.progress;
    if (n.getKind() == TWaterNozzle::kTrigger) {
      static_cast<TWaterNozzleTrigger&>(n).mFireState = c.emitting ? TWaterNozzleTrigger::kFiring : TWaterNozzleTrigger::kIdle;
    } else {
      n.mSprayRatio = c.emitting ? 0.5f : 0.0f;
    }
    g.mWater = 100;
    ASSERT_EQ(g.isEmitting(), c.emitting);
    n.animate(c.kind);
    const std::string at = std::to_string(c.kind) + " state " + std::to_string(c.state);
    EXPECT_EQ(n.mAnmState, c.stateAfter) << at;
    EXPECT_EQ(n.mAnm->getCurAnmIndex(0), c.anm) << at;
    const Z3DFramePlayer* ctrl = n.mAnm->getAnmFrameCtrl(0);
    if (c.frame >= 0.0f) {
      EXPECT_EQ(ctrl->mRate, 0.0f) << at;
      EXPECT_FLOAT_EQ(ctrl->mFrame, c.frame) << at;
    } else {
      EXPECT_GT(ctrl->mRate, 0.0f) << at;
    }
    EXPECT_FLOAT_EQ(g.mPumpRatio, c.pumpAfter) << at;
  }
  // The plain machine runs only for the diving nozzle, the spray machine only for the main one.
  GunPlayer p;
  initModels(p);
  TWaterGun& g = p.gun();
  g.mSwapSpeed = 0.1f;
  g.mNozzlePlain.mAnmState = 1;
  g.mNozzlePlain.animate(kNozzleHover);
  EXPECT_EQ(g.mNozzlePlain.mAnmState, 1);
  g.mNozzleTarboMouth.mAnmState = 1;
  g.mNozzleTarboMouth.animate(kNozzleTarboMouth);
  EXPECT_EQ(g.mNozzleTarboMouth.mAnmState, 1);
}

TEST(PlayerWaterGun, AutomationReadsAndSetsTheTank) {
  GunPlayer p;
  gPlayerCurrent = gPlayer = &p;
  TWaterGun& g = p.gun();
  g.mParams.mNozzle[Set::kHover].mAmountMax.set(1000);
  g.mWater = 700;
  port::automation::GameState& state = automationGameState();
  port::automation::Player seen;
  ASSERT_TRUE(state.player(&seen));
  EXPECT_EQ(seen.water, 700.0f);
  EXPECT_EQ(seen.tank_capacity, 2100.0f);
  // Set: truncated, at most the tank, nothing for a value that is not a number.
  for (const auto& [value, water] : {std::pair{12.9f, 12}, std::pair{5000.0f, 2100}, std::pair{-3.0f, 0},
                                    std::pair{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    state.set_water(value);
    EXPECT_EQ(g.mWater, water) << value;
  }
  // A nozzle change fills the new tank.
  state.change_nozzle(kNozzleHover);
  EXPECT_EQ(g.mNozzle, kNozzleHover);
  EXPECT_EQ(g.mWater, 1000);
  ASSERT_TRUE(state.player(&seen));
  EXPECT_EQ(seen.tank_capacity, 1000.0f);
  clearPlayerGlobals();
}

TEST(PlayerWaterGun, InWaterOnlyAFullTankSpraysAndStaysFull) {
  // The player's gun step with R held: in water the gun sucks (150 x mSuckRate 0.1 = 15 a frame)
  // and sprays only when full (2090 + 15 fills it first), refilled after; on land it sprays and
  // pays (mDecRate 5 a drop).
  struct Case {
    bool inWater;
    std::int32_t water;
    std::int32_t after;
    bool sprays, sucked;
  };
  for (const Case c : {Case{true, 1000, 1015, false, true}, Case{true, 2100, 2100, true, true},
                       Case{true, 2090, 2100, true, true}, Case{false, 2100, 2095, true, false}}) {
    GunPlayer p;
    TWaterGun& g = p.gun();
    g.mParams.mNozzle[Set::kSpray].mDecRate.set(5);
    p.mFlags = TRuvio::kFlagBackpack | (c.inWater ? TRuvio::kFlagInWater : 0u);
    p.mInput.mRightLevel = 1.0f;
    g.mWater = c.water;
    p.updateWaterGun();
    EXPECT_EQ(g.mWater, c.after) << c.inWater << " " << c.water;
    EXPECT_EQ(g.mEmitted > 0, c.sprays) << c.inWater << " " << c.water;
    EXPECT_EQ((p.mFlags & TRuvio::kFlagSuckedWater) != 0, c.sucked) << c.inWater << " " << c.water;
    // The refill sound plays while the tank is not full after the suck.
    EXPECT_EQ(player_sounds::Sounds(15), c.sucked && c.after < 2100 ? 1u : 0u) << c.inWater << " " << c.water;
  }
}

TEST(PlayerWaterGun, ElevationChasesItsTarget) {
  // Not aiming, the target is -mLAngleBase (-4096), chased by a tenth a frame: -409.6 cut to -409,
  // then -409 + (-4096 + 409) x 0.1 = -777.7 cut to -777. Aiming (0x0C008220) with the stick fully
  // up adds 10000, which the limit 8192 cuts: 0.1 of the way from -777, 119.9 cut to 119. A chase
  // factor past 1 (a file's) stops at the limits.
  GunPlayer p;
  TWaterGun& g = p.gun();
  g.changeNozzle(kNozzlePlain, true);
  const auto step = [&](std::int16_t stickY) {
    TRuvioInput in;
    in.mStickY = stickY;
    g.readPad(in);
    return g.getCurrentNozzle()->getAngle();
  };
  EXPECT_EQ(step(0), -409);
  EXPECT_EQ(step(0), -777);
  p.mStatus = 0x0C008220;
  EXPECT_EQ(step(128), 119);
  g.mParams.mNozzle[Set::kPlain].mLAngleChase.set(1e30f);
  EXPECT_EQ(step(128), 8192);
  p.mStatus = TRuvio::kStatusWait;
  EXPECT_EQ(step(0), -8192);
}

}  // namespace
