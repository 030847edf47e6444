// The general map object and the wooden barrel with the real player: bounces, the carried and
// thrown object's speed bound, the limited life and its blinking, the respawn distance, and the
// barrel's ways of breaking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/WoodBarrel.h"
#include "Map/Pollution.h"
#include "System/Application.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/goop_layers.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

using namespace mapobj_test;

// ---- Synthetic rows ------------------------------------------------------------------------------

constexpr MapObjHitSize kCrateSize[] = {{20.0f, 40.0f, 20.0f, 40.0f}};
constexpr MapObjHitInfo kCrateHit = {1, 0x80000000u, 0.0f, kCrateSize};
// Gravity 0 keeps each landing's speed as given; restitution 0.5, rest threshold 1.0.
constexpr float kBallParams[kMapObjPhysicalCount] = {0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
constexpr MapObjPhysicalInfo kBallPhysical = {kMapObjPhysicalCount, kBallParams, 0};
// Thrown far: the horizontal factor 3.5 and the upward speed 20 of the barrels.
constexpr float kCrateParams[kMapObjPhysicalCount] = {0.35f, 0.0f, 0.0f, 0.0f, 0.95f, 0.95f, 1.0f,
                                                      0.0f,  0.0f, 0.0f, 0.0f, 3.5f,  20.0f};
constexpr MapObjPhysicalInfo kCratePhysical = {kMapObjPhysicalCount, kCrateParams, 0};
constexpr MapObjData kBall = {.name = "ball", .actorKind = 0x40000501, .hit = &kCrateHit,
                              .physical = &kBallPhysical, .flags = 0};
constexpr MapObjData kCrate = {.name = "crate", .actorKind = 0x40000502, .hit = &kCrateHit,
                               .physical = &kCratePhysical, .flags = 0x100000};
constexpr MapObjData kDrop = {.name = "drop", .actorKind = 0x40000503, .hit = &kCrateHit, .flags = 0x40000};
constexpr MapObjData kComeback = {.name = "comeback", .actorKind = 0x40000504, .hit = &kCrateHit, .flags = 0x80000};
constexpr const MapObjData* kTable[] = {&kBall, &kCrate, &kDrop, &kComeback, nullptr};

struct SyntheticRows {
  SyntheticRows() { setMapObjDataTable(kTable); }
  ~SyntheticRows() { setMapObjDataTable(nullptr); }
};

// A general object that counts its calculation passes (the ones its blinking lets through).
struct Counted : MapObjGeneral {
  Counted() : MapObjGeneral("counted") {}
  void calcExtra() override { ++calcPasses; }
  int calcPasses = 0;
};

template <class T>
void makeAt(T& obj, const char* name, const Vec& at) {
  obj.mPosition = at;
  obj.initMapObjWithName(name);
}

// ---- General object ------------------------------------------------------------------------------

// Each landing above the rest threshold bounces back at half the speed; at the threshold it rests.
// Angles of any size come back into one turn, and one that is no number (an endless one among
// them) stays no number instead of being turned for ever.
TEST(MapObjUtil, DegreesWrapIntoOneTurn) {
  const struct {
    float in, out;
  } cases[] = {{0.0f, 0.0f}, {359.5f, 359.5f}, {360.0f, 0.0f}, {725.0f, 5.0f}, {-90.0f, 270.0f},
               {-720.5f, 359.5f}, {-0.0f, 0.0f}, {1.0e9f, std::fmod(1.0e9f, 360.0f)}};
  for (const auto& c : cases) EXPECT_EQ(wrapDegrees360(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(wrapDegrees360(INFINITY)));
  EXPECT_TRUE(std::isnan(wrapDegrees360(NAN)));
}

TEST(MapObjGeneral, BouncesHalveUntilTheObjectRests) {
  SyntheticRows rows;
  Stage stage(true);
  ASSERT_TRUE(stage.mapReady());
  MapObjGeneral ball("ball");
  makeAt(ball, "ball", {0.0f, 3.0f, 0.0f});
  ball.appear();
  struct Landing {
    float in, out;
    bool rests;
  };
  const Landing landings[] = {{-8.0f, 4.0f, false}, {-4.0f, 2.0f, false}, {-2.0f, 1.0f, false}, {-1.0f, 0.0f, true}};
  for (const Landing& l : landings) {
    // Half a unit above the floor's ground height (1): every one of these speeds reaches it this pass.
    ball.mPosition.y = 1.5f;
    ball.mVelocity = {0.0f, l.in, 0.0f};
    ball.mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
    ball.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    Stage::moves(ball, 1);
    EXPECT_FLOAT_EQ(ball.mVelocity.y, l.out) << l.in;
    EXPECT_EQ((ball.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK) != 0, l.rests) << l.in;
    if (l.rests) EXPECT_FLOAT_EQ(ball.mPosition.y, 1.0f);
    else EXPECT_FLOAT_EQ(ball.mPosition.y, 1.5f) << "a bounce takes back the pass's fall";
  }
}

// Thrown by the player with a strength far above the usual, the object still moves at most its
// body radius (20) a pass, and it does reach that bound.
TEST(MapObjGeneral, AThrowMovesAtMostABodyRadiusAPass) {
  SyntheticRows rows;
  Stage stage(true);
  ASSERT_TRUE(stage.mapReady());
  TRuvio& player = stage.player({0.0f, 0.0f, 0.0f}, 0x4000);  // facing +x
  player.mParams.mRuvio.mThrowPower.mValue = 50.0f;
  MapObjGeneral crate("crate");
  makeAt(crate, "crate", {100.0f, 0.0f, 0.0f});
  crate.appear();
  Stage::moves(crate, 2);
  ASSERT_EQ(crate.mState, MapObjGeneral::kStateResting);
  ASSERT_TRUE(crate.receiveMessage(&player, MapObjGeneral::kMsgTake));
  EXPECT_EQ(crate.mState, MapObjGeneral::kStateHeld);
  EXPECT_EQ(player.mHeldObj, &crate);
  Stage::moves(crate, 3);
  EXPECT_FLOAT_EQ(crate.mPosition.x, 0.0f) << "carried at the player";
  ASSERT_TRUE(crate.receiveMessage(&player, MapObjGeneral::kMsgThrow));
  EXPECT_EQ(player.mHeldObj, nullptr);
  EXPECT_FLOAT_EQ(crate.mVelocity.x, 3.5f * 50.0f);
  float largest = 0.0f;
  for (int pass = 0; pass < 40; ++pass) {
    const Vec before = crate.mPosition;
    Stage::moves(crate, 1);
    const float dx = std::fabs(crate.mPosition.x - before.x), dy = std::fabs(crate.mPosition.y - before.y);
    EXPECT_LE(dx, 20.0f) << pass;
    EXPECT_LE(dy, 20.0f + 1.0f) << pass;  // landing lifts onto the ground height
    largest = std::fmax(largest, dx);
  }
  EXPECT_FLOAT_EQ(largest, 20.0f);
  EXPECT_GT(crate.mPosition.x, 400.0f);
}

// Made with a limited life, the object lives 960 movement passes; over the last 360 every
// calculation pass while mTimer / 10 is odd is skipped.
TEST(MapObjGeneral, LimitedLifeBlinksFrom360AndEndsAt960) {
  SyntheticRows rows;
  Stage stage(false);
  Counted drop;
  makeAt(drop, "drop", {0.0f, 0.0f, 0.0f});
  drop.appear();
  ASSERT_EQ(drop.mTimer, 960);
  TGfxContext* none = nullptr;
  int pass = 0;
  int skipped = 0, skippedBefore360 = 0;
  while (!drop.isDead() && pass < 2000) {
    drop.perform(kZSGPassControl, *none);
    ++pass;
    if (drop.isDead()) break;
    const int t = drop.mTimer;
    const int before = drop.calcPasses;
    drop.perform(kZSGPassCalc, *none);
    const bool off = drop.calcPasses == before;
    const bool expectOff = t > 0 && t < 360 && (t / 10) % 2 == 1;
    EXPECT_EQ(off, expectOff) << "timer " << t;
    skipped += off;
    if (t >= 360) skippedBefore360 += off;
  }
  EXPECT_EQ(pass, 960);
  EXPECT_EQ(skippedBefore360, 0);
  EXPECT_EQ(skipped, 180);
}

// After breaking, a respawning object waits out its timer and comes back only once the player is
// beyond the two damage radii (and 100 more for barrels).
TEST(MapObjGeneral, RespawnWaitsForThePlayerToLeave) {
  SyntheticRows rows;
  Stage stage(false);
  TRuvio& player = stage.player({0.0f, 0.0f, 0.0f});
  ASSERT_FLOAT_EQ(player.mDamageRadius, 42.0f);
  MapObjGeneral obj("comeback");
  makeAt(obj, "comeback", {0.0f, 0.0f, 0.0f});
  obj.appear();
  obj.kill();
  ASSERT_EQ(obj.mState, MapObjGeneral::kStateRespawnWait);
  ASSERT_EQ(obj.mTimer, 360);
  player.mPosition = {500.0f, 0.0f, 0.0f};
  Stage::moves(obj, 359);
  EXPECT_EQ(obj.mState, MapObjGeneral::kStateRespawnWait) << "the timer first";
  // Reach: damage radius 20 + the player's 42.
  struct Place {
    float x;
    bool back;
  };
  for (const Place& p : {Place{30.0f, false}, Place{62.0f, false}, Place{62.5f, true}}) {
    player.mPosition = {p.x, 0.0f, 0.0f};
    Stage::moves(obj, 1);
    EXPECT_EQ(obj.mState != MapObjGeneral::kStateRespawnWait, p.back) << p.x;
  }
}

TEST(MapObjUtil, HideParameters) {
  struct Case {
    float up;
    std::int32_t time;
    float upOut;
    std::int32_t framesOut;
  };
  for (const Case& c : {Case{5.0f, 0, 5.0f, 1200}, Case{5.0f, 5, 5.0f, 50}, Case{-1.0f, -3, 20.0f, 1200}}) {
    std::vector<std::uint8_t> b;
    auto be = [&](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    };
    auto bef = [&](float f) {
      std::uint32_t v;
      std::memcpy(&v, &f, 4);
      be(v);
    };
    be(1001);
    bef(100.0f);
    bef(c.up);
    be(static_cast<std::uint32_t>(c.time));
    ZSPMemoryInputStream stream(b.data(), static_cast<std::int32_t>(b.size()));
    HideObjParams p;
    ASSERT_TRUE(readHideObjParams(stream, &p));
    EXPECT_EQ(p.code, 1001u);
    EXPECT_FLOAT_EQ(p.launchSpeed, 6.0f);
    EXPECT_FLOAT_EQ(p.upSpeed, c.upOut);
    EXPECT_EQ(p.frames, c.framesOut) << c.time;
    ZSPMemoryInputStream shortStream(b.data(), 15);
    EXPECT_FALSE(readHideObjParams(shortStream, &p));
  }
}

// ---- Barrel ----------------------------------------------------------------------------------------

// A stage with the barrels' managers and group, and one barrel of `objName` from a scene record.
struct BarrelStage {
  explicit BarrelStage(const char* objName, const Vec& at = {0.0f, 250.0f, 0.0f}) : stage(true) {
    kvr::fixtures::MapObjRecord r;
    r.type = "WoodBarrel";
    r.name = "barrel";
    r.objName = objName;
    r.place = {at.x, at.y, at.z};
    SceneBlock root("GroupObj", "root");
    root.child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
        .child(managerBlock("MapObjManager", kRideManager, 4, 3000.0f, 500.0f))
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("GroupObj", kEnemyGroup).childCount(0))
        .child(kvr::fixtures::map_obj_block(r));
    loaded = stage.load(root) != nullptr;
    barrel = stage.find<WoodBarrel>("barrel");
  }
  Stage stage;
  bool loaded = false;
  WoodBarrel* barrel = nullptr;
};

#define ASSERT_BARREL(s)                                    \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;             \
  ASSERT_TRUE((s).stage.mapReady());                        \
  ASSERT_NE((s).barrel, nullptr) << (s).stage.mReport

TEST(WoodBarrel, PlacedOnTheGroundAtLoad) {
  BarrelStage s("wood_barrel", {300.0f, 250.0f, -40.0f});
  ASSERT_BARREL(s);
  EXPECT_FALSE(s.barrel->isDead());
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, 0.0f);
  EXPECT_FLOAT_EQ(s.barrel->mInitialPos.y, 0.0f) << "the grounded place is the initial one";
  EXPECT_FLOAT_EQ(s.barrel->mInitialPos.x, 300.0f);
  EXPECT_NE(s.barrel->mManager, nullptr);
}

