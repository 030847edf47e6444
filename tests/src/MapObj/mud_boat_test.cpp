// The mud boat, the puncher and the bay's objects through the game's factory over a synthetic
// stage with the real player: the boat's thrust and turn from the spray's direction, its movement
// and the probes that break it (bow, stern, centre, a shallow floor, an aground floor bit), its
// return; the puncher's push and launch along its facing; the cork and the cannon it waits for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MudBoat.h"
#include "Enemy/Cannon.h"
#include "System/NameRefGen.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace mud_boat_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};
}
constexpr MapObjData kBoatRow = record("testboat", 0x40000D01);
constexpr MapObjData kPuncherRow = record("testpuncher", 0x40000D02);
constexpr MapObjData kCorkRow = record("testcork", 0x40000D03);
constexpr MapObjData kFallRow = record("testfall", 0x40000D04);

struct BoatRows {
  BoatRows() {
    for (const MapObjData* r : {&kBoatRow, &kPuncherRow, &kCorkRow, &kFallRow}) rows.push_back(r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~BoatRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

// Sea floor at y 0 over ±3000; a shallow at y 300 over x 1000..1400, z −200..200; an aground square
// (attribute byte 0x10) deep at y −500 over x −200..200, z 1000..1400; a wall in the plane x = −1000 facing
// +x.
fx::ColFile bay() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, 3000, 3000, 0.0f);
  fx::col_add_floor(t, 0, 1000, -200, 1400, 200, 300.0f);
  fx::col_add_floor(t, 0, -200, 1000, 200, 1400, 5.0f);
  t.groups.back().byte1 = 0x10;
  fx::col_add_wall_x(t, 0, -3000, 3000, -1000.0f, -100.0f, 2000.0f, true);
  return t;
}

std::vector<std::uint8_t> f32Field(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u)};
}

struct Object {
  std::string type;
  std::string name;
  std::string record;
  fx::SceneActorPlace place = {};
  std::vector<std::uint8_t> extra = {};
};

