// Fences and pools over a synthetic stage through the game's factory, with the real player: the
// body files chosen by model and tilt and what the player's fence climbing reads of them, the
// inner panel's flips, the water fences' swing, the rail fence's slide, stop, fall and return on a
// synthetic rail file, the pools' water heights and draining, the pool's draw, and the rail name's
// reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "Strategic/MathHelpers.h"
#include "MapObj/Fence.h"
#include "MapObj/HitForwarder.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Pool.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace fence_pool_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

constexpr char kCharacter[] = "test fences";
// 水場マネージャー
const std::string kPoolManager = "\x90\x85\x8F\xEA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr std::uint16_t kClimbKind = 266;

// Each body file has a kind of its own, so a test tells which one an object took; the plain
// fence's upright body is the climbable kind the player looks for.
struct BodyFile {
  const char* name;
  std::uint16_t kind;
};
constexpr BodyFile kBodyFiles[] = {
    {"fence_normal_v_tool", kClimbKind},     {"fence_h_tool", 1001},
    {"fence_half_v_tool", 1002},             {"fence_half_h_tool", 1003},
    {"fence_revolve_outer_v_tool", 1004},    {"fence_revolve_outer_h_tool", 1005},
    {"fence_revolve_inner_v_tool", 1006},    {"fence_revolve_inner_h_tool", 1007},
    {"shut_tool", 1008},                     {"open_tool", 1009},
};

std::uint16_t kindOf(const char* file) {
  for (const BodyFile& b : kBodyFiles)
    if (std::strcmp(b.name, file) == 0) return b.kind;
  return 0;
}

// A wall panel in the plane z = 0 of the body's own space, 200 wide and 300 high, facing -z.
void addBodies(fx::ArchiveBuilder& archive, size_t folder) {
  for (const BodyFile& b : kBodyFiles) {
    fx::ColFile f;
    fx::col_add_wall_z(f, b.kind, -100, 100, 0.0f, 0.0f, 300.0f, false);
    archive.addFile(folder, std::string(b.name) + ".col", fx::col_file(f));
  }
}

