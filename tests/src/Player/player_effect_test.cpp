// The player's effects over a real particle manager and synthetic effects: each routine's ids,
// bindings and settings, the refusals of ids without effects, the wave ring's fade, the bubble
// callback, the dive-in splash slots with their models from a hero archive, and the splash sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioModel.h"
#include "Player/SplashManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures;
namespace fm = kvr::fixtures::model;

// Every id the routines below make, each an endless synthetic effect; 7 has no resource.
constexpr std::int32_t kIds[] = {4,   5,   14,  15,  16,  17,  18,  21,  36,  37,  38,  39,  40,  41,  42,  43,
                                 44,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  64,  65,  81,  83,
                                 139, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 270, 273, 274, 275,
                                 276, 277, 278, 279, 280, 282, 283, 284, 285, 292, 294, 299, 468, 469, 472, 473,
                                 488, 489, 490};
// Length of the synthetic splash animation. The dive test expects the slots to free after half
// this many calls, so keep it even: 10 frames at 2 a call make 5 calls.
constexpr std::int32_t kSplashBckFrames = 10;

// The hero archive with the dive-in splash model and its joint animation.
fx::HeroFiles heroWithSplash() {
  fx::HeroFiles files = fx::hero_files();
  files.emplace_back("04_tobikomi/04_tobikomi.bmd", fm::model_file(fm::material_row(1)));
  // One joint with default tracks is enough, because the tests look only at the matrix the splash
  // is started with and at how long the animation runs.
  files.emplace_back("04_tobikomi/04_tobikomi.bck", fm::anim_joints({fm::JointTracks{}}, kSplashBckFrames));
  return files;
}

// A live emitter with the id worked out from its data. The emitter belongs to the emitter system,
// so the pointer must not be used after clearEffects().
struct Made {
  std::int32_t id;
  ZPAParticleEmitter* e;
};

