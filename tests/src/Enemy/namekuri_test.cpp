// The goop blobs over a synthetic stage with the real player: the life timer and its swell, water
// on the ground and in the air, the leap on its animation frame, the wait on a wall, the bottle
// by the player's tank, the body colours, the hiding attack, the script ids and the factory.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/NameKuri.h"
#include "Enemy/SceneScreenTexture.h"
#include "Enemy/WalkerHook.h"
#include "MapObj/Item.h"
#include "Player/Ruvio.h"
#include "Player/WaterGun.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Enemy/family_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;
using family_test::bckOf;
using family_test::passes;
using minor_test::MinorStage;

using BlobPool = family_test::FamilyPool<NameKuriManager, NameKuriParams, NameKuri>;

// Animation lengths by index: defeat, washed, splat, leap (past its frame 62), land, appear, turn,
// crawl.
const std::vector<std::int16_t> kBlobAnims = {20, 20, 20, 100, 20, 10, 30, 40};
constexpr std::uint32_t kNoRewardEurope = 0x40000;
constexpr std::uint32_t kFatalEurope = 0x20000;
std::uint32_t flag(std::uint32_t european) { return TGenericEnemy::regionalLiveFlag(european); }

// The stage, the blobs' folder and the goop layer; the player far off (out of sight) unless moved.
struct BlobStage {
  BlobStage() : folder("blobtest", "name.bmd", kBlobAnims) {
    player = &s.stage.player({2500.0f, 0.0f, 2500.0f});
    player->mGroundPoly = getNoGroundTriangle();
    port::game_srand(12345);
  }
  bool ok() const { return s.loaded && folder.ok() && goop.ok(); }
  MinorStage s;
  family_test::CharacterFolder folder;
  family_test::GoopScope goop;
  TRuvio* player = nullptr;
};

// Left alone the blob lives 2000 frames: from its 1901st frame it swells by 1 % a frame until it is
// twice its body size, and its 2001st frame kills it; the die nerve leaves the defeat stamp.
TEST(NameKuriLife, SwellsFromFrame1900ToTwiceItsSizeAndDiesAt2001WithAStamp) {
  BlobStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  ASSERT_NE(pool.manager.mStampIndex, 0);
  NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
  ASSERT_EQ(e.mBehaviourFlags, 0x3Au);
  // Held in place: the timer is what is watched, not the walk.
  e.mMoveSpeed = 0.0f;
  st.goop.clearStamps();
  const float body = e.mBodyScale;
  float expected = body;
  int killedAt = -1;
  for (int f = 1; f <= 2001 && killedAt < 0; ++f) {
    const float before = e.mScale.x;
    e.control();
    if (f >= 1901 && before < 2.0f * body) expected = before * 1.01f;
    ASSERT_FLOAT_EQ(e.mScale.x, expected) << "frame " << f;
    EXPECT_EQ(e.mScale.y, e.mScale.x);
    if (nerveOf(e) == TMinorEnemyNerveDie::get()) killedAt = f;
  }
  EXPECT_EQ(killedAt, 2001);
  EXPECT_GE(e.mScale.x, 2.0f * body);
  EXPECT_LT(e.mScale.x, 2.0f * body * 1.01f) << "no swell once twice the size";
  EXPECT_EQ(st.goop.stamps(pool.manager), 0);
  e.control();
  EXPECT_EQ(st.goop.stamps(pool.manager), 1) << "the die nerve's stamp";
  EXPECT_EQ(e.mLiveFlag & flag(kFatalEurope), 0u);
}

