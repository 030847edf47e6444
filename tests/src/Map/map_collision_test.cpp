// Collision files, the grid's queries and the collision bodies, on synthetic maps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/mapprobe/map_probe.h"

namespace {

using kvr::fixtures::col_add_ceiling;
using kvr::fixtures::col_add_floor;
using kvr::fixtures::col_add_wall_x;
using kvr::fixtures::col_add_wall_z;
using kvr::fixtures::col_file;
using kvr::fixtures::ColFile;
using Bytes = std::vector<uint8_t>;

constexpr float kNoGround = -32767.0f;
constexpr float kNoRoof = 9999999.0f;

ColFile floorAt(float y, uint16_t kind = 0, float x0 = -500, float z0 = -500, float x1 = 500, float z1 = 500) {
  ColFile f;
  col_add_floor(f, kind, x0, z0, x1, z1, y);
  return f;
}

// A ramp rising towards +x: y = slope * (x - x0) over [x0, x1] x [z0, z1].
ColFile ramp(float x0, float x1, float z0, float z1, float y0, float y1) {
  ColFile f;
  f.vertices = {{x0, y0, z0}, {x0, y0, z1}, {x1, y1, z1}, {x1, y1, z0}};
  kvr::fixtures::ColGroup g;
  g.triangles = {{0, 1, 2}, {0, 2, 3}};
  f.groups.push_back(g);
  return f;
}

std::string reportOf(const std::function<void()>& call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

// ---- The file ---------------------------------------------------------------------------------

TEST(MapColFile, ABigEndianFileIsConvertedOnceHoweverOftenItIsLoaded) {
  MapProbe probe(4, 4);
  Bytes file = col_file(floorAt(120.0f));
  alignas(4) static uint8_t data[4096];
  ASSERT_LE(file.size(), sizeof data);
  std::memcpy(data, file.data(), file.size());
  TFixedCollisionBody first, second;
  first.initFromData(data, static_cast<uint32_t>(file.size()), "twice.col", 0, nullptr);
  const Bytes afterFirst(data, data + file.size());
  second.initFromData(data, static_cast<uint32_t>(file.size()), "twice.col", 0, nullptr);
  EXPECT_EQ(Bytes(data, data + file.size()), afterFirst) << "the second load swapped again";
  EXPECT_EQ(first.triangleCount(), 2u);
  EXPECT_EQ(second.triangleCount(), 2u);
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0), 120.0f);
  EXPECT_FLOAT_EQ(second.triangles()[0].mVertices[0].y, 120.0f);
}

// Twenty vertices put the group table at 0x100: its offset read the wrong way round is 0x10000,
// small enough to pass for a converted file by its magnitude alone.
TEST(MapColFile, AGroupTableAtAMultipleOf256IsStillReadBigEndian) {
  ColFile f;
  for (int i = 0; i < 5; ++i) col_add_floor(f, 0, -500.0f + i * 200, -500, -300.0f + i * 200, 500, 40.0f + i);
  Bytes file = col_file(f);
  ASSERT_EQ(file[12], 0);
  ASSERT_EQ(file[13], 0);
  ASSERT_EQ(file[14], 1);
  ASSERT_EQ(file[15], 0);
  MapProbe probe(4, 4);
  ASSERT_TRUE(probe.addFixed(file, "g256.col"));
  EXPECT_FLOAT_EQ(probe.ground(-400, 100, 0), 40.0f);
  EXPECT_FLOAT_EQ(probe.ground(450, 100, 0), 44.0f);
}

