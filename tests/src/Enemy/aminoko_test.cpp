// The fence crawler over a synthetic floor with the real player: no shock through the fence, the
// quarter turn that starts a reversal, the two regional ways of stepping, the knock-off flight,
// water and the trace; the factory rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Enemy/AmiNoko.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "StandIn/StandInRegistry.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

// The regional behaviour for one scope.
class AmiBehaviour {
public:
  explicit AmiBehaviour(const char* name) {
    ::setenv("KVR_PORT_BEHAVIOUR", name, 1);
    port::reset_region_for_test();
    ::testing::internal::CaptureStdout();
    port::game_behaviour();  // says where it came from
    ::testing::internal::GetCapturedStdout();
  }
  ~AmiBehaviour() {
    ::unsetenv("KVR_PORT_BEHAVIOUR");
    port::reset_region_for_test();
  }
  AmiBehaviour(const AmiBehaviour&) = delete;
  AmiBehaviour& operator=(const AmiBehaviour&) = delete;
};

// The map (a floor at y 0 over +-3000), the real player standing free at `playerAt`, and one
// crawler of a manager with the default parameters at `at`, walking toward `target`.
class AmiScene {
public:
  explicit AmiScene(const Vec& at = {0.0f, 0.0f, 0.0f}, const Vec& playerAt = {300.0f, 0.0f, 0.0f})
      : mStage(true) {
    port::game_srand(7);  // the body size and turn speed drawn at init
    ::testing::internal::CaptureStdout();
    player = &mStage.player(playerAt);
    player->mStatus = TRuvio::kStatusWait;
    player->mGroundHeight = 0.0f;
    mParams = std::make_unique<AmiNokoParams>("/enemy/aminokotest.prm");
    manager.mParams = mParams.get();
    manager.mCapacity = 2;
    manager.mActors = new TLiveActor*[2]{};
    ami.mPosition = at;
    ami.init(&manager);
    ::testing::internal::GetCapturedStdout();
    target(at);
  }
  ~AmiScene() {
    ami.mManager = nullptr;
    manager.mCount = 0;
    manager.mParams = nullptr;
  }
  AmiScene(const AmiScene&) = delete;
  AmiScene& operator=(const AmiScene&) = delete;
  bool ok() const { return mStage.mapReady(); }
  void target(const Vec& point) {
    ami.mWalkTargetActor = nullptr;
    ami.mWalkTargetPoint = point;
  }
  const TNerveBase* nerve() const { return ami.mSpine->getCurrentNerve(); }

  AmiNokoManager manager;
  AmiNoko ami;
  TRuvio* player = nullptr;

private:
  mapobj_test::Stage mStage;
  std::unique_ptr<AmiNokoParams> mParams;
};

const TNerveBase* amiRanLast(const AmiNoko& e) { return e.mSpine->getLatestNerve(); }

// The player's status while an electric shock holds him.
constexpr std::uint32_t kAmiPlayerShocked = 0x20338;

TCollisionTriangle amiPlane(float nx, float ny, float nz) {
  TCollisionTriangle t;
  t.mNormal = {nx, ny, nz};
  return t;
}