// Water: a blob on the ground is washed away at once whatever its hit points (no stamp, floaty
// gravity 0.01, no rewards); in the air it takes the drop's power and one more point, stamps, and
// dies only when its points are spent; spinning it ignores water.
TEST(NameKuriWater, OnTheGroundWashedAwayAtOnceInTheAirTheDamagePath) {
  struct Case {
    const char* what;
    bool airborne;
    std::uint8_t hitPoints;
    bool spinning;
    bool diesAtOnce;
    int stamps;
    std::uint8_t pointsLeft;
  } cases[] = {
      {"ground, 3 points", false, 3, false, true, 0, 0},
      {"ground, 1 point", false, 1, false, true, 0, 0},
      {"air, 3 points", true, 3, false, false, 1, 1},
      {"air, 2 points", true, 2, false, true, 1, 0},
      {"spinning", false, 3, true, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlobStage st;
    ASSERT_TRUE(st.ok());
    BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
    pool.params().mSLHitPointMax.set(c.hitPoints);
    NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
    e.mMoveSpeed = 0.0f;
    passes(e, 2);
    ASSERT_EQ(e.mHitPoints, c.hitPoints);
    if (c.spinning) e.mSpine->pushNerve(TMinorEnemyNerveSpinJump::get());
    if (c.airborne) {
      e.mPosition.y = 400.0f;
      e.mVelocity = {0.0f, 5.0f, 0.0f};
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    }
    st.goop.clearStamps();
    st.s.setDrop(1, 0);
    ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(e.mKilledByAttack, 0) << "water is no attack";
    if (c.spinning) {
      EXPECT_EQ(nerveOf(e), TMinorEnemyNerveSpinJump::get());
      EXPECT_EQ(e.mHitPoints, c.pointsLeft);
      continue;
    }
    EXPECT_EQ(nerveOf(e), TMinorEnemyNerveDie::get());
    EXPECT_NE(e.mLiveFlag & flag(kNoRewardEurope), 0u);
    EXPECT_EQ((e.mLiveFlag & flag(kFatalEurope)) != 0, !c.airborne);
    if (!c.airborne) { EXPECT_FLOAT_EQ(e.getGravity(), 0.01f); }
    const std::size_t coinsBefore = st.s.living(ItemManager::kCoinKind).size();
    bool dead = false;
    for (int f = 0; f < 200 && !dead; ++f) {
      passes(e, 1);
      dead = !alive(e);
      if (!c.diesAtOnce && nerveOf(e) != TMinorEnemyNerveDie::get()) break;
    }
    EXPECT_EQ(dead, c.diesAtOnce);
    EXPECT_EQ(st.goop.stamps(pool.manager), c.stamps);
    if (!dead) { EXPECT_EQ(e.mHitPoints, c.pointsLeft); }
    EXPECT_EQ(st.s.living(ItemManager::kCoinKind).size(), coinsBefore) << "water gives no coin";
    EXPECT_TRUE(st.s.living(NameKuri::kBottleKind).empty()) << "nor the bottle";
  }
}

// The chain on sighting the player: approach, aim, then the leap, which leaves the ground on the
// game frame whose animation step passes frame 62 of the wind-up, at the leap's upward speed and
// aimed at where the player stands.
TEST(NameKuriLeap, StartsOnAnimationFrame62) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
  ASSERT_NE(e.mAnmModel, nullptr) << st.s.stage.mReport;
  e.mRotation.y = 0.0f;
  st.player->mPosition = {0.0f, 0.0f, 300.0f};
  std::vector<const TNerveBase*> chain;
  bool leapt = false;
  for (int f = 0; f < 600 && !leapt; ++f) {
    const bool wasAirborne = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
    const Z3DFramePlayer* frames = bckOf(e);
    const float frameBefore = frames != nullptr ? frames->mFrame : -1.0f;
    const std::int32_t anmBefore = e.mCurBckIndex;
    passes(e, 1);
    // Each frame runs one nerve: the latest one names it (a nerve that ends on its first frame too).
    const TNerveBase* ran = e.mSpine->getLatestNerve();
    if (chain.empty() || chain.back() != ran) chain.push_back(ran);
    if (nerveOf(e) != NameKuriNerveJumpAttack::get() || wasAirborne) continue;
    if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) continue;
    leapt = true;
    ASSERT_EQ(anmBefore, NameKuri::kAnmLeap);
    ASSERT_NE(frames, nullptr);
    // The movement pass saw frame `frameBefore`; the step after it crosses 62.
    EXPECT_LE(frameBefore, 62.0f);
    EXPECT_GT(frameBefore + frames->mRate, 62.0f);
    EXPECT_FLOAT_EQ(e.mVelocity.y, 20.0f - 0.1f) << "mSLJumpAttackSp, less one frame of the leap's gravity";
    EXPECT_NEAR(e.mVelocity.x, 0.0f, 1e-4f);
    EXPECT_GT(e.mVelocity.z, 0.0f) << "toward the player";
    EXPECT_EQ(e.mWalkTargetActor, nullptr) << "his position as a point";
    EXPECT_EQ(e.mWalkTargetPoint.z, 300.0f);
  }
  ASSERT_TRUE(leapt);
  const std::vector<const TNerveBase*> expected = {TMarchEnemyNerveWalkStart::get(), TMarchEnemyNerveGraphWander::get(),
                                                   NameKuriNerveApproach::get(), NameKuriNerveAim::get(),
                                                   NameKuriNerveJumpAttack::get()};
  EXPECT_EQ(chain, expected);
}