TEST(MapColFile, DamagedFilesAreRefusedWithTheirName) {
  const Bytes good = col_file(floorAt(0.0f));
  auto withWord = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return b;
  };
  ColFile badIndex = floorAt(0.0f);
  badIndex.groups[0].triangles[1][2] = 4;
  ColFile shared = floorAt(0.0f);
  col_add_floor(shared, 0, 600, 600, 700, 700, 0.0f);
  Bytes sharedFile = col_file(shared);
  // The second group's index table offset (record 2 at 16 + 8 * 12, field 8) names the first's.
  std::memcpy(&sharedFile[16 + 8 * 12 + 24 + 8], &sharedFile[16 + 8 * 12 + 8], 4);
  ColFile negative = floorAt(0.0f);
  negative.groups[0].triangles[0][0] = -1;
  const uint32_t group = static_cast<uint32_t>(16 + 4 * 12);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 12)},
      {"vertex table past the end", withWord(4, static_cast<uint32_t>(good.size()))},
      {"vertex count past the end", withWord(0, 1000)},
      {"group table past the end", withWord(12, static_cast<uint32_t>(good.size()) - 8)},
      {"group table off its boundary", withWord(12, group + 2)},
      {"group table over the vertex table", withWord(12, 16)},
      {"index table past the end", withWord(group + 8, static_cast<uint32_t>(good.size()))},
      {"byte table past the end", withWord(group + 16, static_cast<uint32_t>(good.size()))},
      {"index beyond the vertices", col_file(badIndex)},
      {"negative index", col_file(negative)},
      {"truncated tables", Bytes(good.begin(), good.end() - 12)},
      {"two groups share an index table", sharedFile},
  };
  for (const auto& c : cases) {
    MapProbe probe(4, 4);
    std::string report;
    bool accepted = true;
    report = reportOf([&] { accepted = probe.addFixed(c.file, "broken.col"); });
    EXPECT_FALSE(accepted) << c.what;
    EXPECT_NE(report.find("broken.col"), std::string::npos) << c.what << ": " << report;
    EXPECT_EQ(probe.grid().trianglesUsed(), 0u) << c.what;
  }
}

TEST(MapColFile, AttributesAndByteTables) {
  ColFile f = floorAt(0.0f, 7);
  f.groups[0].byte1 = 5;
  f.groups[0].byte2 = 9;
  col_add_floor(f, 8, 600, -500, 900, 500, 0.0f);
  f.groups[1].attributes = {12, -3};
  MapProbe probe(4, 4);
  ASSERT_TRUE(probe.addFixed(col_file(f), "attr.col"));
  const TCollisionTriangle* t;
  probe.ground(0, 10, 0, 0, &t);
  EXPECT_EQ(t->mKind, 7);
  EXPECT_EQ(t->mAttribute, -9999);
  EXPECT_EQ(t->mByte1, 5);
  EXPECT_EQ(t->mByte2, 9);
  EXPECT_FLOAT_EQ(t->getValue(), -9999.0f);
  probe.ground(610, 10, 400, 0, &t);  // the first triangle of the second square
  EXPECT_EQ(t->mKind, 8);
  EXPECT_EQ(t->mAttribute, 12);
}

TEST(MapColFile, BodyFilePaths) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"map/building01", "/scene/map/building01.col"},
      {"/map/lift", "/scene/map/lift.col"},
      {"/scene/map/map.col", "/scene/map/map.col"},
      {"map/map.col", "/scene/map/map.col"},
  };
  for (const auto& c : cases) {
    char out[128];
    TCollisionBody::filePath(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.path) << c.name;
  }
}

// ---- Queries ----------------------------------------------------------------------------------