// The player meets the crawler's cylinder from either face of the fence: only from its own face is
// he shocked (and the crawler stunned while it shocks).
TEST(AmiNoko, NoShockThroughTheFence) {
  const TCollisionTriangle eastWall = amiPlane(1, 0, 0), westWall = amiPlane(-1, 0, 0);
  const TCollisionTriangle ceiling = amiPlane(0, -1, 0), floor = amiPlane(0, 1, 0), roof = amiPlane(0, -1, 0);
  const struct {
    const char* what;
    std::int32_t face;
    const TCollisionTriangle* fence;
    const TCollisionTriangle* playerWall;
    const TCollisionTriangle* playerRoof;
    float amiY, playerY, playerGround;
    bool encased;
    bool shock;
  } cases[] = {
      {"wall: the player against the other face", AmiNoko::kFaceWall, &eastWall, &westWall, nullptr, 100, 0, 0, false,
       false},
      {"wall: the player on its face", AmiNoko::kFaceWall, &eastWall, &eastWall, nullptr, 100, 0, 0, false, true},
      {"wall: the player at no wall", AmiNoko::kFaceWall, &eastWall, nullptr, nullptr, 100, 0, 0, false, true},
      {"ceiling: the player standing on top of it", AmiNoko::kFaceCeiling, &ceiling, nullptr, nullptr, 203, 200, 200,
       false, false},
      {"ceiling: the player below reaching it", AmiNoko::kFaceCeiling, &ceiling, nullptr, nullptr, 250, 200, 200,
       false, true},
      {"ceiling: the player jumping past it", AmiNoko::kFaceCeiling, &ceiling, nullptr, nullptr, 203, 200, 0, false,
       true},
      {"floor: the player under the fence", AmiNoko::kFaceFloor, &floor, nullptr, &roof, 300, 150, 0, false, false},
      {"floor: the player above it", AmiNoko::kFaceFloor, &floor, nullptr, &roof, 300, 350, 0, false, true},
      {"floor: the player in the open", AmiNoko::kFaceFloor, &floor, nullptr, nullptr, 300, 150, 0, false, true},
      {"no fence to cling to", AmiNoko::kFaceWall, nullptr, &eastWall, nullptr, 100, 0, 0, false, false},
      {"encased in juice", AmiNoko::kFaceWall, &eastWall, &eastWall, nullptr, 100, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AmiScene scene;
    ASSERT_TRUE(scene.ok());
    AmiNoko& e = scene.ami;
    e.mFence = c.fence;
    e.mFace = c.face;
    e.mPosition.y = c.amiY;
    scene.player->mPosition = {e.mPosition.x + 50.0f, c.playerY, e.mPosition.z};
    scene.player->mGroundHeight = c.playerGround;
    scene.player->mWallPoly = c.playerWall;
    scene.player->mRoofPoly = c.playerRoof;
    if (c.encased) e.mSpine->setNerve(TMinorEnemyNerveBlock::get());
    e.touchRuvio();
    EXPECT_EQ(scene.player->mStatus == kAmiPlayerShocked, c.shock);
    EXPECT_EQ(scene.nerve() == AmiNokoNerveShocked::get(), c.shock);
    scene.player->mWallPoly = scene.player->mRoofPoly = nullptr;
  }
}

// Heading one way, a target behind it is first turned a quarter about the surface's normal, so
// the body swings round through the side instead of flipping; a target only a little behind the
// side is turned to directly.
TEST(AmiNoko, AReversalFirstTurnsNinetyDegrees) {
  const struct {
    const char* what;
    Vec target;
    float sideSign;  // the sign of forward.x while it turns
  } cases[] = {
      {"straight behind", {0, 0, -500}, -1.0f},
      {"behind and a little to +x", {40, 0, -500}, -1.0f},
      {"to +x, a little behind", {500, 0, -40}, 1.0f},
      {"to -x, a little behind", {-500, 0, -40}, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AmiScene scene;
    ASSERT_TRUE(scene.ok());
    AmiNoko& e = scene.ami;
    scene.target(c.target);
    e.updateOrientation();
    EXPECT_EQ(e.mFace, AmiNoko::kFaceFloor);
    EXPECT_NEAR(e.mUp.y, 1.0f, 1e-6f);
    ASSERT_NE(e.mForward.x, 0.0f);
    EXPECT_EQ(std::signbit(e.mForward.x), std::signbit(c.sideSign)) << e.mForward.x;
    // The first step: 0.05 of the side into forward, renormalised.
    EXPECT_NEAR(std::fabs(e.mForward.x), 0.05f / std::sqrt(0.05f * 0.05f + 0.95f * 0.95f), 2e-3f);
    const float length = std::sqrt(c.target.x * c.target.x + c.target.z * c.target.z);
    const Vec want = {c.target.x / length, 0.0f, c.target.z / length};
    float lastDot = e.mForward.x * want.x + e.mForward.z * want.z;
    for (int i = 0; i < 80; ++i) {
      e.updateOrientation();
      EXPECT_NEAR(e.mForward.x * e.mForward.x + e.mForward.z * e.mForward.z, 1.0f, 1e-4f);
      if (i < 10) {
        EXPECT_GT(e.mForward.x * c.sideSign, 0.0f) << "it swings out to the side first";
      }
      const float dot = e.mForward.x * want.x + e.mForward.z * want.z;
      EXPECT_GE(dot, lastDot - 1e-4f) << "one way round, frame " << i;
      lastDot = dot;
    }
    EXPECT_NEAR(e.mForward.x, want.x, 1e-3f);
    EXPECT_NEAR(e.mForward.z, want.z, 1e-3f);
  }
}

// Forward loses its part along up and stays a unit axis, so the body matrix never squashes the
// model.
TEST(AmiNoko, ForwardStaysAUnitAxisAcrossUp) {
  const Vec tilts[] = {{0.0f, 0.6f, 0.8f}, {0.6f, -0.8f, 0.0f}, {0.3f, 0.9f, 0.3f}};
  for (const Vec& tilt : tilts) {
    AmiScene scene;
    ASSERT_TRUE(scene.ok());
    AmiNoko& e = scene.ami;
    scene.target({0.0f, 0.0f, 500.0f});
    const float l = std::sqrt(tilt.x * tilt.x + tilt.y * tilt.y + tilt.z * tilt.z);
    e.mForward = {tilt.x / l, tilt.y / l, tilt.z / l};
    e.updateOrientation();
    const Vec f = e.mForward, u = e.mUp;
    EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z, 1.0f, 1e-5f);
    EXPECT_NEAR(f.x * u.x + f.y * u.y + f.z * u.z, 0.0f, 1e-5f);
    Mtx m;
    e.calcBodyMatrix(m);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c], 1.0f, 1e-5f);
    EXPECT_NEAR(m[1][3], e.mPosition.y - 30.0f * u.y, 1e-4f);
  }
}

