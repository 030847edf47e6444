// The bath water's drop sets against a synthetic tub frame: placement, pair pushes, supply, the
// throw-out and the parameter counts kept within the arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "Map/CollisionBody.h"
#include "MapObj/BathWater.h"
#include "MapObj/BathWaterDraw.h"
#include "MapObj/MapObjData.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

TubFrame tiltedTub() {
  TubFrame f;
  f.position = {100.0f, 2000.0f, -300.0f};
  // A tub turned a quarter about y, so x and z axes swap roles.
  f.axisX = {0.0f, 0.0f, -1.0f};
  f.axisY = {0.0f, 1.0f, 0.0f};
  f.axisZ = {1.0f, 0.0f, 0.0f};
  return f;
}

TEST(BathWater, DropKSitsAtItsFractionAndTwentiethOfATurn) {
  BathDropParams params("/none.prm");
  BathDropSet set("set", &params);
  const TubFrame tub = tiltedTub();
  set.reset(tub);
  EXPECT_EQ(set.mCount, 120);
  for (std::int32_t k : {0, 1, 7, 250, 499}) {
    const float t = static_cast<float>(k) / 500.0f, theta = 0.31415927f * static_cast<float>(k);
    const float s = (3000.0f - 300.0f) * t, h = -(826.91205f - 300.0f) * (1.0f - t);
    const Vec& p = set.mDrops[k].position;
    EXPECT_NEAR(p.x, 100.0f + s * std::cos(theta), 0.05f) << "drop " << k;
    EXPECT_NEAR(p.y, 2000.0f + h, 0.05f) << "drop " << k;
    EXPECT_NEAR(p.z, -300.0f - s * std::sin(theta), 0.05f) << "drop " << k;
    EXPECT_GE(set.mDrops[k].phase, 0.0f);
    EXPECT_LT(set.mDrops[k].phase, 1.0f);
  }
}

// Drops laid out by hand in a tub turned upside down (free fall) with no gravity, so only the
// pair pushes move them.
struct Loose {
  explicit Loose(std::uint8_t intersects, std::int32_t n) : set("set", &params) {
    params.intersects.set(intersects);
    params.gravity.set(0.0f);
    params.numDrops.set(n);
    tub.axisY = {0.0f, -1.0f, 0.0f};
    set.mCount = n;
    for (std::int32_t i = 0; i < n; ++i)
      set.mDrops[i] = BathDrop{{10000.0f * i, 0.0f, 0.0f}, {}, {}, {}, {}, {}, 0.5f, 0};
  }
  BathDropParams params{"/none.prm"};
  BathDropSet set;
  TubFrame tub;
};

TEST(BathWater, PairsAreTestedAgainstEveryNthLaterDrop) {
  struct Case {
    std::uint8_t intersects;
    std::int32_t other;  // index of the drop put beside drop 0
    bool pushed;
  };
  const Case cases[] = {{1, 1, true},  {1, 2, true}, {2, 1, false}, {2, 2, true},
                        {2, 3, false}, {3, 3, true}, {0, 1, false}};
  for (const Case& c : cases) {
    Loose l(c.intersects, 4);
    l.set.mDrops[c.other].position = {400.0f, 0.0f, 0.0f};  // 200 of overlap with drop 0
    l.set.update(l.tub);
    const float gap = l.set.mDrops[c.other].position.x - l.set.mDrops[0].position.x;
    EXPECT_FLOAT_EQ(gap, c.pushed ? 600.0f : 400.0f) << "intersects " << int(c.intersects) << " other " << c.other;
  }
  // A stacked pair: the upper drop takes the whole overlap, the lower one stays.
  Loose l(1, 2);
  l.set.mDrops[1].position = {0.0f, 500.0f, 0.0f};
  l.set.update(l.tub);
  EXPECT_FLOAT_EQ(l.set.mDrops[0].position.y, 0.0f);
  EXPECT_FLOAT_EQ(l.set.mDrops[1].position.y, 600.0f);
}