// The wind-up's animation moves in the calculation pass only, which several movement steps may
// share: the leap is taken on the first of them; the steps after it fly on (the leap's gravity),
// neither aimed again nor lifted again.
TEST(NameKuriLeap, TakenOnceWhenMovementStepsShareTheCalculationPass) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
  ASSERT_NE(e.mAnmModel, nullptr) << st.s.stage.mReport;
  e.mRotation.y = 0.0f;
  st.player->mPosition = {0.0f, 0.0f, 300.0f};
  // Four movement steps to a calculation pass, which runs with the last of them.
  TGfxContext context;
  int leaps = 0, airborneSteps = 0;
  for (int step = 0; step < 2400 && airborneSteps < 8; ++step) {
    const float vy = e.mVelocity.y;
    const bool wasAirborne = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
    e.perform(step % 4 == 3 ? 0x3 : 0x1, context);
    if (nerveOf(e) != NameKuriNerveJumpAttack::get() || (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) continue;
    ++airborneSteps;
    // A leap sets the upward speed anew; a step of flight only takes the leap's gravity off it.
    if (!wasAirborne || !(e.mVelocity.y < vy)) ++leaps;
  }
  ASSERT_GE(airborneSteps, 8) << "no leap";
  EXPECT_EQ(leaps, 1);
}

// Aiming: facing the player, a blob on open ground leaps; one posed against a wall (the climbing
// hook holding it there) waits and never leaps.
TEST(NameKuriLeap, ABlobOnAWallNeverLeaps) {
  for (const bool onWall : {false, true}) {
    SCOPED_TRACE(onWall ? "on a wall" : "on the ground");
    BlobStage st;
    ASSERT_TRUE(st.ok());
    BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
    NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
    e.mRotation.y = 0.0f;
    st.player->mPosition = {0.0f, 0.0f, 300.0f};
    passes(e, 1);
    TWalkerGroundHook* hook = e.getWalkerHook();
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(hook->mClimbHook, nullptr) << "climbing mode";
    TCollisionTriangle wall = minor_test::groundOfKind(0);
    wall.mNormal = {0.0f, 0.0f, 1.0f};
    e.mSpine->clearStack();
    e.mSpine->setNerve(NameKuriNerveAim::get());
    e.mSpine->mStep = 0;
    int jumpAttackAt = -1;
    for (int f = 0; f < 50 && jumpAttackAt < 0; ++f) {
      if (onWall) {
        // What the climbing hook leaves while the blob clings to a wall.
        hook->mClimbHook->mGrip = 1.0f;
        hook->mClimbHook->mWallHoldFrames = TWallClimbHook::kWallHoldFrames;
        e.mAlignPolygon = &wall;
      }
      passes(e, 1);
      if (onWall) { EXPECT_EQ(e.mOnWall, 1); }
      if (e.mSpine->getLatestNerve() == NameKuriNerveJumpAttack::get()) jumpAttackAt = f;
    }
    if (onWall) {
      EXPECT_EQ(jumpAttackAt, -1);
      EXPECT_EQ(nerveOf(e), NameKuriNerveAim::get());
      EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    } else {
      EXPECT_EQ(jumpAttackAt, 3) << "the turn animation on step 1, the aim done on step 2, the leap's nerve next";
    }
    e.mAlignPolygon = nullptr;
  }
}

