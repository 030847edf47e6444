// The rideable cloud through the game's factory over a synthetic stage, rail file and the real
// player: the soft sink under a rider and the rise after, jumping up through it, widening while
// sprayed and narrowing after, waits and speeds from its nodes, the restart node's blinking, and
// its colours from the scene record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/RideCloud.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace ride_cloud_test {

using namespace mapobj_test;
using kvr::fixtures::RailNodeSpec;
using kvr::fixtures::RailSpec;

constexpr char kCharacter[] = "test clouds";
constexpr char kRail[] = "cloud rail";
constexpr float kY = 200.0f;

// The cloud stands on the stage helper's box body (120 high, 100 wide).
constexpr MapObjHitSize kSize[] = {{60.0f, 130.0f, 60.0f, 130.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {1, 1, kBoxBodies};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData kCloudRow = {.name = "testcloud", .actorKind = 0x40000C01,
                                  .managerName = mapobj_names::kTerrainManager,
                                  .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit,
                                  .collision = &kBoxCollision};

struct CloudRows {
  CloudRows() {
    rows.push_back(&kCloudRow);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~CloudRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The cloud's fields: the rail name, then the two colours of four words each.
std::vector<std::uint8_t> cloudFields(const std::string& rail, const std::array<std::uint32_t, 4>& a,
                                      const std::array<std::uint32_t, 4>& b) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(rail.size() >> 8), static_cast<std::uint8_t>(rail.size())};
  out.insert(out.end(), rail.begin(), rail.end());
  for (std::uint32_t v : a) put32(out, v);
  for (std::uint32_t v : b) put32(out, v);
  return out;
}

// A rail along +x at kY, nodes `step` apart, leaving every speed as it is.
RailSpec rowRail(int count, std::int16_t step) {
  std::vector<std::array<std::int16_t, 3>> points;
  for (int i = 0; i < count; ++i) points.push_back({static_cast<std::int16_t>(i * step), static_cast<std::int16_t>(kY), 0});
  RailSpec rail = kvr::fixtures::rail_chain(kRail, points, false);
  for (RailNodeSpec& n : rail.nodes) n.b = 0xFFFF;
  return rail;
}

// The conductor with the rail file, the terrain manager and the groups, then one cloud "cloud".
struct CloudStage {
  explicit CloudStage(const RailSpec& rail, std::vector<std::uint8_t> fields = {}) : stage(true) {
    if (fields.empty()) fields = cloudFields(kRail, {1, 2, 3, 4}, {5, 6, 7, 8});
    railFile = kvr::fixtures::rail_file({rail});
    ::testing::internal::CaptureStdout();
    conductor = std::make_unique<Conductor>();
    ::testing::internal::GetCapturedStdout();
    gConductor = conductor.get();
    conductor->createRailGraphGroup(railFile.data(), static_cast<std::uint32_t>(railFile.size()));
    conductor->initRailGraphs();
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(8).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    kvr::fixtures::MapObjRecord r;
    r.type = "RideCloud";
    r.name = "cloud";
    r.objName = "testcloud";
    r.place = {.x = 0.0f, .y = kY, .z = 0.0f};
    r.extra = fields;
    root.child(kvr::fixtures::map_obj_block(r));
    loaded = stage.load(root) != nullptr;
    cloud = stage.find<RideCloud>("cloud");
  }
  ~CloudStage() { gConductor = nullptr; }
  // The player standing on the cloud's body, landed, not rising.
  TRuvio& riderOn() {
    TRuvio& player = stage.player({cloud->mPosition.x, cloud->mPosition.y + 120.0f, cloud->mPosition.z});
    float h = 0.0f;
    const TCollisionTriangle* t = nullptr;
    player.checkGroundAt(player.mPosition.x, player.mPosition.y + 30.0f, player.mPosition.z, &h, &t);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
    player.mStatus = 0x200;
    return player;
  }

  CloudRows rows;
  std::vector<std::uint8_t> railFile;
  std::unique_ptr<Conductor> conductor;
  Stage stage;
  bool loaded = false;
  RideCloud* cloud = nullptr;
};

#define ASSERT_CLOUD(s)                               \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;       \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport; \
  ASSERT_NE((s).cloud, nullptr) << (s).stage.mReport

// The y of the cloud's body matrix (the model matrix it is placed with).
float bodyY(const RideCloud& cloud) {
  const TCollisionBody* body = cloud.mCollision != nullptr ? cloud.mCollision->mActive : nullptr;
  if (body == nullptr) return NAN;
  return body->mMatrix[1][3];
}

TEST(RideCloud, TheFactoryMakesItAndItsRecordGivesItsColours) {
  // Red, green and blue keep their low 8 bits; the fourth word has no effect; alpha is 255.
  for (std::uint32_t fourth : {0u, 0xFFFFFFFFu}) {
    CloudStage s(rowRail(3, 300), cloudFields(kRail, {0x1FF, 0x80, 0x12345678, fourth}, {0, 0xFE, 0x101, fourth}));
    ASSERT_CLOUD(s);
    EXPECT_EQ(s.cloud->mColourA.r, 255);
    EXPECT_EQ(s.cloud->mColourA.g, 128);
    EXPECT_EQ(s.cloud->mColourA.b, 0x78);
    EXPECT_EQ(s.cloud->mColourA.a, 255);
    EXPECT_EQ(s.cloud->mColourB.r, 0);
    EXPECT_EQ(s.cloud->mColourB.g, 254);
    EXPECT_EQ(s.cloud->mColourB.b, 1);
    EXPECT_EQ(s.cloud->mColourB.a, 255);
    EXPECT_EQ(s.cloud->getShadowKind(), 0);
    EXPECT_NE(s.cloud->mLiveFlag & TLiveActor::LIVE_NO_SHADOW, 0u);
    EXPECT_EQ(s.cloud->mLiveFlag & TLiveActor::LIVE_SHADOW_ALWAYS, 0u);
    EXPECT_EQ(s.cloud->mRailSpeed, 2.0f);
  }
}

TEST(RideCloud, ItsColoursAreRefusedWhenCutAndSayWhich) {
  struct Case {
    const char* name;
    size_t keep;  // bytes of the two colours kept
    const char* why;
  } cases[] = {{"whole", 32, nullptr}, {"first colour cut", 15, "first colour"}, {"second colour cut", 31, "second colour"},
               {"nothing", 0, "first colour"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> f = cloudFields("", {0x1FF, 2, 3, 4}, {5, 6, 0x107, 8});
    f.erase(f.begin(), f.begin() + 2);
    f.resize(c.keep);
    ZSPMemoryInputStream stream(f.data(), static_cast<std::int32_t>(f.size()));
    std::uint8_t a[3] = {}, b[3] = {};
    const char* why = nullptr;
    const bool read = readCloudColours(stream, a, b, &why);
    EXPECT_EQ(read, c.why == nullptr);
    if (c.why != nullptr) {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    } else {
      EXPECT_EQ(a[0], 0xFF);
      EXPECT_EQ(b[2], 7);
    }
  }
  // Cut in the stage's record, the cloud stays dead, reported under its name.
  std::vector<std::uint8_t> f = cloudFields(kRail, {1, 2, 3, 4}, {5, 6, 7, 8});
  f.resize(f.size() - 5);
  CloudStage s(rowRail(3, 300), f);
  ASSERT_TRUE(s.loaded);
  ASSERT_NE(s.cloud, nullptr);
  EXPECT_TRUE(s.cloud->mRecordRefused);
  EXPECT_NE(s.stage.mReport.find("testcloud (cloud)"), std::string::npos) << s.stage.mReport;
}

TEST(RideCloud, ARiderSinksItBy80In67FramesAlongTheSmoothStepAndItRisesAsSlowly) {
  RailSpec rail = rowRail(3, 300);
  rail.nodes[0].flags = MapObjRailBase::kNodeStartHalted;  // it waits for the rider where it is
  CloudStage s(rail);
  ASSERT_CLOUD(s);
  TRuvio& player = s.riderOn();
  float blend = 0.0f;
  for (int frame = 1; frame <= 67; ++frame) {
    Stage::moves(*s.cloud, 1);
    blend = std::fmin(blend + 0.015f, 1.0f);
    ASSERT_EQ(s.cloud->mRideBlend, blend) << "frame " << frame;
    ASSERT_EQ(s.cloud->sinkOffset(), ZMathHermite(blend, 0.0f, 0.0f, 0.0f, 1.0f, -80.0f, 0.0f)) << "frame " << frame;
    if (frame == 66) { ASSERT_GT(s.cloud->sinkOffset(), -80.0f) << "not yet at the bottom"; }
    // Keep the rider on the moving body.
    player.mPosition = {s.cloud->mPosition.x, player.mPosition.y, s.cloud->mPosition.z};
  }
  EXPECT_EQ(s.cloud->sinkOffset(), -80.0f);
  EXPECT_FLOAT_EQ(bodyY(*s.cloud), s.cloud->mPosition.y - 80.0f) << "the body sinks with the model";
  EXPECT_FLOAT_EQ(ZMathHermite(0.5f, 0.0f, 0.0f, 0.0f, 1.0f, -80.0f, 0.0f), -40.0f) << "a smooth step";
  // Off the cloud it rises back as slowly.
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  gPlayer->mGroundPoly = getNoGroundTriangle();
  Stage::moves(*s.cloud, 66);
  EXPECT_LT(s.cloud->sinkOffset(), 0.0f);
  Stage::moves(*s.cloud, 1);
  EXPECT_EQ(s.cloud->mRideBlend, 0.0f);
  EXPECT_EQ(s.cloud->sinkOffset(), 0.0f);
}

TEST(RideCloud, ItsTrianglesLetARisingPlayerThroughAndHoldAFallingOne) {
  CloudStage s(rowRail(3, 300));
  ASSERT_CLOUD(s);
  ASSERT_NE(s.cloud->mCollision, nullptr);
  TCollisionBody* body = s.cloud->mCollision->mActive;
  ASSERT_NE(body, nullptr);
  TRuvio& player = s.stage.player({2000.0f, 0.0f, 2000.0f});
  struct Case {
    float vy;
    std::uint16_t kind;
  } cases[] = {{5.0f, 0x400}, {0.0f, 0}, {-3.0f, 0}, {0.01f, 0x400}};
  for (const Case& c : cases) {
    player.mVelocity.y = c.vy;
    refreshPlayerGlobals();
    Stage::moves(*s.cloud, 1);
    ASSERT_GT(body->mTriangleCount, 0u);
    for (std::uint32_t i = 0; i < body->mTriangleCount; ++i)
      ASSERT_EQ(body->mTriangles[i].mKind, c.kind) << "vertical speed " << c.vy;
  }
}

TEST(RideCloud, WaterWidensItTo3In400FramesAndItNarrowsBackAfter) {
  RailSpec rail = rowRail(3, 300);
  rail.nodes[0].flags = MapObjRailBase::kNodeStartHalted;
  CloudStage s(rail);
  ASSERT_CLOUD(s);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  // However much water hits it, 600 frames at most.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(s.cloud->hitByWater(nullptr));
  EXPECT_EQ(s.cloud->mStretchFrames, 600);
  Stage::moves(*s.cloud, 399);
  EXPECT_LT(s.cloud->mStretch.x, 3.0f);
  EXPECT_NEAR(s.cloud->mStretch.x, 1.0f + 399 * 0.005f, 1e-3f);
  Stage::moves(*s.cloud, 2);
  EXPECT_EQ(s.cloud->mStretch.x, 3.0f);
  EXPECT_EQ(s.cloud->mStretch.z, 3.0f);
  EXPECT_EQ(s.cloud->mStretch.y, 1.0f) << "its height stays";
  EXPECT_FLOAT_EQ(s.cloud->mDamageRadius, 900.0f);
  EXPECT_EQ(s.cloud->mDamageHeight, 50.0f);
  Stage::moves(*s.cloud, 600 - 401);
  EXPECT_EQ(s.cloud->mStretchFrames, 0);
  EXPECT_EQ(s.cloud->mStretch.x, 3.0f);
  // Dry, it narrows back to its own width within 400 frames and stays there.
  Stage::moves(*s.cloud, 401);
  EXPECT_EQ(s.cloud->mStretch.x, 1.0f);
  EXPECT_EQ(s.cloud->mStretch.z, 1.0f);
  EXPECT_FLOAT_EQ(s.cloud->mDamageRadius, 300.0f);
}

TEST(RideCloud, NodeSpeedsInHundredthsAndWaitsFromTheNodes) {
  struct Case {
    const char* name;
    std::uint16_t speed;
    float expected;
  } cases[] = {{"150", 150, 1.5f}, {"0xFFFF keeps", 0xFFFF, 2.0f}, {"1000", 1000, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailSpec rail = rowRail(4, 200);
    rail.nodes[2].b = c.speed;
    CloudStage s(rail);
    ASSERT_CLOUD(s);
    s.stage.player({2000.0f, 0.0f, 2000.0f});
    // From node 0 it heads for node 1 at 2; reaching node 1 it heads for node 2 at node 2's speed.
    int n = 0;
    while (s.cloud->mRailTracer->mCurrent != 2 && n < 500) Stage::moves(*s.cloud, 1), ++n;
    ASSERT_EQ(s.cloud->mRailTracer->mCurrent, 2);
    EXPECT_EQ(s.cloud->mRailSpeed, c.expected);
    const float x = s.cloud->mPosition.x;
    Stage::moves(*s.cloud, 1);
    EXPECT_FLOAT_EQ(s.cloud->mPosition.x - x, c.expected);
  }
  // A wait node holds it for its frames.
  RailSpec rail = rowRail(3, 200);
  rail.nodes[1].flags = RideCloud::kNodeWait;
  rail.nodes[1].a = 30;
  CloudStage s(rail);
  ASSERT_CLOUD(s);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  int n = 0;
  while (s.cloud->mRailTracer->mPrevious != 1 && n < 500) Stage::moves(*s.cloud, 1), ++n;
  ASSERT_EQ(s.cloud->mWait, 30);
  const float x = s.cloud->mPosition.x;
  Stage::moves(*s.cloud, 30);
  EXPECT_EQ(s.cloud->mWait, 0);
  EXPECT_EQ(s.cloud->mPosition.x, x) << "waiting";
  Stage::moves(*s.cloud, 1);
  EXPECT_GT(s.cloud->mPosition.x, x);
}

TEST(RideCloud, ARestartNodeBlinksItFor180FramesThenItStartsOver) {
  RailSpec rail = rowRail(3, 200);
  rail.nodes[2].flags = MapObjRailBase::kNodeVanish;
  CloudStage s(rail);
  ASSERT_CLOUD(s);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  int n = 0;
  while (s.cloud->mVanishState != MapObjRailBase::kVanishOut && n < 1000) Stage::moves(*s.cloud, 1), ++n;
  ASSERT_EQ(s.cloud->mVanishState, MapObjRailBase::kVanishOut);
  const float x = s.cloud->mPosition.x;
  EXPECT_FLOAT_EQ(x, 400.0f);
  Stage::moves(*s.cloud, 180);
  EXPECT_EQ(s.cloud->mPosition.x, x) << "still while blinking";
  Stage::moves(*s.cloud, 1);
  EXPECT_EQ(s.cloud->mPosition.x, 0.0f) << "back at its placement";
}

}  // namespace ride_cloud_test