// A 4 x 4 grid spans -2048 <= x, z < 2048.
TEST(MapQueries, GroundRoofAndBounds) {
  MapProbe probe(4, 4);
  ColFile f = floorAt(0.0f, 0, -2048, -2048, 2048, 2048);
  col_add_ceiling(f, 0, -300, -300, 300, 300, 400.0f);
  ASSERT_TRUE(probe.addFixed(col_file(f), "room.col"));
  // Ramp from y 0 at x 1000 to y 200 at x 1200 (slope 1): lowest Y 0.
  ASSERT_TRUE(probe.addFixed(col_file(ramp(1000, 1200, 1000, 1200, 0, 200)), "ramp.col"));
  // A floor whose lowest Y is 50: above a query at y 10 however near.
  ASSERT_TRUE(probe.addFixed(col_file(floorAt(50.0f, 0, -1500, 1000, -1200, 1200)), "step.col"));
  const struct {
    const char* what;
    float x, y, z;
    float ground;
  } cases[] = {
      {"on the floor", 0, 10, 0, 0.0f},
      {"x = -half is inside", -2048, 10, 0, 0.0f},
      {"x = +half is outside", 2048, 10, 0, kNoGround},
      {"z = +half is outside", 0, 10, 2048, kNoGround},
      {"below the floor", 0, -10, 0, kNoGround},
      {"ramp 77 above the point is a step up", 1100, 23, 1100, 100.0f},
      {"ramp 79 above the point is not", 1100, 21, 1100, 0.0f},
      {"a floor whose lowest Y is above the point", -1300, 49, 1100, 0.0f},
      {"that floor from above", -1300, 51, 1100, 50.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(probe.ground(c.x, c.y, c.z), c.ground, 1e-3) << c.what;
  EXPECT_FLOAT_EQ(probe.roof(0, 100, 0), 400.0f);
  EXPECT_FLOAT_EQ(probe.roof(0, 477, 0), 400.0f) << "within 78 above the roof";
  EXPECT_FLOAT_EQ(probe.roof(0, 479, 0), kNoRoof);
  EXPECT_FLOAT_EQ(probe.roof(500, 100, 0), kNoRoof);
  EXPECT_FLOAT_EQ(probe.roof(2048, 100, 0), kNoRoof);
  const TCollisionTriangle* t;
  probe.ground(3000, 0, 0, 0, &t);
  EXPECT_EQ(t, getNoGroundTriangle());
  EXPECT_EQ(t->mFlags, TCollisionTriangle::kFlagNoGround);
}

TEST(MapQueries, WaterAndDropKindsArePassedOverOnRequest) {
  MapProbe probe(4, 4);
  ColFile f = floorAt(0.0f);
  col_add_floor(f, 258, -500, -500, 500, 500, 100.0f);   // water
  col_add_floor(f, 1025, -500, -500, 500, 500, 200.0f);  // drops pass through
  col_add_ceiling(f, 0x8400, -500, -500, 500, 500, 300.0f);
  col_add_ceiling(f, 0, -500, -500, 500, 500, 400.0f);
  ASSERT_TRUE(probe.addFixed(col_file(f), "kinds.col"));
  EXPECT_FLOAT_EQ(probe.ground(0, 250, 0), 200.0f);
  EXPECT_FLOAT_EQ(probe.ground(0, 250, 0, TMapCollisionGrid::kQueryDropMode), 100.0f);
  EXPECT_FLOAT_EQ(probe.ground(0, 250, 0, TMapCollisionGrid::kQueryDropMode | TMapCollisionGrid::kQuerySkipWater),
                  0.0f);
  EXPECT_FLOAT_EQ(probe.roof(0, 250, 0), 300.0f);
  EXPECT_FLOAT_EQ(probe.roof(0, 250, 0, TMapCollisionGrid::kQuerySkipWater), 300.0f) << "water flag: ground only";
  EXPECT_FLOAT_EQ(probe.roof(0, 250, 0, TMapCollisionGrid::kQueryDropMode), 400.0f);
}

TEST(MapQueries, WallsPushOutAndStop) {
  MapProbe probe(4, 4);
  ColFile f;
  col_add_wall_z(f, 0, -1000, 1000, 800, 0, 400, false);  // faces -z at z 800
  col_add_wall_x(f, 0, -1000, 1000, -800, 0, 400, true);  // faces +x at x -800
  col_add_wall_z(f, 258, -1000, 1000, -800, 0, 400, true);  // water, faces +z at z -800
  ASSERT_TRUE(probe.addFixed(col_file(f), "walls.col"));
  const struct {
    const char* what;
    float x, y, z, radius;
    uint32_t flags;
    int32_t found;
    float outX, outZ;
  } cases[] = {
      {"20 from the wall, radius 50: pushed to 50", 0, 100, 780, 50, 0, 1, 0, 750},
      {"behind the wall within the radius", 0, 100, 830, 50, 0, 1, 0, 750},
      {"beyond the radius", 0, 100, 700, 50, 0, 0, 0, 700},
      {"above the wall's top", 0, 401, 780, 50, 0, 0, 0, 780},
      {"a hair above the top, inside the edge tolerance", 0, 400.0003f, 780, 50, 0, 0, 0, 780},
      {"no push", 0, 100, 780, 50, TWallCheck::kNoPush, 1, 0, 780},
      {"the x-facing wall", -790, 100, 0, 50, 0, 1, -750, 0},
      {"past the wall's end", 1200, 100, 780, 50, 0, 0, 1200, 780},
      {"a water wall", 0, 100, -790, 50, 0, 1, 0, -750},
      {"a water wall passed over", 0, 100, -790, 50, TWallCheck::kSkipWater, 0, 0, -790},
  };
  for (const auto& c : cases) {
    float x = c.x, z = c.z;
    EXPECT_EQ(probe.walls(&x, c.y, &z, c.radius, 8, c.flags), c.found) << c.what;
    EXPECT_NEAR(x, c.outX, 1e-3) << c.what;
    EXPECT_NEAR(z, c.outZ, 1e-3) << c.what;
  }
  // In the corner both walls touch; a maximum of one stops at the first.
  float x = -790, z = 790;
  EXPECT_EQ(probe.walls(&x, 100, &z, 50, 8), 2);
  x = -790, z = 790;
  EXPECT_EQ(probe.walls(&x, 100, &z, 50, 1), 1);
}

TEST(MapQueries, PerFrameAndStaticGround) {
  MapProbe probe(4, 4);
  ASSERT_TRUE(probe.addFixed(col_file(floorAt(100.0f)), "static.col"));
  TDynamicCollisionBody* lift = probe.addDynamic(col_file(floorAt(0.0f)), "lift.col");
  lift->enter();
  const TMapVec tie = {0, 100, 0};
  lift->moveTo(tie);
  const TCollisionTriangle* t;
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0, 0, &t), 100.0f);
  EXPECT_FALSE(t == &lift->triangles()[0] || t == &lift->triangles()[1]) << "a tie goes to static ground";
  probe.grid().clearFrameLists();
  const TMapVec higher = {0, 120, 0};
  lift->moveTo(higher);
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0, 0, &t), 120.0f);
  EXPECT_TRUE(t == &lift->triangles()[0] || t == &lift->triangles()[1]);
  probe.grid().clearFrameLists();
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0), 100.0f) << "not re-entered this frame";
  Mtx m;
  MTXMakeTranslation(m, 0, 130, 0);
  lift->setMatrix(m);
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0), 130.0f);
  lift->leave();
  probe.grid().clearFrameLists();
  lift->moveTo(higher);
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0), 100.0f) << "an inactive body is not entered";
}