// The bottle: only for a blob killed by an attack message while the tank holds under half the
// current nozzle's capacity; never for water, its own life timer or its leap.
TEST(NameKuriRewards, ABottleOnlyWhenTheTankIsUnderHalf) {
  struct Case {
    const char* what;
    int waterNumerator;  // tank = capacity * n / 8
    int how;             // 0 stomp message, 1 water, 2 life timer
    bool bottle;
  } cases[] = {
      {"stomp, empty tank", 0, 0, true},       {"stomp, 3/8", 3, 0, true},
      {"stomp, half", 4, 0, false},           {"stomp, full", 8, 0, false},
      {"water, empty tank", 0, 1, false},     {"life timer, empty tank", 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlobStage st;
    ASSERT_TRUE(st.ok());
    BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
    // The bottle the manager made after loading waits in the pool.
    ASSERT_EQ(st.s.poolOf(NameKuri::kBottleKind).size(), 1u) << st.s.stage.mReport;
    for (MapObjBase* o : st.s.poolOf(NameKuri::kBottleKind)) o->makeObjDead();
    NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
    e.mMoveSpeed = 0.0f;
    passes(e, 1);
    TWaterGun& gun = st.player->mWaterGun;
    gun.mWater = gun.tankSize() * c.waterNumerator / 8;
    if (c.how == 0) {
      ASSERT_TRUE(e.receiveMessage(st.player, 0));
    } else if (c.how == 1) {
      ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    } else {
      e.mLifeFrames = pool.params().mSLAliveTime.get();
    }
    for (int f = 0; f < 400 && alive(e); ++f) passes(e, 1);
    ASSERT_FALSE(alive(e));
    EXPECT_EQ(st.s.living(NameKuri::kBottleKind).size(), c.bottle ? 1u : 0u);
  }
}

// Each reset takes the next of the seven body colours; the eighth blob has the first one's.
TEST(NameKuriBody, ColoursCycleThroughTheTableOfSeven) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath, 16);
  std::vector<NameKuriColour> colours;
  for (int i = 0; i < 8; ++i) colours.push_back(pool.make({0.0f, 0.0f, 0.0f}).mBodyColour);
  for (int i = 0; i < 8; ++i) {
    const NameKuriColour& want = NameKuriManager::kBodyColours[(i + 1) % 7];
    EXPECT_EQ(colours[i].r, want.r) << i;
    EXPECT_EQ(colours[i].g, want.g) << i;
    EXPECT_EQ(colours[i].b, want.b) << i;
    EXPECT_EQ(colours[i].a, 169) << i;
  }
  EXPECT_EQ(colours[7].r, colours[0].r);
  EXPECT_EQ(colours[7].b, colours[0].b);
  EXPECT_EQ(NameKuriManager::kBodyColours[0].r, 100);
  EXPECT_EQ(NameKuriManager::kBodyColours[5].b, 117);
  // The group's set-up gives blob i entry i mod 7 (without the brain model the blobs go brainless).
  ASSERT_EQ(pool.manager.mCount, 8u);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  pool.manager.initEnemyGroup();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto* blob = dynamic_cast<NameKuri*>(pool.manager.mActors[i]);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->mBodyColour.r, NameKuriManager::kBodyColours[i % 7].r) << i;
    EXPECT_EQ(blob->mBodyColour.g, NameKuriManager::kBodyColours[i % 7].g) << i;
    EXPECT_EQ(blob->mBrainPart, nullptr);
  }
}

// Message 11 hides a blob under every regional behaviour (the small-enemy base only outside
// Japan), and a hidden blob is not attackable.
TEST(NameKuriMessages, MessageElevenHidesUnderEveryBehaviour) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
  e.mMoveSpeed = 0.0f;
  EXPECT_TRUE(e.isAttackable(11)) << "behaviour " << port::game_behaviour();
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  EXPECT_EQ(e.mKilledByAttack, 1);
  EXPECT_FALSE(e.isAttackable(0)) << "already hidden";
  EXPECT_FALSE(e.isAttackable(15));
  EXPECT_EQ(e.mKilledByAttack, 0);
  // Hidden, the life timer stands still.
  const std::int32_t life = e.mLifeFrames;
  e.control();
  EXPECT_EQ(e.mLifeFrames, life);
}

// A leap into the player or into a carried object (category 0x4000) ends the blob without
// rewards; outside the leap the player is only hurt, and the object pushes it.
TEST(NameKuriContact, TheLeapEndsOnThePlayerOrACarriedObject) {
  struct Case {
    bool leaping;
    bool intoObject;
    bool killed;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, true}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "leaping " << c.leaping << " object " << c.intoObject);
    BlobStage st;
    ASSERT_TRUE(st.ok());
    BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
    NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
    passes(e, 1);
    if (c.leaping) e.mSpine->setNerve(NameKuriNerveJumpAttack::get());
    if (c.intoObject) {
      TLiveActor object("carried");
      object.mActorKind = 0x40000005;
      EXPECT_TRUE(e.canBePushed(&object));
    } else {
      e.touchRuvio();
    }
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_KILLED) != 0, c.killed);
    if (c.killed && !c.intoObject) { EXPECT_NE(e.mLiveFlag & flag(kNoRewardEurope), 0u); }
  }
}