// The terrain manager, the groups, a plain group named like the water cannon when asked, then the
// objects.
struct BayStage {
  explicit BayStage(const std::vector<Object>& objects, bool cannon = false) : stage(bay(), {}, 8) {
    SceneBlock character("ObjChara", "bay objects");
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str("bay objects").u32(16).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    // 砲台.
    if (cannon) root.child(SceneBlock("GroupObj", "\x96\x43\x91\xE4").childCount(0));
    for (const Object& o : objects) {
      fx::MapObjRecord r;
      r.type = o.type;
      r.name = o.name;
      r.objName = o.record;
      r.place = o.place;
      r.extra = o.extra;
      root.child(fx::map_obj_block(r));
    }
    loaded = stage.load(root) != nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  BoatRows rows;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_BAY(s)                           \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

TEST(MudBoat, TheFactoryMakesEachBayClass) {
  struct Case {
    const char* type;
    const char* record;
    std::vector<std::uint8_t> extra;
  } cases[] = {{"MuddyBoat", "testboat", {}}, {"Puncher", "testpuncher", f32Field(30.0f)},
               {"MareFall", "testfall", {}},  {"MareCork", "testcork", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    BayStage s({{c.type, "obj", c.record, {.y = 300.0f}, c.extra}});
    ASSERT_BAY(s);
    MapObjBase* made = s.find<MapObjBase>("obj");
    ASSERT_NE(made, nullptr) << s.stage.mReport;
    EXPECT_FALSE(made->mRecordRefused) << s.stage.mReport;
    const bool right = std::string(c.type) == "MuddyBoat"  ? dynamic_cast<MuddyBoat*>(made) != nullptr
                       : std::string(c.type) == "Puncher"  ? dynamic_cast<Puncher*>(made) != nullptr
                       : std::string(c.type) == "MareFall" ? dynamic_cast<MareFall*>(made) != nullptr
                                                           : dynamic_cast<MareCork*>(made) != nullptr;
    EXPECT_TRUE(right);
  }
  TNameRef* point = makeMareEventPoint("\x83\x43\x83\x78\x83\x93\x83\x67\x83\x7C\x83\x43\x83\x93\x83\x67");
  EXPECT_NE(dynamic_cast<MareEventPoint*>(point), nullptr);
  delete point;
}

// The boat faces +z (no turn): spraying backwards is a nozzle whose sideways axis points −z.
TEST(MudBoat, SprayStraightBackThrustsSprayAcrossTurns) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    Vec nozzleSide;
    Vec player;  // relative to the boat
    float speed;
    float yaw;
  } cases[] = {
      {"straight back", {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -100.0f}, 0.04f, 0.0f},
      {"straight ahead", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -100.0f}, -0.01f, 0.0f},
      {"sideways from the stern", {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f}, 0.0f, -0.002f},
      {"sideways from the bow", {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, 0.0f, 0.002f},
      {"the other side from the stern", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f}, 0.0f, 0.002f},
      {"half back, half across", {-h, 0.3f, -h}, {0.0f, 0.0f, -100.0f}, h * 0.04f, -0.002f * (1.0f - h)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BayStage s({{"MuddyBoat", "boat", "testboat", {.y = 300.0f}}});
    ASSERT_BAY(s);
    auto* boat = s.find<MuddyBoat>("boat");
    ASSERT_NE(boat, nullptr);
    boat->steer(c.nozzleSide, {boat->mPosition.x + c.player.x, 0.0f, boat->mPosition.z + c.player.z});
    EXPECT_NEAR(boat->mSpeed, c.speed, 1e-7f);
    EXPECT_NEAR(boat->mYawSpeed, c.yaw, 1e-7f);
    EXPECT_EQ(boat->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "sprayed, it moves";
  }
}

TEST(MudBoat, ItMovesAlongItsHeadingLosingSpeedAndTurnsOut) {
  BayStage s({{"MuddyBoat", "boat", "testboat", {.y = 300.0f, .ry = 90.0f}}});
  ASSERT_BAY(s);
  auto* boat = s.find<MuddyBoat>("boat");
  ASSERT_NE(boat, nullptr);
  s.stage.player({2500.0f, 0.0f, 2500.0f});
  // Until it is sprayed it does not move.
  boat->mSpeed = 5.0f;
  Stage::moves(*boat, 1);
  EXPECT_EQ(boat->mPosition.x, 0.0f);
  boat->steer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  boat->mSpeed = 5.0f;
  boat->mYawSpeed = 0.5f;
  Stage::moves(*boat, 1);
  EXPECT_EQ(boat->mState, MuddyBoat::kAfloat);
  EXPECT_FLOAT_EQ(boat->mSpeed, 5.0f * 0.998f);
  // Facing +x at 90 degrees; the heading is taken after this frame's turn.
  const float yaw = (90.0f + 0.5f) * 3.14159265f / 180.0f;
  // (Within the sine table's steps.)
  EXPECT_NEAR(boat->mPosition.x, std::sin(yaw) * 5.0f * 0.998f, 0.01f);
  EXPECT_NEAR(boat->mPosition.z, std::cos(yaw) * 5.0f * 0.998f, 0.01f);
  EXPECT_FLOAT_EQ(boat->mRotation.y, 90.5f);
  EXPECT_FLOAT_EQ(boat->mYawSpeed, 0.5f * 0.997f);
  // A turn dies away and stops at exactly 0 once below 0.0001.
  boat->mYawSpeed = 0.0001002f;  // 0.0000999 after the damping
  boat->mSpeed = 0.0f;
  Stage::moves(*boat, 1);
  EXPECT_EQ(boat->mYawSpeed, 0.0f);
}

TEST(MudBoat, ABowProbeAWallOrAShallowOrAgroundFloorBreaksIt) {
  const Vec kUnmoved = {7.0f, 7.0f, 7.0f};
  struct Case {
    const char* name;
    fx::SceneActorPlace place;
    bool breaks;
    bool effectMoved;  // the break effect moved to the probe against the wall
    Vec effect;
  } cases[] = {
      // Facing −x: the bow probe 180 ahead (radius 100) reaches the wall; the centre (170) is free.
      {"the bow at the wall", {.x = -770.0f, .y = 300.0f, .ry = 270.0f}, true, true, {-770.0f - 1.0f - 180.0f - 150.0f, 400.0f, 0.0f}},
      // Facing +x: the stern probe 100 behind (radius 150) reaches it.
      {"the stern at the wall", {.x = -780.0f, .y = 300.0f, .ry = 90.0f}, true, true, {-780.0f + 1.0f - 100.0f - 200.0f, 400.0f, 0.0f}},
      {"the centre at the wall", {.x = -850.0f, .y = 300.0f, .rx = 0.0f, .ry = 0.0f}, true, true, {-850.0f - 220.0f, 400.0f, 1.0f}},
      {"open water", {.x = 0.0f, .y = 300.0f, .ry = 90.0f}, false, false, kUnmoved},
      {"a shallow 50 below", {.x = 1200.0f, .y = 350.0f, .ry = 0.0f}, true, false, kUnmoved},
      {"a shallow 100 below", {.x = 1200.0f, .y = 400.0f, .ry = 0.0f}, false, false, kUnmoved},
      {"an aground floor far below", {.x = 0.0f, .y = 300.0f, .z = 1200.0f}, true, false, kUnmoved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BayStage s({{"MuddyBoat", "boat", "testboat", c.place}});
    ASSERT_BAY(s);
    auto* boat = s.find<MuddyBoat>("boat");
    ASSERT_NE(boat, nullptr);
    s.stage.player({2500.0f, 0.0f, 2500.0f});
    boat->steer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    boat->mSpeed = 1.0f / 0.998f;  // one unit this frame
    boat->mEffectPoint = kUnmoved;
    const Vec before = boat->mPosition;
    Stage::moves(*boat, 1);
    EXPECT_EQ(boat->mState == MuddyBoat::kBreaking, c.breaks) << boat->mState;
    if (c.breaks) {
      EXPECT_EQ(boat->mSpeed, 0.0f);
      EXPECT_EQ(boat->mPosition.x, before.x) << "a broken boat does not move";
      EXPECT_NE(boat->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
    }
    if (c.effectMoved) {
      EXPECT_NEAR(boat->mEffectPoint.x, c.effect.x, 0.01f);
      EXPECT_NEAR(boat->mEffectPoint.y, c.effect.y, 0.01f);
    } else {
      EXPECT_EQ(boat->mEffectPoint.x, kUnmoved.x);
      EXPECT_EQ(boat->mEffectPoint.y, kUnmoved.y);
    }
  }
}

TEST(MudBoat, ABrokenBoatIsGoneFor600FramesThenAfloatAtItsPlacement) {
  BayStage s({{"MuddyBoat", "boat", "testboat", {.x = 1200.0f, .y = 350.0f}}});
  ASSERT_BAY(s);
  auto* boat = s.find<MuddyBoat>("boat");
  ASSERT_NE(boat, nullptr);
  s.stage.player({2500.0f, 0.0f, 2500.0f});
  boat->steer({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  boat->mRotation.y = 33.0f;
  Stage::moves(*boat, 1);
  ASSERT_EQ(boat->mState, MuddyBoat::kBreaking);
  Stage::moves(*boat, 1);
  ASSERT_EQ(boat->mState, MuddyBoat::kGone) << "no animation: gone at once";
  EXPECT_NE(boat->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
  Stage::moves(*boat, 599);
  EXPECT_EQ(boat->mState, MuddyBoat::kGone);
  Stage::moves(*boat, 2);
  EXPECT_EQ(boat->mState, MuddyBoat::kAfloat);
  EXPECT_EQ(boat->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
  EXPECT_EQ(boat->mRotation.y, 0.0f) << "back at its placement";
  EXPECT_EQ(boat->mEffectPoint.x, 1200.0f);
}

TEST(Puncher, MovesThePlayer100AlongItsFacingAndLaunchesItWhicheverSideItTouched) {
  struct Case {
    const char* name;
    float facing;  // degrees about y
    Vec player;    // relative to the puncher
    Vec d;         // the facing
  } cases[] = {
      {"facing +z, touched from behind", 0.0f, {0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 1.0f}},
      {"facing +z, touched from the front", 0.0f, {0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 1.0f}},
      {"facing +x, touched from the side", 90.0f, {0.0f, 0.0f, 60.0f}, {1.0f, 0.0f, 0.0f}},
      {"facing -z", 180.0f, {30.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BayStage s({{"Puncher", "puncher", "testpuncher", {.x = 100.0f, .y = 0.0f, .ry = c.facing}, f32Field(35.0f)}});
    ASSERT_BAY(s);
    auto* puncher = s.find<Puncher>("puncher");
    ASSERT_NE(puncher, nullptr);
    EXPECT_EQ(puncher->mLaunchSpeed, 35.0f);
    EXPECT_NE(puncher->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u) << "hidden";
    EXPECT_EQ(puncher->mHitFlags & HitActor::kHitNoCheck, 0u) << "yet touchable";
    const Vec at = {100.0f + c.player.x, 0.0f + c.player.y, c.player.z};
    TRuvio& player = s.stage.player(at);
    puncher->touchPlayer(&player);
    EXPECT_NEAR(player.mPosition.x, at.x + 100.0f * c.d.x, 1e-3f);
    EXPECT_NEAR(player.mPosition.y, at.y, 1e-3f);
    EXPECT_NEAR(player.mPosition.z, at.z + 100.0f * c.d.z, 1e-3f);
    EXPECT_NEAR(player.mForwardSpeed, -35.0f, 1e-3f) << "launched along its facing";
    EXPECT_EQ(puncher->mState, Puncher::kPunching);
    EXPECT_EQ(puncher->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u) << "shown";
    EXPECT_NE(puncher->mHitFlags & HitActor::kHitNoCheck, 0u) << "off the hit grid";
    // A second touch does nothing; without an animation it is gone the next frame.
    const Vec moved = player.mPosition;
    puncher->touchPlayer(&player);
    EXPECT_EQ(player.mPosition.x, moved.x);
    Stage::moves(*puncher, 1);
    EXPECT_TRUE(puncher->isDead());
  }
}

TEST(Puncher, ARecordWithoutItsLaunchSpeedIsRefused) {
  for (const auto& extra : {std::vector<std::uint8_t>{0x41, 0xF0}, f32Field(std::nanf(""))}) {
    BayStage s({{"Puncher", "puncher", "testpuncher", {}, extra}});
    ASSERT_BAY(s);
    auto* puncher = s.find<Puncher>("puncher");
    ASSERT_NE(puncher, nullptr);
    EXPECT_TRUE(puncher->mRecordRefused);
    EXPECT_NE(s.stage.mReport.find("testpuncher"), std::string::npos) << s.stage.mReport;
  }
}

TEST(MareCork, OpensOnceTheCannonsCollapseHasEndedAndKeepsItsGushPointAtTheOriginAsIntended) {
  // A plain object of the cannon's name is found but is no cannon: nothing is asked of it.
  BayStage s({{"MareCork", "cork", "testcork", {.x = 2773.0f, .y = 8600.0f, .z = 7006.0f}}}, true);
  ASSERT_BAY(s);
  auto* cork = s.find<MareCork>("cork");
  ASSERT_NE(cork, nullptr);
  ASSERT_NE(cork->mCannon, nullptr) << "the object found by name";
  EXPECT_EQ(cork->mCannonCalls, nullptr) << "a group is no cannon";
  // Intended: the gush effects are bound to the world's origin, not to the cork or the shine point.
  EXPECT_EQ(cork->mGushPoint.x, 0.0f);
  EXPECT_EQ(cork->mGushPoint.y, 0.0f);
  EXPECT_EQ(cork->mGushPoint.z, 0.0f);
  s.stage.player({0.0f, 0.0f, 0.0f});
  Stage::moves(*cork, 2);
  EXPECT_EQ(cork->mOpened, 0);
  // A cannon whose collapse is still playing, then one whose collapse has ended.
  Cannon cannon;
  cork->mCannonCalls = &cannon;
  cannon.mCurBckIndex = Cannon::kAnmNormal;
  Stage::moves(*cork, 3);
  EXPECT_EQ(cork->mOpened, 0) << "the cannon is not done";
  cannon.mCurBckIndex = Cannon::kAnmCollapse;
  Stage::moves(*cork, 1);
  EXPECT_EQ(cork->mOpened, 1);
  Stage::moves(*cork, 5);
  EXPECT_EQ(cork->mGushPoint.x, 0.0f) << "still at the origin after opening";
  cork->mCannonCalls = nullptr;
}

TEST(MareCork, WithoutTheCannonItStaysShut) {
  BayStage s({{"MareCork", "cork", "testcork", {}}}, false);
  ASSERT_BAY(s);
  auto* cork = s.find<MareCork>("cork");
  ASSERT_NE(cork, nullptr);
  EXPECT_EQ(cork->mCannon, nullptr);
  EXPECT_EQ(cork->mCannonCalls, nullptr);
  Stage::moves(*cork, 2);
  EXPECT_EQ(cork->mOpened, 0);
}

TEST(MareEventPoint, TakesOnlyWaterDrops) {
  MareEventPoint point("point");
  MareEventPoint other("other");
  for (std::uint32_t m : {0u, 1u, 4u, 14u}) EXPECT_FALSE(point.receiveMessage(&other, m)) << m;
  EXPECT_FALSE(point.receiveMessage(&other, 15)) << "a sender that is no drop";
  EXPECT_EQ(point.mStarts, 0u);
}

}  // namespace mud_boat_test