// Gives each test a particle manager, a bank of synthetic effects and a player whose model comes
// from a mounted archive. Tests call a routine of the player and read the result back through
// made() or the request counters.
class PlayerEffectTest : public zpa_test::ParticleTest {
protected:
  void SetUp() override {
    // The test framework's trace list grows where the first traces are made: outside the test's
    // heap, which each test destroys.
    {
      // Four traces at once are more than the tests here nest (two, a row and an id), so the list
      // keeps room for them and does not grow again inside a test.
      SCOPED_TRACE("1");
      SCOPED_TRACE("2");
      SCOPED_TRACE("3");
      SCOPED_TRACE("4");
    }
    // The player's model set-up reads the sine table; a test before this one may have let its own go.
    if (gZMathSinCos.mSin == nullptr) {
      ASSERT_TRUE(ZMathInitSinCosTable(12));
    }
    // Has to follow the two steps above: what they allocate must outlive the heap that the base's
    // tear-down destroys.
    ParticleTest::SetUp();
    mZ3D.up();
    bank(256, 16);
    const fx::particle::ParticleFile endless;
    // The same endless file serves for every id. The effects are alike in content, and idOf()
    // tells them apart by the address of their loaded data.
    for (const std::int32_t id : kIds) add(endless, id);
    mManager.mEmitterSystem = &system(4096, 256, 8);
    mManager.initSlots(2);
    gParticleManager = &mManager;
    gParticleBank = &bank();
    // The archive and the particle globals are in place before initValues() runs, and its output
    // is kept in mLog so that the dive test can print it if a splash model is absent.
    mArchive = std::make_unique<Mounted>(fx::hero_archive(heroWithSplash()));
    ASSERT_TRUE(mArchive->ok());
    mPlayer = std::make_unique<TRuvio>();
    ::testing::internal::CaptureStdout();
    mPlayer->initValues();
    mLog = ::testing::internal::GetCapturedStdout();
    // Fatal checks, since joint(), firstJoint() and the splash tests dereference these two without
    // looking.
    ASSERT_NE(mPlayer->mModelSet, nullptr);
    ASSERT_NE(mPlayer->mEffect, nullptr);
    gPlayerCurrent = gPlayer = mPlayer.get();
    TRuvio& p = *mPlayer;
    // The expected values in the tests build on this state: the feet at height 0, the water
    // surface 50 above them, and a facing of 0x4000, which is a quarter turn.
    p.mPosition = {100.0f, 0.0f, 200.0f};
    p.mFacing = 0x4000;
    p.mFlags = 0;
    p.mWaterHeight = 50.0f;
    // Starts the request counts from zero, so the exact counts in the tests cover only their own
    // calls.
    clearPlayerEffectRequests();
  }
  // Undoes the set-up while the heap still exists. Members left to the fixture's destructor would
  // be released only after the base's tear-down, so each holder of heap memory is emptied here by
  // hand.
  void TearDown() override {
    gPlayerCurrent = gPlayer = nullptr;
    mPlayer.reset();
    mArchive.reset();
    gParticleManager = nullptr;
    gParticleBank = nullptr;
    mManager.initSlots(0);
    // The manager only borrows the system, so the link is cut before the system itself is released
    // below.
    mManager.mEmitterSystem = nullptr;
    mZ3D.down();
    // The game's allocations go to the current engine heap, which the base's tear-down destroys:
    // what this fixture holds from it goes first.
    mSystem.reset();
    mBank.reset();
    // Swapping with an empty temporary gives the storage back at once; clear() would keep the
    // capacity allocated. The log string below is emptied the same way.
    std::vector<std::vector<std::uint8_t>>().swap(mFiles);
    std::string().swap(mLog);
    ParticleTest::TearDown();
  }
  // Compares the emitter's data address with that of each registered resource and gives -1 if none
  // matches. The lookup is dereferenced directly, so every entry of kIds must have a resource;
  // that is why 7 must stay out of the list.
  std::int32_t idOf(const ZPAParticleEmitter* e) {
    for (const std::int32_t id : kIds) {
      if (bank().mResources.find(id)->mData[0] == e->mEmitterData) return id;
    }
    return -1;
  }
  // The live emitters, group by group in creation order.
  std::vector<Made> made() {
    std::vector<Made> out;
    for (const ZSPPtrList& g : system().mGroups) {
      for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) {
        auto* e = l->objectAs<ZPAParticleEmitter>();
        out.push_back({idOf(e), e});
      }
    }
    return out;
  }
  // Drops the manager's slots as well as the emitters, so that a case does not see what the one
  // before it made. Request counts are left alone and need clearPlayerEffectRequests().
  void clearEffects() {
    mManager.initSlots(2);
    system().destroyAllEmitters();
  }
  // This and firstJoint() give addresses for comparison with an emitter's follow target: the tests
  // check which matrix is followed, not what it contains.
  const Mtx* joint(std::uint8_t named) { return mPlayer->mModelSet->jointMatrix(named); }
  const Mtx* firstJoint() { return &mPlayer->mModelSet->mBody->mJointMatrices[1]; }
  void frame() {
    TGfxContext context;
    mManager.perform(kZSGPassCalc, context);
  }

  z3dtest::Z3DScope mZ3D;
  RuvioParticleManager mManager{"RuvioParticleManager"};
  std::unique_ptr<Mounted> mArchive;
  std::unique_ptr<TRuvio> mPlayer;
  std::string mLog;
};

// Marks a value as not given. NaN compares unequal to everything, itself included, so it has to be
// tested with std::isnan.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// What one emitter must be: its id, group (the mode's), the target it follows (null: none, then
// placed at `at`), its scales, rate, alpha and y turn where given.
struct Want {
  std::int32_t id;
  std::uint8_t group;
  const void* target;
  // Read only when the target is null. A row with neither target nor position fails, because a
  // comparison with NaN can't succeed; a row that follows something may leave {} here.
  Vec at = {kAny, kAny, kAny};
  // Checked in every row, as is turnY, so their defaults are real expectations: scale 1 and no
  // turn. Only rate (NaN) and alpha (-1) can be left unchecked.
  float scale = 1.0f;
  float rate = kAny;
  std::int16_t turnY = 0;
  int alpha = -1;
};