TEST(BathWater, SupplyRefillsOrTheSetShrinksAndSurplusIsCut) {
  struct Case {
    std::uint8_t supplies;
    std::int32_t live, target, after;
  };
  // Two of the live drops are dropped below the floor before the step.
  const Case cases[] = {{0, 10, 10, 8}, {1, 10, 10, 10}, {1, 10, 12, 11}, {0, 200, 120, 120}, {1, 200, 120, 120}};
  for (const Case& c : cases) {
    BathDropParams params("/none.prm");
    params.suppliesDrops.set(c.supplies);
    params.numDrops.set(c.live);
    BathDropSet set("set", &params);
    const TubFrame tub = tiltedTub();
    set.reset(tub);
    params.numDrops.set(c.target);
    set.mDrops[1].position.y = tub.position.y - 5000.0f;
    set.mDrops[3].position.y = tub.position.y - 5000.0f;
    set.update(tub);
    EXPECT_EQ(set.mCount, c.after) << "supplies " << int(c.supplies) << " live " << c.live << " target " << c.target;
    for (std::int32_t i = 0; i < set.mCount; ++i)
      ASSERT_GE(set.mDrops[i].position.y, tub.position.y - 3000.0f) << "drop " << i;
    // Refused drops stay refused: no later step brings them back.
    for (int step = 0; step < 5; ++step) set.update(tub);
    if (c.supplies == 0) { EXPECT_LE(set.mCount, c.after); }
  }
}

TEST(BathWater, ThrowOutAimsAtTheRingInsideItsReach) {
  const TubFrame tub = tiltedTub();
  struct Case {
    float distance;
    bool aimed;
  };
  const Case cases[] = {{0.0f, true},    {1000.0f, true},  {4400.0f, true},
                        {4499.0f, true}, {4500.0f, false}, {6000.0f, false}};
  for (const Case& c : cases) {
    const float gravity = 3.5f;
    const Vec hero = {tub.position.x + c.distance * 0.6f, tub.position.y - 300.0f, tub.position.z + c.distance * 0.8f};
    const Vec v = bathThrowOutVelocity(tub, hero, 65.0f, gravity);
    if (!c.aimed) {
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 65.0f);
      EXPECT_EQ(v.z, 0.0f);
      continue;
    }
    EXPECT_EQ(v.y, 100.0f);
    // Replay the jump: it comes down at the ring of 4150.
    float y = hero.y + 100.0f, vy = 100.0f, x = hero.x, z = hero.z;
    int frames = 0;
    do {
      y += vy, vy = std::fmax(vy - gravity, -75.0f), x += v.x, z += v.z, ++frames;
    } while (!(vy < 0.0f && y < tub.position.y + 120.0f) && frames < 5000);
    EXPECT_GT(frames, 40) << "distance " << c.distance << ": the jump rises before it comes down";
    EXPECT_NEAR(std::hypot(x - tub.position.x, z - tub.position.z), 4150.0f, 1.0f) << "distance " << c.distance;
  }
}

TEST(BathWater, CountsAreKeptWithinTheArrays) {
  struct Case {
    std::int32_t given, drops, width;
    bool dropsMoved, widthMoved;
  };
  const Case cases[] = {{-7, 0, 4, true, true},       {0, 0, 4, false, true},        {4, 4, 4, false, false},
                        {80, 80, 80, false, false},   {128, 128, 128, false, false}, {129, 129, 128, false, true},
                        {500, 500, 128, false, true}, {501, 500, 128, true, true},   {1 << 30, 500, 128, true, true}};
  for (const Case& c : cases) {
    bool moved = false;
    EXPECT_EQ(clampBathDropCount(c.given, &moved), c.drops) << c.given;
    EXPECT_EQ(moved, c.dropsMoved) << c.given;
    EXPECT_EQ(clampBathMeshTexWidth(c.given, &moved), c.width) << c.given;
    EXPECT_EQ(moved, c.widthMoved) << c.given;
  }
  // A too-large count in a set's file is cut back, with one line naming the file.
  BathDropParams params("/MapObj/bathwater_wave.prm");
  params.numDrops.set(900);
  ::testing::internal::CaptureStdout();
  params.clampCount();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(params.numDrops.get(), 500);
  EXPECT_NE(said.find("/MapObj/bathwater_wave.prm: numDrops"), std::string::npos) << said;
  BathDropSet set("set", &params);
  set.reset(TubFrame());
  EXPECT_EQ(set.mCount, 500);
  set.update(TubFrame());
  EXPECT_LE(set.mCount, 500);
  // The grid side is a multiple of 4 within 4..128 whatever the file says.
  BathWater water("water");
  for (std::int32_t w : {0, 3, 5, 81, 128, 4000}) {
    water.mParams.meshTexWidth.set(w);
    const std::int32_t n = water.gridSize();
    EXPECT_EQ(n % 4, 0) << w;
    EXPECT_GE(n, 4) << w;
    EXPECT_LE(n, 128) << w;
  }
}