// Thrown by the player, the barrel breaks where it lands; the respawning one then waits, the
// once-only one stays broken.
TEST(WoodBarrel, BreaksOnLanding) {
  for (const char* name : {"wood_barrel", "wood_barrel_once"}) {
    BarrelStage s(name);
    ASSERT_BARREL(s);
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgTake)) << name;
    Stage::moves(*s.barrel, 2);
    ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgThrow)) << name;
    int pass = 0;
    while (s.barrel->mSplashes == 0 && pass < 500) {
      Stage::moves(*s.barrel, 1);
      ++pass;
    }
    EXPECT_EQ(s.barrel->mSplashes, 1u) << name;
    EXPECT_GT(pass, 10) << name << ": it flies first";
    const bool respawns = std::strcmp(name, "wood_barrel") == 0;
    EXPECT_EQ(s.barrel->mState, respawns ? static_cast<std::uint16_t>(MapObjGeneral::kStateRespawnWait)
                                            : static_cast<std::uint16_t>(MapObjBase::kStateDead)) << name;
    player.mPosition = {2000.0f, 0.0f, 2000.0f};
    Stage::moves(*s.barrel, 400);
    EXPECT_EQ(s.barrel->isDead(), !respawns) << name;
  }
}

// Thrown toward the wall at x = −1000, the barrel breaks on it before passing it.
TEST(WoodBarrel, BreaksOnWalls) {
  BarrelStage s("wood_barrel", {-800.0f, 0.0f, 0.0f});
  ASSERT_BARREL(s);
  TRuvio& player = s.stage.player({-800.0f, 0.0f, 0.0f}, static_cast<std::int16_t>(-0x4000));  // facing −x
  player.mParams.mRuvio.mThrowPower.mValue = 5.0f;
  ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgThrow));
  for (int pass = 0; pass < 200 && s.barrel->mSplashes == 0; ++pass) Stage::moves(*s.barrel, 1);
  EXPECT_EQ(s.barrel->mSplashes, 1u);
  EXPECT_NE(s.barrel->mWallTriangle, nullptr) << "broken on the wall, not on landing";
  EXPECT_GT(s.barrel->mSplashPos.x, -1000.0f);
}