TEST(MapQueries, DegenerateTrianglesAreNeverGround) {
  MapProbe probe(4, 4);
  ColFile f;
  f.vertices = {{0, 10, 0}, {100, 10, 0}, {200, 10, 0}};
  kvr::fixtures::ColGroup g;
  g.triangles = {{0, 1, 2}};
  f.groups.push_back(g);
  ASSERT_TRUE(probe.addFixed(col_file(f), "line.col"));
  EXPECT_FLOAT_EQ(probe.ground(100, 20, 0), kNoGround);
  EXPECT_FLOAT_EQ(probe.roof(100, 0, 0), kNoRoof);
}

TEST(MapQueries, TheSegmentTestReportsTheFirstHitInCellOrder) {
  MapProbe probe(4, 4);
  ColFile f;
  col_add_wall_x(f, 0, -100, 100, -1000, 0, 400, true);  // column 1
  col_add_wall_x(f, 0, -100, 100, 1000, 0, 400, false);  // column 2
  col_add_wall_z(f, 513, -100, 100, 300, 0, 400, false);  // a kind the segment passes over
  col_add_wall_z(f, 0, 300, 700, 500, -200, 200, false);
  col_add_floor(f, 0, 300, 300, 700, 700, 0.0f);
  ASSERT_TRUE(probe.addFixed(col_file(f), "line2.col"));
  TMapVec at;
  // Through the wall (at z 500, y 50) first, then the floor (y 0): ground lists come first.
  ASSERT_NE(probe.grid().intersectLine({500, 150, 450}, {500, -50, 550}, 0, &at), nullptr);
  EXPECT_NEAR(at.y, 0.0f, 1e-3);
  EXPECT_NEAR(at.z, 525.0f, 1e-3);
  const TCollisionTriangle* hit = probe.grid().intersectLine({1500, 100, 0}, {-1500, 100, 0}, 0, &at);
  ASSERT_NE(hit, nullptr);
  EXPECT_NEAR(at.x, -1000.0f, 1e-2) << "the farther wall lies in the earlier cell";
  EXPECT_EQ(probe.grid().intersectLine({0, 100, 0}, {0, 100, 600}, 0, nullptr), nullptr);
  EXPECT_EQ(probe.grid().intersectLine({0, 100, 0}, {800, 100, 0}, 0, nullptr), nullptr) << "short of the wall";
  // Front faces only: the wall at x 1000 faces -x, met from x < 1000 going +x.
  EXPECT_NE(probe.grid().intersectLine({900, 100, 0}, {1100, 100, 0}, TMapCollisionGrid::kLineFrontOnly, nullptr),
            nullptr);
  EXPECT_EQ(probe.grid().intersectLine({1100, 100, 0}, {900, 100, 0}, TMapCollisionGrid::kLineFrontOnly, nullptr),
            nullptr);
}