// The US and European step goes at most the rest of the way, in any animation; the Japanese one
// moves only in the loop animations, a full step, with the x nudge under a target straight above.
TEST(AmiNoko, StepsByTheRegionalRule) {
  const struct {
    const char* behaviour;
    std::int32_t anm;
    Vec target;
    Vec move;
  } cases[] = {
      {"us", AmiNoko::kAnmWalkStart1, {100, 0, 0}, {3, 0, 0}},
      {"us", AmiNoko::kAnmWalkStart1, {2, 0, 0}, {2, 0, 0}},
      {"eu", AmiNoko::kAnmTurnEnd2, {0, 0, -1}, {0, 0, -1}},
      {"us", AmiNoko::kAnmWalkLoop1, {0, 100, 0}, {0, 3, 0}},
      {"jp", AmiNoko::kAnmWalkStart1, {100, 0, 0}, {0, 0, 0}},
      {"jp", AmiNoko::kAnmRest, {100, 0, 0}, {0, 0, 0}},
      {"jp", AmiNoko::kAnmWalkLoop1, {2, 0, 0}, {3, 0, 0}},
      {"jp", AmiNoko::kAnmWalkLoop2, {0, 0, 50}, {0, 0, 3}},
      {"jp", AmiNoko::kAnmTurnLoop1, {-30, 0, 40}, {-1.8f, 0, 2.4f}},
      {"jp", AmiNoko::kAnmTurnLoop2, {0, 100, 0}, {3.0f * 1.0f / std::sqrt(10001.0f), 3.0f * 100.0f / std::sqrt(10001.0f), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.behaviour) + " animation " + std::to_string(c.anm));
    AmiBehaviour behaviour(c.behaviour);
    AmiScene scene;
    ASSERT_TRUE(scene.ok());
    AmiNoko& e = scene.ami;
    scene.target(c.target);
    e.changeBck(c.anm);
    e.mFrameMove = {0.0f, 0.0f, 0.0f};
    e.moveStep(AmiNoko::kWalkSpeed);
    EXPECT_NEAR(e.mFrameMove.x, c.move.x, 1e-4f);
    EXPECT_NEAR(e.mFrameMove.y, c.move.y, 1e-4f);
    EXPECT_NEAR(e.mFrameMove.z, c.move.z, 1e-4f);
  }
  // Walking in the US behaviour it reaches a target 10 away in four frames and stays there.
  AmiBehaviour us("us");
  AmiScene scene;
  ASSERT_TRUE(scene.ok());
  scene.target({10.0f, 0.0f, 0.0f});
  for (int i = 0; i < 6; ++i) scene.ami.control();
  EXPECT_NEAR(scene.ami.mPosition.x, 10.0f, 1e-4f);
}