TEST_F(PlayerEffectTest, EachRoutineMakesItsIdsWithTheirBindingsAndScales) {
  TRuvio& p = *mPlayer;
  const Vec at{100.0f, 0.0f, 200.0f};
  const Vec surface{100.0f, 50.0f, 200.0f};
  const Vec point{1.0f, 2.0f, 3.0f};
  const Mtx* centre = joint(ruvio::kJointCenter);
  // Ground for the last slide row. With the water surface above the feet a slide makes nothing,
  // but on this kind of ground the same water height gives 274, 275 and 490.
  TCollisionTriangle slideGround;
  slideGround.mKind = 4;
  struct Row {
    const char* what;
    std::function<void()> run;
    std::vector<Want> want;
  };
  // Each want list must be in ascending id order, because the emitters found are sorted by id
  // before they are compared. Paired rows show one condition each: run spray at speed 40 includes
  // 52, at speed 30 it does not; jump dust turns with the facing, small jump dust keeps angle 0.
  const Row rows[] = {
      {"hit effect", [&] { p.emitHitEffect(); }, {{14, 0, &p.mJoint1Pos}}},
      {"water refill", [&] { p.emitWaterRefill(); }, {{15, 0, &p.mJoint1Pos}}},
      {"coin sparkle", [&] { p.emitCoinSparkle(point); }, {{55, 0, nullptr, point}, {56, 0, nullptr, point}}},
      {"jump dust", [&] { p.emitJumpDust(); },
       {{16, 0, nullptr, at, 1.0f, kAny, 0x4000}, {17, 0, nullptr, at, 1.0f, kAny, 0x4000}}},
      {"small jump dust", [&] { p.emitSmallJumpDust(); }, {{17, 0, nullptr, at, 0.7f}}},
      {"wall kick", [&] { p.emitWallKick(); }, {{57, 0, nullptr, {100.0f, 30.0f, 200.0f}, 1.2f}}},
      {"dive", [&] { p.emitDive(); }, {{83, 0, nullptr, at, 0.5f}}},
      {"pole slide", [&] { p.emitPoleSlide(); }, {{258, 1, &p.mPosition}}},
      {"big pole slide", [&] { p.emitPoleSlideBig(); }, {{258, 1, centre, {}, 0.8f}}},
      {"landing splash", [&] { p.emitLandingSplash(); }, {{260, 1, centre}}},
      {"big landing splash", [&] { p.emitBigLandingSplash(); },
       {{282, 1, centre}, {283, 1, centre}, {284, 1, centre}, {285, 1, centre}}},
      {"dirt drops, clean", [&] { p.emitDirtDrops(); }, {{261, 1, centre}, {262, 1, centre}}},
      // 51 x 1.75 / 255 = 0.35.
      {"dirt drops, dirty", [&] { p.mDirtiness = 51.0f; p.emitDirtDrops(); },
       {{261, 1, centre}, {262, 1, centre}, {294, 1, centre, {}, 1.0f, 0.35f}}},
      {"squish splash", [&] { p.emitSquishSplash(); }, {{276, 1, &p.mCenterPos}, {277, 1, &p.mCenterPos}}},
      {"electric shock", [&] { p.emitElectricShock(); },
       {{278, 1, &p.mCenterPos}, {279, 1, &p.mCenterPos}, {280, 1, &p.mCenterPos}}},
      {"shocked body", [&] { p.emitShockedBody(); }, {{139, 0, &p.mCenterPos}}},
      {"arrival ring", [&] { p.emitArrivalRing(); }, {{81, 0, &p.mCenterPos}}},
      {"sleep", [&] { p.emitSleepEffect(); }, {{292, 1, &p.mSleepPoint}}},
      {"wire spin", [&] { p.emitWireSpin(); }, {{270, 1, firstJoint()}}},
      {"water gun burst without the gun", [&] { p.emitWaterGunBurst(); },
       {{4, 0, nullptr, at}, {5, 0, nullptr, at}, {18, 0, nullptr, at}}},
      // 90 x 182.04445 = 16384.0 and -90 x 182.04445 = -16384.0.
      {"warp kind 1", [&] { p.emitWarpEffect(1, 90.0f); }, {{65, 0, nullptr, at, 1.0f, kAny, 0x4000}}},
      {"warp kind 0", [&] { p.emitWarpEffect(0, -90.0f); }, {{64, 0, nullptr, at, 1.0f, kAny, -0x4000}}},
      {"warp kind 2 without the gun", [&] { p.emitWarpEffect(2, 0.0f); },
       {{36, 0, centre},
        {37, 0, joint(ruvio::kJointHead)},
        {38, 0, joint(ruvio::kJointHead)},
        {39, 0, joint(ruvio::kJointHandR)},
        {40, 0, joint(ruvio::kJointHandL)},
        {41, 0, joint(ruvio::kChainFootR)},
        {42, 0, joint(ruvio::kJointFootR)},
        {43, 0, joint(ruvio::kChainFootL)},
        {44, 0, joint(ruvio::kJointFootL)}}},
      {"wave ring", [&] { p.mWaveAlpha = 200; p.emitWaveRing(); },
       {{265, 1, &p.mWaterSurfaceMtx, {}, 1.0f, kAny, 0, 200}}},
      {"wave rings in water", [&] { p.mFlags = 0x10000; p.updateWaveRing(); },
       {{266, 1, &p.mWaterSurfaceMtx}, {267, 1, &p.mWaterSurfaceMtx}, {489, 3, &p.mWaterSurfaceMtx}}},
      {"wave rings out of water", [&] { p.updateWaveRing(); },
       {{263, 1, &p.mWaterSurfaceMtx}, {264, 1, &p.mWaterSurfaceMtx}, {488, 3, &p.mWaterSurfaceMtx}}},
      // 51 x 0.5 / 255 = 0.1.
      {"goop drip in water", [&] { p.mDirtiness = 51.0f; p.mFlags = 0x10000; p.emitGoopDrip(); },
       {{299, 1, &p.mWaterSurfaceMtx, {}, 0.6f, 0.1f}}},
      {"run spray", [&] { p.mForwardSpeed = 40.0f; p.emitRunSpray(); },
       {{52, 0, nullptr, surface}, {53, 0, nullptr, surface}, {54, 0, nullptr, surface}}},
      {"run spray, slow", [&] { p.mForwardSpeed = 30.0f; p.emitRunSpray(); },
       {{53, 0, nullptr, surface}, {54, 0, nullptr, surface}}},
      {"air bubble", [&] { p.emitAirBubble(3); }, {{268, 1, &p.mHeadMtx}}},
      // Rate 0 + (20 - 0) / (40 - 0) x (0.5 - 0) = 0.25.
      {"body bubbles", [&] { p.mForwardSpeed = 20.0f; p.emitBodyBubbles(); }, {{273, 1, centre, {}, 1.0f, 0.25f}}},
      {"slide on dry ground", [&] { p.mWaterHeight = -1000.0f; p.emitSlide(); }, {{259, 1, firstJoint()}}},
      {"slide under the water surface", [&] { p.emitSlide(); }, {}},
      {"slide on kind 4", [&] { p.mGroundPoly = &slideGround; p.emitSlide(); },
       {{274, 1, centre}, {275, 1, centre}, {490, 3, centre}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    clearEffects();
    // Rows change these fields inside their lambdas, so all of them go back to the base state
    // first. A new row that writes another field must either add it here or be sure later rows do
    // not depend on it; mWaveAlpha, for one, is not reset.
    p.mFlags = 0;
    p.mDirtiness = 0.0f;
    p.mForwardSpeed = 0.0f;
    p.mWaterHeight = 50.0f;
    p.mGroundPoly = getNoGroundTriangle();
    r.run();
    std::vector<Made> got = made();
    std::sort(got.begin(), got.end(), [](const Made& a, const Made& b) { return a.id < b.id; });
    // Fatal, because the loop below indexes the want list by the emitters found. A wrong number
    // therefore ends the test and the later rows do not run.
    ASSERT_EQ(got.size(), r.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Want& w = r.want[i];
      const ZPAParticleEmitter& e = *got[i].e;
      SCOPED_TRACE(w.id);
      EXPECT_EQ(got[i].id, w.id);
      EXPECT_EQ(e.mGroup, w.group);
      EXPECT_EQ(e.followTarget(), w.target);
      if (w.target == nullptr) {
        EXPECT_FLOAT_EQ(e.mGlobalTranslation.x, w.at.x);
        EXPECT_FLOAT_EQ(e.mGlobalTranslation.y, w.at.y);
        EXPECT_FLOAT_EQ(e.mGlobalTranslation.z, w.at.z);
      }
      // One factor is expected on all three axes of the emitter and on both axes of its particles,
      // so a routine that scales only one of the two fails here.
      for (const float s : {e.mGlobalScale.x, e.mGlobalScale.y, e.mGlobalScale.z, e.mGlobalParticleScale[0],
                            e.mGlobalParticleScale[1]})
        EXPECT_FLOAT_EQ(s, w.scale);
      if (!std::isnan(w.rate)) {
        EXPECT_FLOAT_EQ(e.mRate, w.rate);
      }
      // Signed 16-bit angle with 0x4000 for 90 degrees. It is compared for followers too, which
      // must keep 0.
      EXPECT_EQ(e.mGlobalAngles[1], w.turnY);
      if (w.alpha >= 0) {
        EXPECT_EQ(e.mGlobalPrmColour.a, w.alpha);
      }
    }
  }
}

TEST_F(PlayerEffectTest, AnIdWithoutAnEffectMakesNoneAndIsLoggedOnce) {
  TRuvio& p = *mPlayer;
  ::testing::internal::CaptureStdout();
  // Id 7 lies inside the table but has no resource; 600 and -1 lie outside it on either side.
  // Repeating the three calls shows whether a message comes once or per call.
  for (int i = 0; i < 3; ++i) {
    p.emitAt(7, p.mPosition);
    p.emitAt(600, p.mPosition);
    p.emitAt(-1, p.mPosition);
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(made().empty());
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    // Restarting one character after each hit counts every occurrence, until find() reports npos.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // The log remembers across tests: each line is there once at most, never once per call.
  EXPECT_LE(count("player effect 7 has no particle resource"), 1u) << log;
  EXPECT_LE(count("is outside the particle table"), 1u) << log;
  // A request is counted even when no emitter comes of it. The two ids outside the table share one
  // counter, hence 3 x 2 = 6 below.
  EXPECT_EQ(playerEffectRequests(7), 3u);
  EXPECT_EQ(playerEffectRequests(600), 6u) << "every id outside the table counts as one";
}

TEST_F(PlayerEffectTest, TheWaveRingFadesByItsStepAndStopsAtZero) {
  TRuvio& p = *mPlayer;
  p.mStatus = 0x2000;  // a water status
  p.mForwardSpeed = 6.0f;  // above mWaveEmitSpeed 5
  p.updateWaveRing();
  // The loop below relies on starting from full alpha: 255 - 5 x 51 = 0.
  ASSERT_EQ(p.mWaveAlpha, 255);
  // Raising the ring also makes the other wave effects, so emitters and counts are cleared to
  // leave only what emitWaveRing() asks for.
  clearEffects();
  clearPlayerEffectRequests();
  // 255 = 51 x 5: the 51st frame shows alpha 5, then nothing is asked for.
  for (int f = 1; f <= 60; ++f) {
    p.emitWaveRing();
    if (f <= 51) {
      EXPECT_EQ(p.mWaveAlpha, 255 - 5 * f) << f;
      frame();
    }
  }
  // The loop makes 60 calls, but the last 9 find alpha 0 and request nothing. The alpha must also
  // stay at 0 and not go below it.
  EXPECT_EQ(playerEffectRequests(265), 51u);
  EXPECT_EQ(p.mWaveAlpha, 0);
  // Out of a water status the ring is not raised.
  p.mStatus = TRuvio::kStatusWalk;
  p.updateWaveRing();
  EXPECT_EQ(p.mWaveAlpha, 0);
}

TEST_F(PlayerEffectTest, BubblesBurstAboveTheWaterSurfaceIntoARipple) {
  TRuvio& p = *mPlayer;
  p.emitAirBubble(0);
  std::vector<Made> got = made();
  ASSERT_EQ(got.size(), 1u);
  // The callback is used after clearEffects() has removed the emitter it was read from, so it has
  // to outlive that emitter.
  ZPAParticleCallback* bubble = got[0].e->mParticleCallback;
  ASSERT_NE(bubble, nullptr);
  struct Case {
    float y;
    std::uint32_t flags;
    bool bursts;
  } cases[] = {{49.0f, 0, false}, {51.0f, 0, true}, {51.0f, TRuvio::kFlagHelmet, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    clearEffects();
    p.mFlags = c.flags;
    ZPAParticle particle;
    particle.mBasePosition = {10.0f, c.y, 20.0f};
    // Called with no emitter, so the callback has to decide from the particle and the player
    // alone.
    bubble->atCalc(nullptr, &particle);
    EXPECT_EQ((particle.mStatus & kZPAParticleDelete) != 0, c.bursts);
    got = made();
    ASSERT_EQ(got.size(), c.bursts ? 1u : 0u);
    if (c.bursts) {
      EXPECT_EQ(got[0].id, 51);
      EXPECT_FLOAT_EQ(got[0].e->mGlobalTranslation.y, c.y);
    }
  }
}

// ---- The dive-in splash -----------------------------------------------------------------------------

TEST_F(PlayerEffectTest, ADeepDiveScalesTheSplashByItsSpeedAndAThirdFindsBothSlotsBusy) {
  TRuvio& p = *mPlayer;
  TRuvioEffect& fxo = *p.mEffect;
  ASSERT_NE(fxo.mSlots[0].model, nullptr) << mLog;
  ASSERT_NE(fxo.mSlots[1].model, nullptr);
  MTXMakeTranslation(p.mWaterSurfaceMtx, 100.0f, 50.0f, 200.0f);
  p.mGroundHeight = -500.0f;
  p.mRoofHeight = 9999999.0f;
  // Refused: slower than mJumpIntoMdlEffectSpY (10), or roof and ground under 50 apart.
  p.mVelocity.y = -9.0f;
  EXPECT_EQ(fxo.startDeepSplash(&p), -1);
  p.mVelocity.y = -40.0f;
  // Roof and ground are now 49 apart (-451 and -500), just under the limit, while the speed of 40
  // is high enough; only the gap can refuse this one.
  p.mRoofHeight = -451.0f;
  EXPECT_EQ(fxo.startDeepSplash(&p), -1);
  p.mRoofHeight = 9999999.0f;
  // A refused start must not take a slot.
  EXPECT_FALSE(p.isSplashPlaying());

  // Speed 40: t = (40 - 20) / (50 - 20), scale 0.75 + t x 1.
  const float t = (40.0f - 20.0f) / (50.0f - 20.0f);
  // Here t is 20 / 30 = 0.667, so the scale is about 1.417.
  const float scale = 0.75f + t * 1.0f;
  EXPECT_EQ(fxo.startDeepSplash(&p), 0);
  EXPECT_TRUE(p.isSplashPlaying());
  // A reference to the live matrix, not a copy, so the check after the third dive sees any change
  // made to it.
  const Mtx& m0 = fxo.mSlots[0].model->mModel->mBaseMatrix;
  EXPECT_FLOAT_EQ(m0[0][0], scale);
  EXPECT_FLOAT_EQ(m0[1][1], scale);
  EXPECT_FLOAT_EQ(m0[2][2], scale);
  EXPECT_FLOAT_EQ(m0[1][3], 50.0f);
  EXPECT_EQ(fxo.startShallowSplash(&p), 1);
  const Mtx& m1 = fxo.mSlots[1].model->mModel->mBaseMatrix;
  // The shallow splash is flattened, with its height scaled by half as much as its width, although
  // the speed is still 40.
  EXPECT_FLOAT_EQ(m1[0][0], 0.8f);
  EXPECT_FLOAT_EQ(m1[1][1], 0.4f);
  EXPECT_FLOAT_EQ(m1[2][2], 0.8f);
  // The third dive: both slots play, no model is started and nothing moves.
  Mtx before;
  // Snapshot for the comparison below, which would mean nothing against the reference itself.
  MTXCopyMatrix(m0, before);
  EXPECT_EQ(fxo.startDeepSplash(&p), -1);
  EXPECT_EQ(fxo.startShallowSplash(&p), -1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m0[r][c], before[r][c]);

  // The slots free as the animation (10 frames, 2 a game frame) stops.
  int frames = 0;
  // The cap of 100 makes an animation that does not stop fail the count below instead of hanging
  // the test.
  while (p.isSplashPlaying() && frames < 100) {
    fxo.perform(0x2);
    ++frames;
  }
  EXPECT_EQ(frames, kSplashBckFrames / 2);
  // With both slots free again the search starts over at the first one, so the index is 0.
  EXPECT_EQ(fxo.startDeepSplash(&p), 0);
}

TEST_F(PlayerEffectTest, EnteringWaterPicksTheSplashByDepthAndSpeed) {
  TRuvio& p = *mPlayer;
  MTXMakeTranslation(p.mWaterSurfaceMtx, 100.0f, 50.0f, 200.0f);
  p.mGroundHeight = -500.0f;
  // The water flag, now or in the previous flags, selects the shallow splash. Otherwise a speed of
  // 40 gives the deep one, where status 0x200 leaves out 47, and a speed of 5 is under the minimum
  // of 10 for the model, so only particles appear.
  struct Case {
    const char* what;
    std::uint32_t flags, prevFlags, status;
    float vy;
    std::vector<std::int32_t> ids;
    bool model;
  } cases[] = {
      {"shallow", 0x10000, 0, 0x880, -40.0f, {49}, true},
      {"was shallow before the area checks", 0, 0x10000, 0x880, -40.0f, {49}, true},
      {"deep and fast", 0, 0, 0x880, -40.0f, {47, 48, 468}, true},
      {"deep and fast, surface status", 0, 0, 0x200, -40.0f, {48, 468}, true},
      {"deep and slow", 0, 0, 0x880, -5.0f, {49, 50, 469}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearEffects();
    // clearEffects() does not touch the model slots. Left busy by the earlier cases, they would
    // make isSplashPlaying() true in the last case, which expects no model.
    for (auto& s : p.mEffect->mSlots) s.active = 0;
    p.mFlags = c.flags;
    p.mPrevFlags = c.prevFlags;
    p.mStatus = c.status;
    p.mVelocity.y = c.vy;
    p.emitWaterEntry();
    std::vector<Made> got = made();
    std::vector<std::int32_t> ids;
    for (const Made& m : got) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
    for (const Made& m : got) {
      EXPECT_EQ(m.e->mGroup, m.id >= 468 ? 2 : 0) << m.id;
      EXPECT_FLOAT_EQ(m.e->mGlobalTranslation.y, 50.0f) << "at the water surface";
    }
    EXPECT_EQ(p.isSplashPlaying(), c.model);
  }
}

// ---- Splash sprites ----------------------------------------------------------------------------------

// The view looks down -z from the origin: a point's depth is its z.
TEST_F(PlayerEffectTest, SplashSpritesDieNearerThan250OrPast3000AndNoneInALockedArea) {
  ::testing::internal::CaptureStdout();
  SplashManager s;
  s.init();
  auto director = std::make_unique<TRuvDirector>();
  director->mArea = 2;
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(SplashManager::current(), nullptr) << "a new stage forgets the last one's manager";
  // Creating the director cleared the current manager, so init() has to run again to register this
  // one.
  s.init();
  EXPECT_EQ(SplashManager::current(), &s);
  EXPECT_EQ(s.freeCount(), 64);
  // An acceleration per sixtieth of a second grows with the square of the frame's length: at two
  // sixtieths a frame it would be -0.5 x 2 x 2 = -2.
  EXPECT_FLOAT_EQ(s.mGravity, -0.5f * getSixtiethsPerFrame() * getSixtiethsPerFrame());
  struct Case {
    float z;
    bool lives;
  } cases[] = {{-249.0f, false}, {-251.0f, true}, {-2999.0f, true}, {-3001.0f, false}};
  // All four are accepted, even those at a refused depth: the distance limits are applied in the
  // view pass, not in add().
  for (const Case& c : cases) ASSERT_TRUE(s.add({0.0f, 0.0f, c.z}, 5.0f));
  TGfxContext context;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) context.view[r][k] = r == k ? 1.0f : 0.0f;
  s.perform(kZSGPassViewCalc, context);
  // Two quads, each centred on its point with half size 50 at birth.
  ASSERT_EQ(s.mQuads.quadCount(), 2);
  const auto* corners = reinterpret_cast<const float*>(s.mQuads.positions(s.mQuads.bufferIndex()));
  // The first quad belongs to the second case, at depth 251, since the nearer sprite was dropped.
  // This corner is its upper left one.
  EXPECT_FLOAT_EQ(corners[0], -50.0f);
  EXPECT_FLOAT_EQ(corners[1], 50.0f);
  EXPECT_FLOAT_EQ(corners[2], -251.0f);
  const std::uint8_t* colour = s.mQuads.colours(s.mQuads.bufferIndex());
  EXPECT_EQ(colour[0], 255);
  EXPECT_EQ(colour[3], 255) << "alpha 16 x 255 / 16";
  int alive = 0;
  // Counts by life, because a sprite killed in the view pass stays in the active list until the
  // next movement pass.
  for (ZSPPtrLink* l = s.mActive.first(); l != nullptr; l = l->next())
    alive += l->objectAs<SplashManager::TNode>()->splash.life != 0 ? 1 : 0;
  EXPECT_EQ(alive, 2);
  // The movement pass frees the two killed ones; the others fall: speed 5 + gravity.
  s.perform(kZSGPassCalc, context);
  EXPECT_EQ(s.activeCount(), 2);
  const SplashManager::TSplash& first = s.mActive.first()->objectAs<SplashManager::TNode>()->splash;
  EXPECT_FLOAT_EQ(first.speedY, 5.0f + s.mGravity);
  // Gravity is added to the speed before the position moves, so the first step already uses the
  // reduced speed.
  EXPECT_FLOAT_EQ(first.position.y, 5.0f + s.mGravity);
  EXPECT_EQ(first.life, 15);
  // Grown by (16 - 15) / 16 x 100, faded to 15 x 255 / 16 = 239.
  s.perform(kZSGPassViewCalc, context);
  // Both pointers are fetched again because the quads were rebuilt and the buffer index may have
  // changed.
  corners = reinterpret_cast<const float*>(s.mQuads.positions(s.mQuads.bufferIndex()));
  colour = s.mQuads.colours(s.mQuads.bufferIndex());
  // The half size is now 50 + 6.25 = 56.25.
  EXPECT_FLOAT_EQ(corners[0], -(50.0f + 100.0f / 16.0f));
  EXPECT_EQ(colour[3], 239);
  // One movement pass has already taken life from 16 to 15, so 15 more bring it to 0 and return
  // the nodes.
  for (int f = 0; f < 15; ++f) s.perform(kZSGPassCalc, context);
  EXPECT_EQ(s.freeCount(), 64) << "16 frames of life";

  // A movement-locked area makes none.
  director->mArea = 16;
  EXPECT_FALSE(s.add({0.0f, 0.0f, -500.0f}, 5.0f));
  EXPECT_EQ(s.freeCount(), 64);
  director->mArea = 2;  // (areas 0 and 1 would end the title movie as the director goes)
  EXPECT_TRUE(s.add({0.0f, 0.0f, -500.0f}, 5.0f));
  // The pool runs out at 64.
  for (int i = 1; i < 64; ++i) ASSERT_TRUE(s.add({0.0f, 0.0f, -500.0f}, 5.0f));
  EXPECT_FALSE(s.add({0.0f, 0.0f, -500.0f}, 5.0f));
  ::testing::internal::CaptureStdout();
  director.reset();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(SplashManager::current(), nullptr);
}

// Sunk past the sinking goop's time the player dies with the goop-step pair, both effects, laid
// along the ground's normal; on the other frames of the 20 it shows nothing.
TEST_F(PlayerEffectTest, SinkingToDeathInGoopShowsBothGoopStepEffects) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  gParticleManager = &mManager;  // a new stage forgets the last one's
  TRuvio& p = *mPlayer;
  TCollisionTriangle floor;
  floor.mNormal = {0.0f, 1.0f, 0.0f};
  // Sinking exactly this far already counts as too deep, so one call of checkGoopSinking() is
  // enough to kill.
  const float sinkTime = static_cast<float>(p.mParams.mGraffito.mSinkTime.get());
  struct Case {
    std::uint32_t tick;
    std::vector<std::int32_t> ids;
  } cases[] = {{40, {472, 473}}, {41, {}}};
  for (const Case& c : cases) {
    clearEffects();
    director->mTick = c.tick;
    p.mGroundPoly = &floor;
    p.mGroundHeight = p.mPosition.y;
    p.mGoopKind = 0;
    // Plain assignment also removes the dead flag left by the previous case, so each case has to
    // bring the death about itself.
    p.mFlags = TRuvio::kFlagOnGoop;
    p.mHealth = 0;
    p.mSinkAmount = sinkTime;
    p.mStatus = TRuvio::kStatusWait;
    p.checkGoopSinking();
    EXPECT_NE(p.mFlags & TRuvio::kFlagDead, 0u) << "tick " << c.tick;
    std::vector<std::int32_t> ids;
    for (const Made& m : made()) {
      ids.push_back(m.id);
      EXPECT_FLOAT_EQ(m.e->mGlobalTranslation.x, p.mPosition.x) << m.id;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << "tick " << c.tick;
  }
}

}  // namespace