TEST(MapQueries, SeaSurfaceDiagonalAndFarEdge) {
  MapProbe probe(4, 4);
  ASSERT_TRUE(probe.addFixed(col_file(floorAt(15.0f, 0, -2000, -2000, 2000, 2000)), "floor.col"));
  TSurfaceGrid sea;
  sea.init(2, 2, 100.0f);  // half extent 100
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const float x0 = -100.0f + c * 100, z0 = -100.0f + r * 100;
      // First triangle at 10, second at 20; both face up.
      sea.getTriangle(c, r, 0)->setFromPoints({x0, 10, z0}, {x0, 10, z0 + 100}, {x0 + 100, 10, z0});
      sea.getTriangle(c, r, 1)->setFromPoints({x0 + 100, 20, z0}, {x0, 20, z0 + 100}, {x0 + 100, 20, z0 + 100});
    }
  }
  const struct {
    const char* what;
    float x, z, sea, ground;
  } cases[] = {
      {"first half", -90, -90, 10, 15},
      {"on the diagonal", -60, -40, 20, 20},
      {"second half", -10, -10, 20, 20},
      {"far edge", 100, 100, 20, 20},
      {"outside", 101, 0, kNoGround, 15},
  };
  for (const auto& c : cases) {
    const TCollisionTriangle* t;
    EXPECT_FLOAT_EQ(sea.getHeight(c.x, 0, c.z, &t), c.sea) << c.what;
    EXPECT_FLOAT_EQ(probe.ground(c.x, 1000, c.z), c.ground) << c.what;
  }
  // Equal height: the static ground stays.
  const TCollisionTriangle* t;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      const float x0 = -100.0f + c * 100, z0 = -100.0f + r * 100;
      sea.getTriangle(c, r, 0)->setFromPoints({x0, 15, z0}, {x0, 15, z0 + 100}, {x0 + 100, 15, z0});
    }
  }
  probe.ground(-90, 1000, -90, 0, &t);
  EXPECT_EQ(t->mVertices[0].x, -2000.0f) << "the sea wins only when higher";
}

// ---- Switchable bodies and blocks ----------------------------------------------------------------