TEST(BathWater, BindsToTheReadyTubAndSettlesItsDrops) {
  Bathtub tub("bathtub");
  tub.makeGrips();
  BathWater water("water");
  EXPECT_EQ(water.getHeightAt(0.0f, 0.0f), 0.0f);
  water.bind(&tub);
  EXPECT_EQ(water.getHeightAt(500.0f, -700.0f), tub.mTubFrame.position.y - 826.91205f);
  EXPECT_EQ(water.mWave.mCount, 120);
  // After the 200 settling steps the drops rest inside the tub's sphere.
  const TubFrame& f = tub.mTubFrame;
  for (std::int32_t i = 0; i < water.mWave.mCount; ++i) {
    const Vec& p = water.mWave.mDrops[i].position;
    const float d =
        std::sqrt((p.x - f.position.x) * (p.x - f.position.x) + (p.y - f.position.y) * (p.y - f.position.y) +
                  (p.z - f.position.z) * (p.z - f.position.z));
    ASSERT_LT(d, f.radius + 50.0f) << "drop " << i;
    ASSERT_LT(p.y, f.position.y + 10.0f) << "drop " << i;
  }
}

}  // namespace

namespace {

namespace fx = kvr::fixtures;
// バスタブ, バスタブの水, グラスク, バスタブキラーマネージャー.
const std::string kTub = "\x83\x6F\x83\x58\x83\x5E\x83\x75";
const std::string kWater = "\x83\x6F\x83\x58\x83\x5E\x83\x75\x82\xCC\x90\x85";
const std::string kBoss = "\x83\x4F\x83\x89\x83\x58\x83\x4E";
const std::string kKillers =
    "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

// The arena through the game's factory: the tub, its water and, when asked, the fight's objects.
TEST(BathArena, WaterFindsTheTubAndTheTubItsFight) {
  for (const bool withFight : {false, true}) {
    SCOPED_TRACE(withFight ? "with the fight" : "without the fight");
    mapobj_test::Stage stage(false);
    stage.player({0.0f, 5000.0f, 0.0f});
    fx::MapObjRecord tub;
    tub.type = "Bathtub";
    tub.name = kTub;
    tub.objName = "bath";
    tub.place.y = 1000.0f;
    fx::SceneBlock root("GroupObj", "arena");
    root.child(fx::map_obj_block(tub)).child(fx::SceneBlock("BathWater", kWater));
    if (withFight) root.child(fx::SceneBlock("Grask", kBoss)).child(fx::SceneBlock("BathtubKillerManager", kKillers));
    ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
    auto* bathtub = stage.find<Bathtub>(kTub);
    auto* water = stage.find<BathWater>(kWater);
    ASSERT_NE(bathtub, nullptr) << stage.mReport;
    ASSERT_NE(water, nullptr) << stage.mReport;
    EXPECT_EQ(bathtub->mReady, 1);
    EXPECT_EQ(bathtub->mTubFrame.position.y, 1000.0f);
    EXPECT_EQ(bathtub->mBoss != nullptr, withFight);
    EXPECT_EQ(bathtub->mKillers != nullptr, withFight);
    EXPECT_EQ(stage.mReport.find("missing from the stage") != std::string::npos, !withFight) << stage.mReport;
    EXPECT_EQ(water->mTub, nullptr);
    mapobj_test::Stage::moves(*water, 1);
    EXPECT_EQ(water->mTub, bathtub);
    EXPECT_EQ(water->mWave.mCount, 120);
    EXPECT_EQ(water->mOverflow.mCount, 120);
    // Simulated on every fourth pass only.
    water->mWave.mDrops[7].velocity.y = 50.0f;
    const Vec before = water->mWave.mDrops[7].position;
    mapobj_test::Stage::moves(*water, 3);
    EXPECT_EQ(water->mWave.mDrops[7].position.y, before.y);
    mapobj_test::Stage::moves(*water, 1);
    EXPECT_NE(water->mWave.mDrops[7].position.y, before.y);
    // The tub's own passes: a hip drop's release runs down, the water follows its frame.
    bathtub->takeHit(1);
    mapobj_test::Stage::moves(*bathtub, 5);
    EXPECT_EQ(bathtub->mReleaseTimer, 30) << stage.mReport;
    EXPECT_EQ(bathtub->mOverturned, 0);
  }
}

}  // namespace