constexpr MapObjHitSize kSize[] = {{50.0f, 100.0f, 50.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjAnimEntry kTwoAnims[2] = {};
constexpr MapObjAnimInfo kTwoAnimInfo = {2, 0, kTwoAnims};
// Body 0 closed, body 1 swung out or sliding; both move with the object.
constexpr MapObjCollisionEntry kTwoBodies[] = {{"shut_tool", 1}, {"open_tool", 1}};
constexpr MapObjCollisionInfo kTwoBodyInfo = {2, 2, kTwoBodies};

constexpr MapObjData record(const char* name, std::uint32_t kind, const char* manager = mapobj_names::kTerrainManager,
                            const MapObjAnimInfo* anim = &kNoModel, const MapObjCollisionInfo* collision = nullptr) {
  return {.name = name, .actorKind = kind, .managerName = manager, .groupName = mapobj_names::kObjectGroup,
          .anim = anim, .hit = &kHit, .collision = collision};
}
// 水場マネージャー, spelled for a constant expression.
constexpr char kPoolManagerName[] = "\x90\x85\x8F\xEA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr MapObjData kRecords[] = {
    record("fence_normal", 0x40000B01),
    record("fence3x3", 0x40000B02),
    record("fence_revolve", 0x40000B03),
    record("fence_revolve_inner", 0x40000B04),
    record("bambooFence_revolve_inner", 0x40000B05),
    record("FenceWaterH", 0x40000B06, mapobj_names::kTerrainManager, &kNoModel, &kTwoBodyInfo),
    record("FenceWaterV", 0x40000B07, mapobj_names::kTerrainManager, &kNoModel, &kTwoBodyInfo),
    record("RailFence", 0x40000B08, mapobj_names::kTerrainManager, &kTwoAnimInfo, &kTwoBodyInfo),
    record("test_pool", 0x40000B09, kPoolManagerName),
};

struct Rows {
  Rows() {
    for (const MapObjData& r : kRecords) rows.push_back(&r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~Rows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

// A stored string as the scene holds it: big-endian length, then the bytes.
std::vector<std::uint8_t> sceneString(const std::string& s) {
  std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The rails of the rail-fence tests: "line" runs 0 -> 400 -> 800 along x and ends at a node
// without links flagged 0x100; "loop" is a closed square; "stub" ends at a node without links but
// without the flag.
std::vector<fx::RailSpec> testRails() {
  fx::RailSpec line;
  line.name = "line";
  line.nodes.resize(3);
  line.nodes[0] = {0, 0, 0, 0, 0, 0, 0, 0, {{1}}};
  line.nodes[1] = {400, 0, 0, 0, 0, 0, 0, 0, {{0}, {2}}};
  line.nodes[2] = {800, 0, 0, RailFence::kDeadEndFlag, 0, 0, 0, 0, {}};
  fx::RailSpec stub = line;
  stub.name = "stub";
  stub.nodes[2].flags = 0;
  return {line, fx::rail_chain("loop", {{{0, 0, 0}}, {{400, 0, 0}}, {{400, 0, 400}}, {{0, 0, 400}}}, true), stub};
}

// The managers, the groups, a conductor with the test rails, then the objects.
struct FenceStage {
  explicit FenceStage(const std::vector<Placed>& objects, std::uint16_t ledgeKind = 0)
      : stage(true, 300.0f, addBodies, ledgeKind) {
    rail = fx::rail_file(testRails());
    conductor = std::make_unique<Conductor>();
    gConductor = conductor.get();
    conductor->createRailGraphGroup(rail.data(), static_cast<std::uint32_t>(rail.size()));
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock pools("PoolManager", kPoolManager);
    pools.str("").u32(8).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(pools).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    for (const Placed& p : objects) root.child(placedBlock(p));
    loaded = stage.load(root) != nullptr;
  }
  ~FenceStage() {
    if (gConductor == conductor.get()) gConductor = nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  Rows rows;
  Stage stage;
  std::vector<std::uint8_t> rail;
  std::unique_ptr<Conductor> conductor;
  bool loaded = false;
};

#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

// The kind of the object's active body; 0 without one.
std::uint16_t activeKind(const MapObjBase& object) {
  if (object.mCollision == nullptr || object.mCollision->mActive == nullptr) return 0;
  const TCollisionBody& body = *object.mCollision->mActive;
  return body.triangleCount() != 0 ? body.triangles()[0].mKind : 0;
}

// An actor standing at a point (the hero's side of a hit).
struct Standing : HitActor {
  explicit Standing(const Vec& at) : HitActor("standing") { mPosition = at; }
};

// ---- Factory --------------------------------------------------------------------------------------

// Each key makes its own class, and none of them is a stand-in any longer.
TEST(FencePool, TheFactoryMakesEachClassByItsKey) {
  struct Case {
    const char* key;
    bool (*is)(TNameRef*);
  };
  const Case cases[] = {
      {"Fence", [](TNameRef* o) { return dynamic_cast<Fence*>(o) != nullptr; }},
      {"FenceRevolve", [](TNameRef* o) { return dynamic_cast<FenceRevolve*>(o) != nullptr; }},
      {"FenceInner", [](TNameRef* o) { return dynamic_cast<FenceInner*>(o) != nullptr; }},
      {"FenceWaterH", [](TNameRef* o) { return dynamic_cast<FenceWaterH*>(o) != nullptr; }},
      {"FenceWaterV", [](TNameRef* o) { return dynamic_cast<FenceWaterV*>(o) != nullptr; }},
      {"RailFence", [](TNameRef* o) { return dynamic_cast<RailFence*>(o) != nullptr; }},
      {"Pool", [](TNameRef* o) { return dynamic_cast<Pool*>(o) != nullptr; }},
      {"AirportPool", [](TNameRef* o) { return dynamic_cast<Pool*>(o) != nullptr; }},
      {"PoolManager", [](TNameRef* o) { return dynamic_cast<PoolManager*>(o) != nullptr; }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TNameRef> made(makeMapObjObject(c.key));
    ASSERT_NE(made, nullptr) << c.key;
    EXPECT_TRUE(c.is(made.get())) << c.key;
    EXPECT_EQ(findStandIn(c.key), nullptr) << c.key << " left the registry";
  }
  EXPECT_EQ(gpPoolManager, nullptr) << "the manager made last is gone with it";
}

// ---- Body files and the player's climbing -----------------------------------------------------------

// The body follows the model and the tilt: within 1 degree (exclusive) upright; the inner panel
// within 80. The revolving fence makes its inner panel at its place.
TEST(FencePool, BodyFilesFollowTheModelAndTheTilt) {
  struct Case {
    const char* type;
    const char* record;
    float rx, rz;
    const char* file;
  };
  const Case cases[] = {
      {"Fence", "fence_normal", 0.0f, 0.0f, "fence_normal_v_tool"},
      {"Fence", "fence_normal", 1.0f, 0.0f, "fence_h_tool"},
      {"Fence", "fence_normal", 0.99f, -0.99f, "fence_normal_v_tool"},
      {"Fence", "fence_normal", 0.0f, -1.0f, "fence_h_tool"},
      {"Fence", "fence3x3", 0.5f, 0.0f, "fence_half_v_tool"},
      {"Fence", "fence3x3", 0.0f, 1.0f, "fence_half_h_tool"},
      {"FenceRevolve", "fence_revolve", 0.0f, 0.0f, "fence_revolve_outer_v_tool"},
      {"FenceRevolve", "fence_revolve", 90.0f, 0.0f, "fence_revolve_outer_h_tool"},
      {"FenceInner", "fence_revolve_inner", 79.9f, 0.0f, "fence_revolve_inner_v_tool"},
      {"FenceInner", "fence_revolve_inner", 0.0f, 80.0f, "fence_revolve_inner_h_tool"},
  };
  std::vector<Placed> objects;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    objects.push_back({cases[i].type, "f" + std::to_string(i), cases[i].record,
                       {static_cast<float>(i) * 400.0f - 2000.0f, 0, 1500, cases[i].rx, 0, cases[i].rz}});
  FenceStage s(objects);
  ASSERT_STAGE(s);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto* fence = s.find<MapObjBase>("f" + std::to_string(i));
    ASSERT_NE(fence, nullptr) << i;
    EXPECT_EQ(activeKind(*fence), kindOf(cases[i].file)) << i << ": " << cases[i].file;
    EXPECT_TRUE(bodyIn(*fence)) << i;
    EXPECT_EQ(Fence::bodyFileFor(cases[i].record, cases[i].rx, cases[i].rz) == std::string(cases[i].file),
              std::strcmp(cases[i].type, "Fence") == 0)
        << i;
  }
  auto* revolve = s.find<FenceRevolve>("f6");
  ASSERT_NE(revolve->mInner, nullptr);
  auto* inner = dynamic_cast<FenceInner*>(revolve->mInner);
  ASSERT_NE(inner, nullptr) << "the inner panel is a panel of its own";
  EXPECT_EQ(inner->mPosition.x, revolve->mPosition.x);
  EXPECT_EQ(inner->mPosition.z, revolve->mPosition.z);
  EXPECT_EQ(activeKind(*inner), kindOf("fence_revolve_inner_v_tool"));
  EXPECT_FALSE(inner->isDead());
  EXPECT_TRUE(revolve->receiveMessage(nullptr, 3)) << "punched, it shakes";
  EXPECT_FALSE(revolve->receiveMessage(nullptr, 0)) << "trampling is not its message";
}

// The player's climbing finds the fence's wall ahead by its kind (266), and its punch goes to the
// triangle's owner, which takes message 3.
TEST(FencePool, ThePlayersClimbingFindsTheFenceAndItsPunchReachesIt) {
  FenceStage s({{"Fence", "fence", "fence_normal", {0, 0, 500}}});
  ASSERT_STAGE(s);
  auto* fence = s.find<Fence>("fence");
  ASSERT_NE(fence, nullptr);
  TRuvio& player = s.stage.player({0.0f, 100.0f, 470.0f}, 0);
  const TCollisionTriangle* wall = player.fenceWallAhead(40.0f, 20.0f);
  ASSERT_NE(wall, nullptr) << "the fence is 30 ahead";
  EXPECT_EQ(wall->mKind, kClimbKind);
  EXPECT_EQ(wall->mOwner, static_cast<void*>(static_cast<TLiveActor*>(fence)));
  TLiveActor* owner = player.liveLink(static_cast<TLiveActor*>(wall->mOwner));
  ASSERT_EQ(owner, fence);
  EXPECT_TRUE(owner->receiveMessage(&player, 3));
  player.mPosition = {0.0f, 100.0f, 300.0f};
  EXPECT_EQ(player.fenceWallAhead(40.0f, 20.0f), nullptr) << "200 away there is none";
}

// ---- Inner panel ------------------------------------------------------------------------------------

// The side of the hit decides the way: heading plus the initial y rotation in (-180, -90) or
// (0, 90) picks 4, else 6, less 1 from rest 1.
TEST(FencePool, AnUprightPanelsHitStateFollowsTheSide) {
  struct Case {
    std::uint16_t state;
    float angle;
    std::uint16_t expected;
    std::uint32_t sound;
  } cases[] = {
      {1, 45.0f, 3, 14372},   {1, -135.0f, 3, 14372}, {1, -45.0f, 5, 14373},  {1, 135.0f, 5, 14373},
      {2, 45.0f, 4, 14372},   {2, -45.0f, 6, 14373},  {1, 0.0f, 5, 14373},    {1, 90.0f, 5, 14373},
      {1, -90.0f, 5, 14373},  {1, 405.0f, 3, 14372},  {1, 180.0f, 5, 14373},  {1, 225.0f, 3, 14372},
  };
  for (const Case& c : cases) {
    std::uint32_t sound = 0;
    EXPECT_EQ(FenceInner::uprightHitState(c.state, c.angle, &sound), c.expected) << c.state << " at " << c.angle;
    EXPECT_EQ(sound, c.sound) << c.state << " at " << c.angle;
  }
}

// Punched from one side the upright panel turns 4 degrees a pass to 180 (state 3, then rest 2),
// from the other the opposite way; a second hit while it turns keeps its way; from rest 2 it comes
// home to 0. The y rotation follows the flip.
TEST(FencePool, AnUprightPanelFlipsFourDegreesAPassBySide) {
  struct Case {
    float heroX, heroZ;
    std::uint16_t turning;
    float step;
  } cases[] = {{100.0f, 100.0f, 3, 4.0f}, {-100.0f, 100.0f, 5, -4.0f}};
  for (const Case& c : cases) {
    FenceStage s({{"FenceInner", "panel", "fence_revolve_inner", {0, 0, 0, 0, 30, 0}}});
    ASSERT_STAGE(s);
    auto* panel = s.find<FenceInner>("panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->mVertical, 1);
    ASSERT_EQ(panel->mState, 1);
    // The heading is measured from the panel and the initial y rotation (30) added: 45 - 30 and
    // -45 - 30 keep their quarter.
    const float heading = std::atan2(c.heroX, c.heroZ) * 57.29578f;
    Standing hero({c.heroX, 0.0f, c.heroZ});
    std::uint32_t sound = 0;
    ASSERT_EQ(FenceInner::uprightHitState(1, heading + 30.0f, &sound), c.turning);
    ASSERT_TRUE(panel->receiveMessage(&hero, 3));
    EXPECT_EQ(panel->mState, c.turning);
    Stage::moves(*panel, 1);
    EXPECT_EQ(panel->mFlipAngle, c.step);
    EXPECT_EQ(panel->mRotation.y, 30.0f + c.step);
    Standing other({-c.heroX, 0.0f, c.heroZ});
    EXPECT_FALSE(panel->receiveMessage(&other, 3)) << "turning, it keeps its way";
    EXPECT_EQ(panel->mState, c.turning);
    EXPECT_EQ(passesIn(*panel, c.turning, 100), 45) << "180 degrees at 4 a pass, one more to pass it";
    EXPECT_EQ(panel->mState, 2);
    EXPECT_EQ(panel->mFlipAngle, 180.0f);
    ASSERT_TRUE(panel->receiveMessage(&hero, 3));
    EXPECT_EQ(panel->mState, c.turning + 1) << "from rest 2 the way home";
    EXPECT_EQ(passesIn(*panel, c.turning + 1, 100), 46);
    EXPECT_EQ(panel->mState, 1);
    EXPECT_EQ(panel->mFlipAngle, 0.0f);
    EXPECT_EQ(panel->mRotation.y, 30.0f);
    EXPECT_FALSE(panel->receiveMessage(&hero, 0)) << "only the punch moves it";
  }
}

// A flat panel rolls down from rest 1 (state 3, then rest 2) and up from rest 2 (4, then 1); the
// roll is over when its animation ends, at once without a model.
TEST(FencePool, AFlatPanelRollsBetweenItsTwoRests) {
  FenceStage s({{"FenceInner", "flat", "fence_revolve_inner", {0, 0, 0, 90, 0, 0}}});
  ASSERT_STAGE(s);
  auto* panel = s.find<FenceInner>("flat");
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->mVertical, 0);
  EXPECT_EQ(activeKind(*panel), kindOf("fence_revolve_inner_h_tool"));
  struct Step {
    std::uint16_t hitIn, rolling, restAfter;
  } steps[] = {{1, 3, 2}, {2, 4, 1}, {1, 3, 2}};
  for (const Step& st : steps) {
    ASSERT_EQ(panel->mState, st.hitIn);
    ASSERT_TRUE(panel->receiveMessage(nullptr, 3));
    EXPECT_EQ(panel->mState, st.rolling);
    EXPECT_FALSE(panel->receiveMessage(nullptr, 3)) << "rolling, it takes no hit";
    Stage::moves(*panel, 1);
    EXPECT_EQ(panel->mState, st.restAfter);
    EXPECT_NE(panel->mMapObjFlags & MapObjBase::kFlagAnimFrozen, 0u);
  }
}

// ---- Water fences -----------------------------------------------------------------------------------

// Water swings the fence out at 2.1 a pass to -90 (state 2), it stays out 600 passes (state 3) and
// ignores water then, swings back at 3 a pass (state 4) and rests (1). The horizontal one takes
// body 1 while it swings and turns about z; the vertical one turns about y and carries its
// messenger 500 out. Water through the messenger moves the fence too.
TEST(FencePool, AWaterFenceSwingsOutWaitsAndComesBack) {
  FenceStage s({{"FenceWaterH", "h", "FenceWaterH", {0, 0, 0, 0, 20, 0}},
                {"FenceWaterV", "v", "FenceWaterV", {1000, 0, 0, 0, 0, 0}}});
  ASSERT_STAGE(s);
  auto* h = s.find<FenceWaterH>("h");
  auto* v = s.find<FenceWaterV>("v");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h->mMessenger, nullptr);
  ASSERT_NE(v->mMessenger, nullptr);
  EXPECT_EQ(h->mMessenger->mOwner, h);
  EXPECT_EQ(h->mMessenger->mDamageRadius, 100.0f);
  EXPECT_EQ(h->mMessenger->mDamageHeight, 300.0f);
  EXPECT_EQ(h->mMessenger->mPosition.y, -150.0f);
  EXPECT_EQ(activeKind(*h), kindOf("shut_tool"));
  Standing drop({0.0f, 0.0f, 0.0f});

  for (FenceWater* fence : {static_cast<FenceWater*>(h), static_cast<FenceWater*>(v)}) {
    const bool horizontal = fence == h;
    HitActor& target = horizontal ? static_cast<HitActor&>(*fence) : static_cast<HitActor&>(*fence->mMessenger);
    ASSERT_EQ(fence->mState, 1);
    ASSERT_TRUE(target.receiveMessage(&drop, 15));
    EXPECT_EQ(fence->mState, 2);
    if (horizontal) { EXPECT_EQ(activeKind(*fence), kindOf("open_tool")); }
    Stage::moves(*fence, 1);
    EXPECT_FLOAT_EQ(fence->mSpinAngle, -2.1f);
    if (horizontal) {
      EXPECT_FLOAT_EQ(fence->mRotation.z, 357.9f) << "wrapped into [0, 360)";
    } else {
      EXPECT_FLOAT_EQ(fence->mRotation.y, 357.9f);
      const float yaw = static_cast<float>(degToAngle16(fence->mRotation.y));
      EXPECT_NEAR(fence->mMessenger->mPosition.x, 1000.0f + 500.0f * std::cos(yaw * 3.14159265f / 32768.0f), 0.5f);
      EXPECT_NEAR(fence->mMessenger->mPosition.z, -500.0f * std::sin(yaw * 3.14159265f / 32768.0f), 0.5f);
    }
    // 2.1 x 43 = 90.3: the 43rd pass reaches -90.
    EXPECT_EQ(passesIn(*fence, 2, 100), 42);
    EXPECT_EQ(fence->mState, 3);
    EXPECT_EQ(fence->mSpinAngle, -90.0f);
    EXPECT_EQ(fence->mSpinSpeed, 0.0f);
    EXPECT_EQ(fence->mTimer, 600);
    ASSERT_TRUE(target.receiveMessage(&drop, 15));
    EXPECT_EQ(fence->mState, 3) << "out, water does not restart it";
    EXPECT_EQ(fence->mTimer, 600);
    EXPECT_EQ(passesIn(*fence, 3, 1000), 600);
    EXPECT_EQ(fence->mState, 4);
    EXPECT_EQ(fence->mSpinSpeed, 3.0f);
    EXPECT_EQ(passesIn(*fence, 4, 100), 30) << "90 back at 3 a pass";
    EXPECT_EQ(fence->mState, 1);
    EXPECT_EQ(fence->mSpinAngle, 0.0f);
    if (horizontal) {
      EXPECT_EQ(activeKind(*fence), kindOf("shut_tool"));
      EXPECT_EQ(fence->mRotation.z, 0.0f);
    }
  }
}

// ---- Rail fence -------------------------------------------------------------------------------------

// Punched, the fence slides 8 a pass from node to node; at the dead end it stops for 240 passes,
// loses its body, falls with gravity 0.3 (not faster than 100) until 50000 below where it began,
// and comes back there at rest with body 0.
TEST(FencePool, ARailFenceStopsAtItsDeadEndFallsAndComesBack) {
  FenceStage s({{"RailFence", "rf", "RailFence", {0, 0, 0}, sceneString("line")}});
  ASSERT_STAGE(s);
  auto* fence = s.find<RailFence>("rf");
  ASSERT_NE(fence, nullptr);
  ASSERT_NE(fence->mRailTracer.mGraph, nullptr) << s.stage.mReport;
  EXPECT_EQ(fence->mRailTracer.mCurrent, 0);
  EXPECT_EQ(fence->mGravity, 0.3f);
  EXPECT_EQ(activeKind(*fence), kindOf("shut_tool"));
  ASSERT_TRUE(fence->receiveMessage(nullptr, 3));
  EXPECT_EQ(fence->mState, 2);
  EXPECT_EQ(activeKind(*fence), kindOf("open_tool"));
  Stage::moves(*fence, 1);
  EXPECT_EQ(fence->mPosition.x, 8.0f);
  EXPECT_EQ(fence->mRailTracer.mCurrent, 1);
  // 800 at 8 a pass, and one more to see the dead end.
  EXPECT_EQ(passesIn(*fence, 2, 1000), 100);
  EXPECT_EQ(fence->mState, 3);
  EXPECT_EQ(fence->mPosition.x, 800.0f);
  EXPECT_EQ(fence->mTimer, 240);
  EXPECT_EQ(passesIn(*fence, 3, 1000), 240);
  EXPECT_EQ(fence->mState, 4);
  EXPECT_FALSE(bodyIn(*fence)) << "falling, it has no collision";
  Stage::moves(*fence, 3);
  EXPECT_FLOAT_EQ(fence->mPosition.y, -0.0f - 0.3f - 0.6f);
  float lowest = 0.0f, fastest = 0.0f;
  int n = 0;
  for (; n < 2000 && fence->mState == 4; ++n) {
    lowest = std::fmin(lowest, fence->mPosition.y);
    fastest = std::fmin(fastest, fence->mVelocity.y);
    Stage::moves(*fence, 1);
  }
  ASSERT_EQ(fence->mState, 1) << "back after " << n;
  EXPECT_LT(lowest, -49000.0f);
  EXPECT_EQ(fastest, -100.0f);
  EXPECT_EQ(fence->mPosition.x, 0.0f);
  EXPECT_EQ(fence->mPosition.y, 0.0f);
  EXPECT_EQ(fence->mRailTracer.mCurrent, 0);
  EXPECT_EQ(activeKind(*fence), kindOf("shut_tool"));
  EXPECT_TRUE(bodyIn(*fence));
  EXPECT_FALSE(fence->isDead());
}

// A rail without a flagged dead end never stops the fence; without a rail it does not move; a
// record cut before the rail name leaves the fence dead.
TEST(FencePool, ARailWithoutAFlaggedDeadEndSlidesForever) {
  FenceStage s({{"RailFence", "loop", "RailFence", {0, 0, 0}, sceneString("loop")},
                {"RailFence", "stub", "RailFence", {0, 0, 1000}, sceneString("stub")},
                {"RailFence", "none", "RailFence", {0, 0, -1000}, sceneString("nowhere")},
                {"RailFence", "cut", "RailFence", {0, 0, -2000}, {}}});
  ASSERT_STAGE(s);
  for (const char* name : {"loop", "stub"}) {
    auto* fence = s.find<RailFence>(name);
    ASSERT_NE(fence, nullptr) << name;
    ASSERT_TRUE(fence->receiveMessage(nullptr, 3));
    EXPECT_EQ(passesIn(*fence, 2, 3000), -1) << name;
  }
  auto* none = s.find<RailFence>("none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->mRailTracer.mGraph, nullptr);
  ASSERT_TRUE(none->receiveMessage(nullptr, 3));
  Stage::moves(*none, 10);
  EXPECT_EQ(none->mPosition.z, -1000.0f);
  EXPECT_EQ(none->mPosition.x, 0.0f);
  auto* cut = s.find<RailFence>("cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->isDead());
  EXPECT_NE(s.stage.mReport.find("ends before its rail name"), std::string::npos) << s.stage.mReport;
}

// ---- Pools ------------------------------------------------------------------------------------------

// The water height over a triangle: 100 above a triangle without owner, 99999 for index 255 (or an
// index past the list), else the pool's surface; draining below 5 kills the pool and says false.
TEST(FencePool, PoolHeightsAndDraining) {
  FenceStage s({{"Pool", "p0", "test_pool", {100, 50, 0}}, {"Pool", "p1", "test_pool", {900, -20, 0}}});
  ASSERT_STAGE(s);
  ASSERT_NE(gpPoolManager, nullptr);
  auto* p0 = s.find<Pool>("p0");
  auto* p1 = s.find<Pool>("p1");
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  ASSERT_EQ(gpPoolManager->mCount, 2u);
  ASSERT_EQ(gpPoolManager->mActors[0], p0);
  int owner = 0;
  auto triangle = [&](std::int16_t index, bool owned, float y) {
    TCollisionTriangle t;
    t.mAttribute = index;
    t.mOwner = owned ? &owner : nullptr;
    t.mMinY = t.mMaxY = y;
    return t;
  };
  struct Case {
    const char* what;
    std::int16_t index;
    bool owned;
    float y, height;
  } cases[] = {
      {"no owner: 100 above the triangle", 0, false, 30.0f, 130.0f},
      {"index 255: no pool", 255, true, 30.0f, 99999.0f},
      {"pool 0", 0, true, 30.0f, 150.0f},
      {"pool 1", 1, true, 30.0f, 80.0f},
      {"past the list: no pool", 7, true, 30.0f, 99999.0f},
      {"past the manager's room: no pool", 200, true, 30.0f, 99999.0f},
  };
  for (const Case& c : cases) {
    const TCollisionTriangle t = triangle(c.index, c.owned, c.y);
    EXPECT_EQ(gpPoolManager->getWaterHeight(&t), c.height) << c.what;
    EXPECT_TRUE(gpPoolManager->drainPool(&t) || c.index == 0 || c.index == 1) << c.what;
  }
  EXPECT_EQ(gpPoolManager->getWaterHeight(nullptr), 100.0f);
  EXPECT_TRUE(gpPoolManager->drainPool(nullptr));
  // Pools 0 and 1 were drained once above.
  EXPECT_EQ(p0->mHeight, 99.0f);
  EXPECT_EQ(p1->mHeight, 99.0f);
  const TCollisionTriangle first = triangle(0, true, 0.0f);
  int drains = 1;
  while (gpPoolManager->drainPool(&first) && drains < 200) ++drains;
  EXPECT_EQ(drains, 95) << "100 - 95 = 5 is not below 5; the 96th drain is";
  EXPECT_TRUE(p0->isDead());
  EXPECT_FALSE(p1->isDead());
  EXPECT_TRUE(gpPoolManager->drainPool(&first)) << "a gone pool drains no more";
  p0->appear();
  EXPECT_EQ(p0->mHeight, 100.0f) << "back at its initial height";
  EXPECT_TRUE(p0->drain());
}

// The player over a pool's water triangle (the ledge at 300, without owner) is below the pool's
// surface when the pool manager puts the water 100 above it; a stage without a manager keeps the
// water at the triangle.
TEST(FencePool, ThePlayerTakesThePoolsWaterHeightFromTheManager) {
  struct Case {
    bool manager;
    float y;
    bool inPool;
  } cases[] = {{true, 350.0f, true}, {true, 399.0f, true}, {true, 420.0f, false}, {false, 350.0f, false}};
  for (const Case& c : cases) {
    FenceStage s({}, 0x104);
    ASSERT_STAGE(s);
    ASSERT_NE(gpPoolManager, nullptr);
    PoolManager* manager = gpPoolManager;
    if (!c.manager) gpPoolManager = nullptr;
    TRuvio& player = s.stage.player({1200.0f, c.y, 0.0f}, 0);
    player.mPrevPosition = player.mPosition;
    float h = 0.0f;
    const TCollisionTriangle* t = nullptr;
    player.checkGroundAt(player.mPosition.x, player.mPosition.y + 30.0f, player.mPosition.z, &h, &t);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->mKind, 0x104);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
    player.mFlags &= ~(TRuvio::kFlagInPool | TRuvio::kFlagInWater);
    player.checkWaterSurface();
    EXPECT_EQ((player.mFlags & TRuvio::kFlagInPool) != 0, c.inPool) << c.manager << " at " << c.y;
    gpPoolManager = manager;
  }
}

// The pool draws one 400 x 400 quad of its colour at its surface, blended by its alpha, depth
// tested and written, with no culling.
class PoolDraw : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
  }
};

float beFloatAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::uint32_t u = std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
                          std::uint32_t{b[at + 2]} << 8 | b[at + 3];
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST_F(PoolDraw, AQuadOfTheColourAtTheSurface) {
  Pool pool("pool");
  pool.mPosition = {10.0f, 20.0f, -30.0f};
  pool.mHeight = 60.0f;
  GXSetFaceCulling(2);
  GXSetDepthTest(false, GX_ALWAYS, false);
  GXFlushAndWait();
  gxtest::recorder().draws.clear();
  Mtx view;
  MTXMakeIdentity(view);
  pool.draw(view);
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, static_cast<std::uint32_t>(GX_QUADS));
  ASSERT_EQ(draws[0].vertexCount, 4u);
  ASSERT_EQ(draws[0].vertexSize, 12u);
  const float expected[4][3] = {{-190, 80, -230}, {210, 80, -230}, {210, 80, 170}, {-190, 80, 170}};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(beFloatAt(draws[0].vertices, v * 12 + k * 4), expected[v][k]) << v << "," << k;
  const nimbus::gx::DecodedGXState& st = nimbus::gx::decoded_state();
  EXPECT_EQ(st.cullMode, 0u);
  EXPECT_EQ(st.depthTestEnabled, 1);
  EXPECT_EQ(st.depthFunc, static_cast<std::uint32_t>(GX_LEQUAL));
  EXPECT_EQ(st.depthUpdateEnabled, 1);
  EXPECT_EQ(st.blendMode, 1u);
  EXPECT_EQ(st.blendSrcFactor, 4u) << "source alpha";
  EXPECT_EQ(st.blendDstFactor, 5u) << "inverse source alpha";
  EXPECT_EQ(st.alphaComp0, static_cast<std::uint32_t>(GX_GREATER));
  EXPECT_EQ(st.alphaOp, static_cast<std::uint32_t>(GX_AOP_AND));
  EXPECT_EQ(st.alphaComp1, static_cast<std::uint32_t>(GX_GREATER));
  EXPECT_EQ(st.channels[0].materialSource, 0u) << "the register";
  EXPECT_EQ(st.channels[0].lightingEnabled, 0);
  EXPECT_NEAR(st.channelColors[0].material[0], 200.0f / 255.0f, 1e-3f);
  EXPECT_NEAR(st.channelColors[0].material[2], 1.0f, 1e-3f);
  EXPECT_NEAR(st.channelColors[0].material[3], 200.0f / 255.0f, 1e-3f);
  EXPECT_EQ(st.tevStageCount, 1);
  EXPECT_EQ(st.tevStages[0].colorD, 10u) << "the rasterised colour";
  EXPECT_EQ(st.tevStages[0].alphaD, 5u) << "the rasterised alpha";
}

// ---- Record fields ----------------------------------------------------------------------------------

// The rail name: kept up to 64 bytes (longer ones cut, the stream behind them); a record that ends
// inside its placement or before the name is refused with the reason.
TEST(FencePool, TheRailNameReader) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool failFirst;
    bool ok;
    std::string name, why;
  };
  std::vector<std::uint8_t> longName = sceneString(std::string(70, 'r'));
  longName.push_back(0xAB);
  const Case cases[] = {
      {"a name", sceneString("line"), false, true, "line", ""},
      {"64 bytes kept", sceneString(std::string(64, 'q')), false, true, std::string(64, 'q'), ""},
      {"70 bytes cut to 64", longName, false, true, std::string(64, 'r'), ""},
      {"no name", {}, false, false, "", "ends before its rail name"},
      {"a cut name", {0x00, 0x08, 'l', 'i'}, false, false, "", "ends before its rail name"},
      {"cut in the placement", sceneString("line"), true, false, "", "ends inside its placement"},
  };
  for (const Case& c : cases) {
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    if (c.failFirst) {
      std::uint8_t past[64];
      stream.read(past, static_cast<std::int32_t>(c.bytes.size() + 1));
    }
    char name[kRailNameBytes + 1];
    std::memset(name, 'x', sizeof name);
    const char* why = nullptr;
    EXPECT_EQ(readRailName(stream, name, sizeof name, &why), c.ok) << c.what;
    EXPECT_EQ(std::string(name), c.name) << c.what;
    EXPECT_EQ(why != nullptr ? std::string(why) : std::string(), c.why) << c.what;
    if (std::string(c.what) == "70 bytes cut to 64") {
      std::uint8_t next = 0;
      EXPECT_EQ(stream.read(&next, 1), 1) << c.what;
      EXPECT_EQ(next, 0xAB) << c.what;
    }
  }
}

}  // namespace fence_pool_test