// Falling while it wanders from higher than mSLLandHeight (500) above the ground, a blob lands in
// the landing nerve (animation 4), and wanders on after it; a lower fall lands as it is.
TEST(NameKuriNerves, AFallFromAbove500EndsInTheLandingNerve) {
  struct Case {
    float height;
    bool lands;
  } cases[] = {{700.0f, true}, {450.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    BlobStage st;
    ASSERT_TRUE(st.ok());
    BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
    NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
    e.mMoveSpeed = 0.0f;
    passes(e, 1);
    e.mSpine->clearStack();
    e.mSpine->setNerve(TMarchEnemyNerveGraphWander::get());
    e.mPosition.y = c.height;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.mVelocity = {0.0f, -1.0f, 0.0f};
    bool landNerve = false, landAnim = false;
    int frames = 0;
    while (frames < 600 && (!landNerve || ranLast(e) == NameKuriNerveLand::get())) {
      passes(e, 1);
      ++frames;
      if (nerveOf(e) != NameKuriNerveLand::get()) continue;
      landNerve = true;
      landAnim = landAnim || e.mCurBckIndex == NameKuri::kAnmLand;
    }
    EXPECT_EQ(landNerve, c.lands);
    if (c.lands) {
      EXPECT_TRUE(landAnim);
      EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
      EXPECT_EQ(ranLast(e), TMarchEnemyNerveGraphWander::get()) << "the wander resumes";
    }
  }
}

// The swell nerve: half size for its first eight frames, then 1.2 times a frame up to twice.
TEST(NameKuriNerves, SwellShrinksThenGrowsToTwiceTheBody) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  NameKuri& e = pool.make({0.0f, 0.0f, 0.0f});
  e.mMoveSpeed = 0.0f;
  const float body = e.mBodyScale;
  e.mSpine->clearStack();
  e.mSpine->setNerve(NameKuriNerveSwell::get());
  e.mSpine->pushNerveAfter(NameKuriNerveNone::get());
  for (int f = 0; f < 8; ++f) {
    e.control();
    ASSERT_FLOAT_EQ(e.mScale.x, body * 0.5f) << f;
  }
  float s = body * 0.5f;
  int grew = 0;
  while (nerveOf(e) == NameKuriNerveSwell::get() && grew < 20) {
    e.control();
    s *= 1.2f;
    ++grew;
    ASSERT_FLOAT_EQ(e.mScale.x, s);
  }
  EXPECT_EQ(grew, 8) << "0.5 x 1.2^7 = 1.79, the eighth reaches twice";
  EXPECT_GE(e.mScale.x, 2.0f * body);
}

// Without the scene's screen texture the blobs keep their own body texture, and say so once for
// all of them.
TEST(NameKuriBody, WithoutTheScreenTextureOneReportForAllBlobs) {
  BlobStage st;
  ASSERT_TRUE(st.ok());
  BlobPool pool(st.folder.character(), NameKuriManager::kParamPath);
  forgetScreenTextureReports();
  std::string said;
  for (int i = 0; i < 3; ++i) {
    pool.mMade.push_back(std::make_unique<NameKuri>());
    NameKuri& e = *pool.mMade.back();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e.init(&pool.manager);
    said += ::testing::internal::GetCapturedStderr();
    said += ::testing::internal::GetCapturedStdout();
    ASSERT_NE(e.mAnmModel, nullptr);
  }
  const std::string line = "the blobs: the scene has no screen texture";
  const std::size_t first = said.find(line);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "once: " << said;
}

TEST(NameKuriNerves, ScriptIdsTenToSixteen) {
  registerSmallEnemyNerves();
  registerNameKuriNerves();
  const TNerveBase* expected[] = {NameKuriNerveNone::get(),  NameKuriNerveLand::get(),  NameKuriNerveJumpAttack::get(),
                                  NameKuriNerveAim::get(),   NameKuriNerveSwell::get(), NameKuriNerveWaitFlag::get(),
                                  NameKuriNerveApproach::get()};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(getNerveByScriptId(10 + i), expected[i]) << 10 + i;
  EXPECT_EQ(getNerveByScriptId(1), TMinorEnemyNerveDie::get()) << "beside the small-enemy ids";
}