namespace {

// The inner wall: only the two slices beside the hero are in the grid, none with the hero below
// the wall's foot; the grip of the hero's fifth of the rim is the active one.
TEST(BathArena, InnerWallFollowsTheHero) {
  const mapobj_test::Stage::FolderFiles slices = [](fx::ArchiveBuilder& b, size_t folder) {
    fx::ColFile slice;
    fx::col_add_floor(slice, 0, -10, 2000, 10, 2100, 500.0f);
    for (int i = 1; i <= 6; ++i) b.addFile(folder, "bath_col_inside" + std::to_string(i) + ".col", fx::col_file(slice));
  };
  mapobj_test::Stage stage(slices, mapobj_test::Stage::FolderFiles{});
  ASSERT_TRUE(stage.mapReady());
  fx::MapObjRecord record;
  record.type = "Bathtub";
  record.name = kTub;
  record.objName = "bath";
  fx::SceneBlock root("GroupObj", "arena");
  root.child(fx::map_obj_block(record));
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  auto* tub = stage.find<Bathtub>(kTub);
  ASSERT_NE(tub, nullptr);
  for (const TDynamicCollisionBody* body : tub->mInner) {
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->mTriangles, nullptr) << stage.mReport;
  }
  struct Case {
    float degrees, y;
    std::int32_t first, grip;  // -1: none
  };
  const Case cases[] = {{0.0f, 500.0f, 0, 0},    {20.0f, 500.0f, 1, 0},   {100.0f, 500.0f, 7, 1},
                        {200.0f, 500.0f, 16, 2}, {359.0f, 500.0f, 29, 4}, {100.0f, 299.0f, -1, -1}};
  for (const Case& c : cases) {
    const float a = c.degrees * 0.017453292f;
    const Vec hero = {2000.0f * std::sin(a), c.y, 2000.0f * std::cos(a)};
    tub->updateInnerCollision(&hero);
    for (std::int32_t k = 0; k < Bathtub::kSlices; ++k) {
      const bool in = c.first >= 0 && (k == c.first || k == (c.first + 1) % Bathtub::kSlices);
      EXPECT_EQ(!tub->mInner[k]->isInactive(), in) << "hero at " << c.degrees << " degrees, slice " << k;
    }
    for (std::int32_t g = 0; g < Bathtub::kGrips; ++g)
      EXPECT_EQ(tub->mGrips[g]->mActive, g == c.grip ? 1 : 0) << "hero at " << c.degrees << " degrees, grip " << g;
  }
}

}  // namespace