// Message 13 breaks it; so does the player's touch in either attack status, and no other.
TEST(WoodBarrel, BreaksOnMessage13AndAttackStatuses) {
  struct Case {
    const char* what;
    std::uint32_t status;  // 0: message 13 instead of a touch
    bool breaks;
  };
  const Case cases[] = {{"message 13", 0, true},
                        {"attack status 0x80088A", 0x80088A, true},
                        {"attack status 0x800456", 0x800456, true},
                        {"waiting", TRuvio::kStatusWait, false}};
  for (const Case& c : cases) {
    BarrelStage s("wood_barrel");
    ASSERT_BARREL(s);
    TRuvio& player = s.stage.player({40.0f, 0.0f, 0.0f});
    if (c.status == 0) {
      EXPECT_TRUE(s.barrel->receiveMessage(&player, WoodBarrel::kMsgKill)) << c.what;
    } else {
      player.mStatus = c.status;
      s.barrel->touchPlayer(&player);
    }
    EXPECT_EQ(s.barrel->mSplashes, c.breaks ? 1u : 0u) << c.what;
    EXPECT_EQ(s.barrel->mState == MapObjGeneral::kStateRespawnWait, c.breaks) << c.what;
  }
}

// A broken barrel comes back only beyond its damage radius (80), the player's (42) and 100 more.
TEST(WoodBarrel, RespawnsBeyondBothRadiiAnd100) {
  BarrelStage s("wood_barrel", {0.0f, 0.0f, 0.0f});
  ASSERT_BARREL(s);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 2000.0f});
  EXPECT_TRUE(s.barrel->receiveMessage(&player, WoodBarrel::kMsgKill));
  ASSERT_EQ(s.barrel->mState, MapObjGeneral::kStateRespawnWait);
  player.mPosition = {0.0f, 0.0f, 150.0f};
  Stage::moves(*s.barrel, 400);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateRespawnWait) << "within 222";
  player.mPosition = {0.0f, 0.0f, 222.0f};
  Stage::moves(*s.barrel, 1);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateRespawnWait) << "at 222";
  player.mPosition = {0.0f, 0.0f, 223.0f};
  Stage::moves(*s.barrel, 1);
  EXPECT_FALSE(s.barrel->isDead()) << "beyond 222";
  EXPECT_FLOAT_EQ(s.barrel->mPosition.z, 0.0f) << "at its initial place";
}