// The managers from their scene records through the factory: each reads its parameter block (the
// defaults without the file), makes its pool of its own blobs, each set up as a spare (dead,
// climbing, the blobs' kind and behaviour) with its body colour by index.
TEST(NameKuriFactory, ManagersLoadedFromTheirRecordsMakeTheirPools) {
  struct Case {
    const char* key;
    bool diffusion;
  } cases[] = {{"NameKuriManager", false}, {"DiffusionNameKuriManager", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    BlobStage st;
    ASSERT_TRUE(st.ok());
    kvr::fixtures::EnemyManagerBlockSpec spec;
    spec.type = c.key;
    spec.name = "blobs";
    spec.capacity = 9;
    std::vector<std::uint8_t> block = kvr::fixtures::enemy_manager_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    std::unique_ptr<TNameRef> made(makeEnemyObject(c.key));
    auto* manager = dynamic_cast<NameKuriManager*>(made.get());
    ASSERT_NE(manager, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    manager->load(sub);
    manager->mCharacter = st.folder.character();
    manager->createEnemies(9);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(manager->getNameKuriParams(), nullptr);
    EXPECT_EQ(manager->getNameKuriParams()->mSLAliveTime.get(), 2000);
    EXPECT_FLOAT_EQ(manager->getNameKuriParams()->mSLJumpAttackRadius.get(), 400.0f);
    ASSERT_EQ(manager->mCount, 9u);
    std::vector<TLiveActor*> blobs(manager->mActors, manager->mActors + manager->mCount);
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      auto* blob = dynamic_cast<NameKuri*>(blobs[i]);
      ASSERT_NE(blob, nullptr) << i;
      EXPECT_EQ(dynamic_cast<DiffusionNameKuri*>(blob) != nullptr, c.diffusion) << i;
      EXPECT_FALSE(alive(*blob)) << "a spare waits dead";
      EXPECT_EQ(blob->mActorKind, NameKuri::kActorKind);
      EXPECT_EQ(blob->mBehaviourFlags, 0x3Au);
      EXPECT_EQ(blob->mParamsCache, manager->getNameKuriParams());
      ASSERT_NE(blob->getWalkerHook(), nullptr);
      EXPECT_EQ(blob->getWalkerHook()->mMode, TWalkerGroundHook::kModeClimb);
      EXPECT_EQ(blob->mBodyColour.r, NameKuriManager::kBodyColours[i % 7].r) << i;
      EXPECT_EQ(blob->mBodyColour.b, NameKuriManager::kBodyColours[i % 7].b) << i;
    }
    // A spare brought into play takes the next colour of the cycle and runs its first nerve.
    auto* first = static_cast<NameKuri*>(blobs[0]);
    first->generateAt({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(alive(*first));
    EXPECT_EQ(first->mBodyColour.r, NameKuriManager::kBodyColours[1].r);
    manager->releaseModelData();
    made.reset();
    for (TLiveActor* blob : blobs) delete blob;
  }
}

TEST(NameKuriFactory, TheRowsMakeTheRealClassesAndTheStandInsAreGone) {
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {{"NameKuriManager", NameKuriManager::kDefaultName},
               {"DiffusionNameKuriManager", DiffusionNameKuriManager::kDefaultName},
               {"NameKuri", NameKuri::kDefaultName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<TNameRef> made(makeEnemyObject(c.key));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->mName, c.name);
    EXPECT_EQ(findStandIn(c.key), nullptr);
  }
  std::unique_ptr<TNameRef> diffusion(makeEnemyObject("DiffusionNameKuriManager"));
  auto* d = dynamic_cast<DiffusionNameKuriManager*>(diffusion.get());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->paramPath(), "/enemy/diffusionnamekuri.prm");
  EXPECT_EQ(d->mLingerTime, 0) << "removed as soon as the animation ends";
  std::unique_ptr<TGenericEnemy> blob(d->createEnemy());
  EXPECT_NE(dynamic_cast<DiffusionNameKuri*>(blob.get()), nullptr);
  EXPECT_STREQ(blob->mName, DiffusionNameKuri::kDefaultName);
}

}  // namespace