// Knocked off (the player coming down on it), it flies off along its up axis with no gravity, 30
// a frame, until it is 10000 from the player, and is defeated there; a punch from behind the
// fence knocks it off too, one from its front does not.
TEST(AmiNoko, KnockedOffItFliesStraightUntilFarAway) {
  AmiScene scene({0.0f, 500.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(scene.ok());
  AmiNoko& e = scene.ami;
  EXPECT_TRUE(e.receiveMessage(scene.player, 1));
  EXPECT_EQ(scene.nerve(), AmiNokoNerveFall::get());
  EXPECT_EQ(e.getGravity(), 0.0f);
  int flying = 0;
  float lastY = e.mPosition.y;
  for (int i = 0; i < 400 && (e.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++i) {
    e.control();
    if ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0) break;
    ++flying;
    EXPECT_NEAR(e.mPosition.y - lastY, 30.0f, 1e-3f) << "frame " << i;
    EXPECT_FLOAT_EQ(e.mPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(e.mPosition.z, 0.0f);
    lastY = e.mPosition.y;
  }
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  // 500 + 30 n > 10000 first at n = 317; the frame after sees it.
  EXPECT_EQ(flying, 317);

  const struct {
    const char* what;
    float playerX;
    bool knocked;
  } punches[] = {{"from the far side of the fence", 200.0f, true}, {"from its own side", -200.0f, false}};
  for (const auto& p : punches) {
    SCOPED_TRACE(p.what);
    AmiScene wall({0.0f, 100.0f, 0.0f}, {p.playerX, 0.0f, 0.0f});
    wall.ami.mUp = {-1.0f, 0.0f, 0.0f};  // clinging to the -x face
    EXPECT_TRUE(wall.ami.receiveMessage(wall.player, 12));
    EXPECT_EQ(wall.nerve() == AmiNokoNerveFall::get(), p.knocked);
    EXPECT_EQ(wall.ami.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  }
  AmiScene hidden;
  EXPECT_TRUE(hidden.ami.receiveMessage(hidden.player, 11));
  EXPECT_EQ(hidden.nerve(), TMinorEnemyNerveDie::get()) << "only message 11 is a killing attack";
}

// Water stuns it: Shocked interrupts the walk, which resumes once the rest has run past the freeze
// wait.
TEST(AmiNoko, WaterStunsItAndTheWalkResumes) {
  AmiScene scene;
  ASSERT_TRUE(scene.ok());
  AmiNoko& e = scene.ami;
  scene.target({0.0f, 0.0f, 500.0f});
  e.control();
  EXPECT_EQ(scene.nerve(), AmiNokoNerveWalk::get());
  e.hitByWater(nullptr);
  EXPECT_EQ(scene.nerve(), AmiNokoNerveShocked::get());
  EXPECT_EQ(e.mSpine->getStackCount(), 1);
  e.hitByWater(nullptr);
  EXPECT_EQ(e.mSpine->getStackCount(), 1) << "not stunned twice";
  const float z = e.mPosition.z;
  int stunned = 0;
  while (scene.nerve() == AmiNokoNerveShocked::get() && stunned < 1000) {
    e.control();
    ++stunned;
  }
  EXPECT_EQ(stunned, 300 + 2) << "animation 2, then the rest past 300 frames";
  EXPECT_EQ(e.mCurBckIndex, AmiNoko::kAnmRest);
  EXPECT_EQ(e.mPosition.z, z) << "still while stunned";
  for (int i = 0; i < 3; ++i) e.control();
  EXPECT_EQ(amiRanLast(e), AmiNokoNerveWalk::get());
}

TEST(AmiNoko, InitAndTrace) {
  AmiScene scene;
  ASSERT_TRUE(scene.ok());
  AmiNoko& e = scene.ami;
  EXPECT_EQ(e.mActorKind, 0x10000021u);
  EXPECT_EQ(e.mBehaviourFlags, 0x11u);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  EXPECT_EQ(e.mSpine->getDefaultNerve(), AmiNokoNerveWalk::get());
  EXPECT_EQ(e.mCurBckIndex, AmiNoko::kAnmWalkStart1);
  ASSERT_NE(e.mHit, nullptr);
  EXPECT_EQ(e.mHit->mActorKind, 0x10000021u);
  EXPECT_FLOAT_EQ(e.mHit->mAttackRadius, 120.0f);
  EXPECT_FLOAT_EQ(e.mHit->mAttackHeight, 240.0f);
  EXPECT_FALSE(e.canBePushed(&e));
  EXPECT_STREQ(e.getAnmSoundTable()[4], "/scene/amiNoko/bas/aminoko_run1_loop.bas");
  EXPECT_EQ(e.getAnmSoundTable()[5], nullptr);
  // The cylinder sits 100 out along up, lowered by half its height.
  e.mHit->update(0x1);
  EXPECT_FLOAT_EQ(e.mHit->mPosition.y, e.mPosition.y + 100.0f - 120.0f);

  const TCollisionTriangle fence = amiPlane(0, 1, 0);
  e.mFence = &fence;
  ::setenv("KVR_PORT_TRACE", "enemy7", 1);
  ::testing::internal::CaptureStdout();
  scene.player->mPosition = e.mPosition;
  e.touchRuvio();
  e.receiveMessage(scene.player, 1);
  e.control();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // アミノコ in hex.
  const char* const order[] = {"[enemy7] f", "shock 8341837e836d8352 at", "knocked-off 8341837e836d8352 at",
                               "nerve 8341837e836d8352 fall at", "fly 8341837e836d8352 at"};
  std::size_t at = 0;
  for (const char* line : order) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << out;
  }
}

// In area 8 it plays the second animation set and crawls and shocks exactly as with the first.
TEST(AmiNoko, TheSecondAnimationSetCrawlsAndShocksAlike) {
  const struct {
    std::uint8_t area;
    std::int32_t loop, end, turnLoop;
  } cases[] = {{1, AmiNoko::kAnmWalkLoop1, AmiNoko::kAnmWalkEnd1, AmiNoko::kAnmTurnLoop1},
               {8, AmiNoko::kAnmWalkLoop2, AmiNoko::kAnmWalkEnd2, AmiNoko::kAnmTurnLoop2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.area));
    const std::uint8_t savedArea = gApplication.mCurArea;
    gApplication.mCurArea = c.area;
    AmiScene scene;
    gApplication.mCurArea = savedArea;
    ASSERT_TRUE(scene.ok());
    AmiNoko& e = scene.ami;
    EXPECT_EQ(e.mAnmSet, c.area == 8 ? 0 : 1);
    scene.target({9.0f, 0.0f, 0.0f});
    e.control();
    EXPECT_EQ(e.mCurBckIndex, c.loop) << "the start ended at once without a model";
    int frames = 1;
    while (scene.nerve() == AmiNokoNerveWalk::get() && frames < 20) {
      e.control();
      ++frames;
    }
    EXPECT_NEAR(e.mPosition.x, 9.0f, 1e-4f);
    EXPECT_EQ(e.mCurBckIndex, c.end);
    EXPECT_EQ(frames, 5) << "three steps of 3, the end animation, then the turn is queued";
    e.control();
    EXPECT_EQ(scene.nerve(), AmiNokoNerveTurn::get());
    EXPECT_EQ(e.mCurBckIndex, c.turnLoop);
    const TCollisionTriangle fence = amiPlane(0, 1, 0);
    e.mFence = &fence;
    scene.player->mPosition = e.mPosition;
    e.touchRuvio();
    EXPECT_EQ(scene.player->mStatus, kAmiPlayerShocked);
    EXPECT_EQ(scene.nerve(), AmiNokoNerveShocked::get());
  }
}

// The scene record: the generic enemy's and the carried item, read without the small enemy's
// reset; cut inside the item it is refused and the crawler stays dead.
TEST(AmiNoko, ReadsItsSceneRecordAndRefusesAShortOne) {
  const struct {
    const char* what;
    std::uint32_t cut;
    bool refused;
  } cases[] = {{"whole", 0, false}, {"cut inside the carried item", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AmiScene scene;
    ASSERT_TRUE(scene.ok());
    kvr::fixtures::EnemyBlockSpec spec;
    spec.type = "AmiNoko";
    spec.name = "placed crawler";
    spec.position = {50.0f, 0.0f, 60.0f};
    spec.manager = "nobody";
    spec.rail = "none";
    spec.carriedItem = 100;
    std::vector<std::uint8_t> block = kvr::fixtures::enemy_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    AmiNoko e("unnamed");
    ::testing::internal::CaptureStdout();
    e.load(sub);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.mRecordRefused, c.refused);
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.refused);
    if (c.refused) {
      EXPECT_NE(out.find("carried item"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(e.mCarriedItemId, 100);
    EXPECT_EQ(e.mCoinsToDrop, 0) << "no coins-to-drop rule";
    EXPECT_FLOAT_EQ(e.mPosition.x, 50.0f);
    EXPECT_EQ(e.mSpine->getCurrentNerve(), AmiNokoNerveWalk::get());
  }
}

TEST(AmiNoko, FactoryMakesTheRealClassesNotStandIns) {
  TNameRef* manager = makeEnemyObject("AmiNokoManager");
  TNameRef* ami = makeEnemyObject("AmiNoko");
  EXPECT_NE(dynamic_cast<AmiNokoManager*>(manager), nullptr);
  EXPECT_NE(dynamic_cast<AmiNoko*>(ami), nullptr);
  EXPECT_EQ(findStandIn("AmiNoko"), nullptr);
  EXPECT_EQ(findStandIn("AmiNokoManager"), nullptr);
  delete ami;
  delete manager;
}

}  // namespace