// The barrels' goop, loaded in area 2.
struct BarrelGoop : private AreaSetter, Goop {
  explicit BarrelGoop(bool filled) : AreaSetter(2), Goop(filled) {}
};

// A barrel placed on goop hides in it (150 down) and, once the goop is clean, rises 10 a pass back
// to where it stood.
TEST(WoodBarrel, HiddenInGoopRisesWhenItIsCleaned) {
  BarrelGoop goop(true);
  ASSERT_TRUE(goop.loaded);
  BarrelStage s("wood_barrel", {128.0f, 0.0f, 128.0f});
  ASSERT_BARREL(s);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateHidden);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, -150.0f);
  Stage::moves(*s.barrel, 30);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateHidden) << "the goop is still there";
  goop.fill(0);
  Stage::moves(*s.barrel, 1);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateRising);
  Stage::moves(*s.barrel, 7);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, -80.0f);
  Stage::moves(*s.barrel, 9);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateResting);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, 0.0f);
}

// Put down on goop away from its place, a barrel sinks 0.25 a pass; 100 down it comes back home.
TEST(WoodBarrel, SinksInGoopAndComesBackHome) {
  BarrelGoop goop(false);
  ASSERT_TRUE(goop.loaded);
  BarrelStage s("wood_barrel", {128.0f, 0.0f, 40.0f});
  ASSERT_BARREL(s);
  TRuvio& player = s.stage.player({128.0f, 0.0f, 40.0f});  // facing +z
  ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgTake));
  goop.fill(255);
  ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgPutDown));
  // In front of the player by both damage radii and 10: z 40 + 80 + 42 + 10.
  EXPECT_FLOAT_EQ(s.barrel->mPosition.z, 172.0f);
  // The pass that finds the goop also takes the first step down.
  Stage::moves(*s.barrel, 1);
  ASSERT_EQ(s.barrel->mState, MapObjGeneral::kStateSinking);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, -0.25f);
  Stage::moves(*s.barrel, 199);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, -50.0f);
  // Exactly 100 down is not yet beyond the depth.
  Stage::moves(*s.barrel, 200);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, -100.0f);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateSinking);
  Stage::moves(*s.barrel, 1);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateResting);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.z, 40.0f);
  EXPECT_FLOAT_EQ(s.barrel->mPosition.y, 0.0f);
}

// The oil barrel breaks in the player's hands after 7200 passes; the player's hands are free again.
TEST(WoodBarrel, OilBarrelHeldTooLongBreaks) {
  BarrelStage s("barrel_oil");
  ASSERT_BARREL(s);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(s.barrel->receiveMessage(&player, MapObjGeneral::kMsgTake));
  EXPECT_EQ(s.barrel->mTimer, 7200);
  Stage::moves(*s.barrel, 7199);
  EXPECT_EQ(s.barrel->mState, MapObjGeneral::kStateHeld);
  EXPECT_EQ(s.barrel->mSplashes, 0u);
  Stage::moves(*s.barrel, 1);
  EXPECT_EQ(s.barrel->mSplashes, 1u);
  EXPECT_TRUE(s.barrel->isDead());
  EXPECT_EQ(player.mHeldObj, nullptr);
}

}  // namespace