namespace {

// A drop that reaches the real player throws him out toward the ring; a dead player is left be.
TEST(BathArena, ADropThrowsThePlayerOut) {
  for (const bool dead : {false, true}) {
    mapobj_test::Stage stage(false);
    Bathtub tub("bathtub");
    tub.makeGrips();
    BathWater water("water");
    water.bind(&tub);
    const Vec at = water.mWave.mDrops[0].position;
    TRuvio& player = stage.player({at.x + 100.0f, at.y, at.z});
    player.mStatus = TRuvio::kStatusWait;  // standing, free to be hit
    if (dead) player.mFlags |= 0x400;
    player.mVelocity = {0.0f, 0.0f, 0.0f};
    water.mFrame = 3;  // the next pass steps the sets
    const Vec from = player.mPosition;
    water.step();
    EXPECT_EQ(player.mVelocity.y, dead ? 0.0f : 100.0f) << (dead ? "dead" : "alive");
    if (dead) continue;
    const Vec v = bathThrowOutVelocity(tub.mTubFrame, from, 65.0f, getPlayerGravity());
    EXPECT_NEAR(-player.mForwardSpeed, std::hypot(v.x, v.z), 1e-3f);
  }
}

}  // namespace

namespace {

// The surface's grid from its heights: a slope of 0.25 along x on a 4 x 4 grid of step 100. Its
// normals are (-0.25, 1, 0) normalised with the central differences over two steps, and twice as
// steep, (-0.5, 1, 0), when the normals bend (one step). Each strip names the row below first
// with the same index for position, normal and texture coordinate.
TEST(BathSurface, GridNormalsFollowTheHeightsAndTheStripsNameBothRows) {
  for (const std::uint8_t bends : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "bendsNormal " << int{bends});
    BathWater water("water");
    water.mParams.bendsNormal.set(bends);
    BathSurfaceRenderer surface;
    ASSERT_TRUE(surface.ready());
    surface.mSize = 4;
    surface.mStep = 100.0f;
    surface.mOrigin[0] = -200.0f, surface.mOrigin[1] = 1000.0f, surface.mOrigin[2] = 50.0f;
    for (int z = 0; z < 4; ++z)
      for (int x = 0; x < 4; ++x) surface.mHeights[z * BathSurfaceRenderer::kMaxGrid + x] = 25.0f * x - 300.0f;
    surface.buildGrid(water);
    const float k = bends != 0 ? 0.5f : 0.25f;
    const float len = std::sqrt(1.0f + k * k);
    for (int v : {5, 6, 9}) {  // inner vertices
      EXPECT_NEAR(surface.mNormals[v][0], -k / len, 1e-5f) << "vertex " << v;
      EXPECT_NEAR(surface.mNormals[v][1], 1.0f / len, 1e-5f) << "vertex " << v;
      EXPECT_NEAR(surface.mNormals[v][2], 0.0f, 1e-5f) << "vertex " << v;
    }
    const int v = 2 * 4 + 3;  // x 3, z 2
    EXPECT_FLOAT_EQ(surface.mPositions[v][0], 100.0f);
    EXPECT_FLOAT_EQ(surface.mPositions[v][1], 1000.0f + 75.0f - 300.0f);
    EXPECT_FLOAT_EQ(surface.mPositions[v][2], 250.0f);
    EXPECT_FLOAT_EQ(surface.mTexCoords[v][0], 0.75f);
    EXPECT_FLOAT_EQ(surface.mTexCoords[v][1], 0.5f);
    // Three strips of 8 vertices of three 16-bit indices, padded to 32 bytes.
    EXPECT_EQ(surface.mListSize, (3u * (3 + 8 * 6) + 31) / 32 * 32);
    const std::uint8_t* list = surface.mList;
    const auto index = [&](int strip, int vertex, int attr) {
      const std::uint8_t* p = list + strip * 51 + 3 + vertex * 6 + attr * 2;
      return p[0] << 8 | p[1];
    };
    for (int strip = 0; strip < 3; ++strip) {
      EXPECT_EQ(list[strip * 51], 0x98);
      EXPECT_EQ(list[strip * 51 + 1] << 8 | list[strip * 51 + 2], 8);
      for (int x = 0; x < 4; ++x) {
        for (int attr = 0; attr < 3; ++attr) {
          EXPECT_EQ(index(strip, 2 * x, attr), (strip + 1) * 4 + x);
          EXPECT_EQ(index(strip, 2 * x + 1, attr), strip * 4 + x);
        }
      }
    }
  }
}

}  // namespace