TEST(MapBodies, SwitchableBodiesEnterAndLeaveAsBlocks) {
  MapProbe probe(4, 4);
  TSwitchableCollisionBody* a = probe.addSwitchable(col_file(floorAt(10.0f, 0, -100, -100, 100, 100)), "a.col");
  TSwitchableCollisionBody* b = probe.addSwitchable(col_file(floorAt(20.0f, 0, 200, 600, 300, 700)), "b.col");
  ColFile wide = floorAt(30.0f, 0, -1500, -300, 1500, 300);  // two triangles over several cells
  TSwitchableCollisionBody* c = probe.addSwitchable(col_file(wide), "c.col");
  TMapCollisionGrid& g = probe.grid();
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), kNoGround);
  for (int round = 0; round < 2; ++round) {
    a->enter();
    a->enter();
    EXPECT_EQ(g.removablesUsed(), a->mBlockSize) << "a second enter opens no block";
    EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), 10.0f);
    a->leave();
    a->leave();
    EXPECT_EQ(g.removablesUsed(), 0u);
    EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), kNoGround);
  }
  a->enter();
  b->enter();
  c->enter();
  const uint32_t sizeA = a->mBlockSize, sizeB = b->mBlockSize, sizeC = c->mBlockSize;
  ASSERT_EQ(g.slotValue(0), 0u);
  ASSERT_EQ(g.slotValue(1), sizeA);
  ASSERT_EQ(g.slotValue(2), sizeA + sizeB);
  EXPECT_GT(sizeC, 2u);
  a->leave();
  EXPECT_EQ(g.slotValue(0), TMapCollisionGrid::kFreeSlot);
  EXPECT_EQ(g.slotValue(1), 0u);
  EXPECT_EQ(g.slotValue(2), sizeB);
  EXPECT_EQ(g.scanPosition(), 0u);
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), 30.0f) << "c stays findable after its nodes moved";
  EXPECT_FLOAT_EQ(probe.ground(250, 50, 650), 20.0f);
  EXPECT_FLOAT_EQ(probe.ground(1200, 50, 0), 30.0f);
  a->enter();
  EXPECT_EQ(a->mSlot, 0u) << "the freed slot is taken next";
  EXPECT_EQ(g.slotValue(0), sizeB + sizeC);
  b->leave();
  EXPECT_EQ(g.slotValue(0), sizeC) << "blocks opened after the removed one move down";
  EXPECT_EQ(g.slotValue(1), TMapCollisionGrid::kFreeSlot);
  EXPECT_EQ(g.slotValue(2), 0u);
  EXPECT_EQ(g.scanPosition(), 1u);
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), 30.0f);
  EXPECT_FLOAT_EQ(probe.ground(250, 50, 650), kNoGround);
  c->leave();
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), 10.0f);
  a->leave();
  EXPECT_EQ(g.removablesUsed(), 0u);
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), kNoGround);
}

TEST(MapBodies, ListsChooseTheirActiveBody) {
  MapProbe probe(4, 4);
  TCollisionBodyList list(4, nullptr, nullptr);
  EXPECT_EQ(list.addFromFile("/no/such", 1, nullptr), 1);
  EXPECT_EQ(list.mActive, list.mBodies[0]);
  EXPECT_EQ(list.addFromFile("/no/such", 2, nullptr), 2);
  EXPECT_EQ(list.mActive, nullptr) << "two movable bodies: none active";
  list.setActive(1);
  EXPECT_EQ(list.mActive, list.mBodies[1]);
  list.setActive(7);
  EXPECT_EQ(list.mActive, list.mBodies[1]);
  EXPECT_EQ(list.addFromFile("/no/such", 0, nullptr), 3);
  EXPECT_EQ(list.mActive, list.mBodies[2]) << "a fixed body becomes active";
  EXPECT_EQ(list.mFlags & TCollisionBodyList::kHasFixed, TCollisionBodyList::kHasFixed);
}

}  // namespace
