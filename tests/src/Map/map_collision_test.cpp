// Collision files, the grid's queries and the collision bodies, on synthetic maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// A converting tool may write either byte order and place the tables in any order; none of these is
// a damaged file.
TEST(MapColFile, EitherByteOrderAndAnyTableOrderIsRead) {
  ColFile f = floorAt(25.0f, 7);
  col_add_floor(f, 9, 600, -500, 900, 500, 60.0f);
  f.groups[1].attributes = {4, 5};
  col_add_wall_z(f, 0, -1000, 1000, 800, 0, 400, false);
  f.groups[2].triangles.pop_back();  // an odd count: the next index table starts off a word boundary
  for (const bool little : {false, true}) {
    for (const bool reversed : {false, true}) {
      const std::string what = std::string(little ? "little" : "big") + (reversed ? ", reversed" : "");
      MapProbe probe(4, 4);
      ASSERT_TRUE(probe.addFixed(col_file(f, {little, reversed}), "any.col")) << what;
      const TCollisionTriangle* t;
      EXPECT_FLOAT_EQ(probe.ground(0, 100, 0, 0, &t), 25.0f) << what;
      EXPECT_EQ(t->mKind, 7) << what;
      EXPECT_FLOAT_EQ(probe.ground(610, 100, 400, 0, &t), 60.0f) << what;
      EXPECT_EQ(t->mAttribute, 4) << what;
      float x = 0, z = 780;  // inside the wall's remaining triangle (x from -1000 to 500 at y 300)
      EXPECT_EQ(probe.walls(&x, 300, &z, 50), 1) << what;
      EXPECT_NEAR(z, 750.0f, 1e-3) << what;
    }
  }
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
  Bytes attributeWraps = withWord(group + 4, 0x00010000u);  // attribute table flagged present
  for (int i = 0; i < 4; ++i) attributeWraps[group + 20 + i] = 0xFF;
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
      // Sizes whose 32-bit products or sums wrap round to something small.
      {"group count times 24 wraps", withWord(8, 0x0AAAAAABu)},
      {"vertex count times 12 wraps", withWord(0, 0x15555556u)},
      {"index table offset wraps", withWord(group + 8, 0xFFFFFFFCu)},
      {"byte table offset wraps", withWord(group + 12, 0xFFFFFFFFu)},
      {"attribute table offset wraps", attributeWraps},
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
      {"ramp 77.9 above the point is a step up", 1100, 22.1f, 1100, 100.0f},
      {"ramp 78.1 above the point is not", 1100, 21.9f, 1100, 0.0f},
      {"a floor whose lowest Y is above the point", -1300, 49, 1100, 0.0f},
      {"that floor from above", -1300, 51, 1100, 50.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(probe.ground(c.x, c.y, c.z), c.ground, 1e-3) << c.what;
  EXPECT_FLOAT_EQ(probe.roof(0, 100, 0), 400.0f);
  EXPECT_FLOAT_EQ(probe.roof(0, 477, 0), 400.0f) << "within 78 above the roof";
  EXPECT_FLOAT_EQ(probe.roof(0, 477.9f, 0), 400.0f) << "77.9 above the roof";
  EXPECT_FLOAT_EQ(probe.roof(0, 478.1f, 0), kNoRoof) << "78.1 above the roof";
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

// Ground, roof or wall by the normal's y beyond +-0.2 (kind 2049 is always ground); a wall faces
// along X when |normal x| exceeds 0.707.
TEST(MapQueries, ClassificationThresholds) {
  struct Case {
    std::uint16_t kind;
    float nx, ny;
    std::int32_t list;
    bool alongX;
  } cases[] = {
      {0, 0.0f, 0.2001f, TCollisionTriangle::kListGround, false},
      {0, 0.0f, 0.1999f, TCollisionTriangle::kListWall, false},
      {0, 0.0f, -0.2001f, TCollisionTriangle::kListRoof, false},
      {0, 0.0f, -0.1999f, TCollisionTriangle::kListWall, false},
      {2049, 0.0f, -1.0f, TCollisionTriangle::kListGround, false},
      {0, 0.7071f, 0.0f, TCollisionTriangle::kListWall, true},
      {0, -0.7071f, 0.0f, TCollisionTriangle::kListWall, true},
      {0, 0.7069f, 0.0f, TCollisionTriangle::kListWall, false},
      {0, -0.7069f, 0.1f, TCollisionTriangle::kListWall, false},
  };
  for (const Case& c : cases) {
    TCollisionTriangle t;
    t.mKind = c.kind;
    t.mNormal = {c.nx, c.ny, std::sqrt(std::fmax(0.0f, 1.0f - c.nx * c.nx - c.ny * c.ny))};
    t.mFlags = c.alongX ? 0 : TCollisionTriangle::kFlagAlongX;  // the flag is written either way
    EXPECT_EQ(t.classify(), c.list) << c.kind << " " << c.nx << " " << c.ny;
    if (c.list == TCollisionTriangle::kListWall) {
      EXPECT_EQ((t.mFlags & TCollisionTriangle::kFlagAlongX) != 0, c.alongX) << c.nx;
    }
  }
}

// Triangles with equal sort keys keep the order they were entered in, so the first entered is the
// one found; a roof tie between per-frame and static roofs goes to the static one.
TEST(MapQueries, EqualKeysKeepTheirOrderAndRoofTiesGoStatic) {
  MapProbe probe(4, 4);
  TSwitchableCollisionBody* first = probe.addSwitchable(col_file(floorAt(100.0f)), "first.col");
  TSwitchableCollisionBody* second = probe.addSwitchable(col_file(floorAt(100.0f)), "second.col");
  ASSERT_TRUE(first != nullptr && second != nullptr);
  first->enter();
  second->enter();
  const TCollisionTriangle* t;
  EXPECT_FLOAT_EQ(probe.ground(0, 150, 0, 0, &t), 100.0f);
  EXPECT_TRUE(t == &first->triangles()[0] || t == &first->triangles()[1]) << "the first entered is found";
  ColFile upper, lower;
  col_add_ceiling(upper, 0, -500, -500, 500, 500, 400.0f);
  col_add_ceiling(lower, 0, -500, -500, 500, 500, 0.0f);
  ASSERT_TRUE(probe.addFixed(col_file(upper), "roof.col"));
  TDynamicCollisionBody* lid = probe.addDynamic(col_file(lower), "lid.col");
  lid->enter();
  lid->moveTo({0, 400, 0});
  EXPECT_FLOAT_EQ(probe.roof(0, 200, 0, 0, &t), 400.0f);
  EXPECT_FALSE(t == &lid->triangles()[0] || t == &lid->triangles()[1]) << "a roof tie goes to the static roof";
  probe.grid().clearFrameLists();
  lid->moveTo({0, 350, 0});
  EXPECT_FLOAT_EQ(probe.roof(0, 200, 0, 0, &t), 350.0f);
  EXPECT_TRUE(t == &lid->triangles()[0] || t == &lid->triangles()[1]) << "the lower roof wins";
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

// Points on a triangle's vertices and edges, on a cell border (x = 0 between columns 1 and 2) and at
// the grid's near and far bounds.
TEST(MapQueries, PointsOnEdgesVerticesAndBorders) {
  MapProbe probe(4, 4);
  ColFile f = floorAt(5.0f, 0, -100, -100, 0, 100);  // column 1, its right edge on the border
  col_add_floor(f, 0, 1948, -100, 2048, 100, 6.0f);   // the last column, up to the far bound
  col_add_floor(f, 0, -2048, -100, -1948, 100, 7.0f);  // the first column, from the near bound
  col_add_floor(f, 0, 2048, -100, 2148, 100, 8.0f);    // from the far bound outwards: in no cell
  ASSERT_TRUE(probe.addFixed(col_file(f), "edges.col"));
  const struct {
    const char* what;
    float x, z, ground;
  } cases[] = {
      {"a vertex", -100, -100, 5},
      {"the shared diagonal", -50, 0, 5},
      {"the edge on the border, looked up in column 2", 0, 0, 5},
      {"just inside, column 1", -0.004f, 50, 5},
      {"half a unit past the edge", 0.5f, 0, kNoGround},
      {"a hair inside the far bound", 2047.999f, 0, 6},
      {"the far bound", 2048, 0, kNoGround},
      {"the near bound", -2048, 0, 7},
      {"the far bound in z", -1990, 2048, kNoGround},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(probe.ground(c.x, 10, c.z), c.ground) << c.what;
}

// A query point that is not a number, or infinitely far, lies outside the grid (and the sea).
TEST(MapQueries, PointsThatAreNotNumbersAreOutside) {
  MapProbe probe(4, 4);
  ColFile f = floorAt(0.0f, 0, -2048, -2048, 2048, 2048);
  col_add_ceiling(f, 0, -2048, -2048, 2048, 2048, 400.0f);
  col_add_wall_x(f, 0, -2048, 2048, 0, 0, 400, true);
  ASSERT_TRUE(probe.addFixed(col_file(f), "room.col"));
  TSurfaceGrid sea;
  sea.init(1, 1, 100.0f);
  sea.getTriangle(0, 0, 0)->setFromPoints({-50, 10, -50}, {-50, 10, 50}, {50, 10, -50});
  sea.getTriangle(0, 0, 1)->setFromPoints({50, 10, -50}, {-50, 10, 50}, {50, 10, 50});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x, z;
  } points[] = {{nan, 10}, {10, nan}, {nan, nan}, {inf, 10}, {10, -inf}, {-inf, -inf}, {1e30f, 0}};
  for (const auto& p : points) {
    const std::string what = std::to_string(p.x) + ", " + std::to_string(p.z);
    EXPECT_EQ(probe.ground(p.x, 100, p.z), kNoGround) << what;
    EXPECT_EQ(probe.roof(p.x, 100, p.z), kNoRoof) << what;
    float x = p.x, z = p.z;
    EXPECT_EQ(probe.walls(&x, 100, &z, 50), 0) << what;
    const TCollisionTriangle* t;
    EXPECT_EQ(sea.getHeight(p.x, 0, p.z, &t), kNoGround) << what;
    EXPECT_EQ(t, getNoGroundTriangle()) << what;
  }
  float x = 10, z = 10;
  EXPECT_EQ(probe.walls(&x, nan, &z, 50), 0) << "a height that is not a number";
  EXPECT_EQ(x, 10);
  EXPECT_EQ(z, 10);
}

// Triangles without a usable plane (a vertex that is not a finite number, a normal too small or too
// large for single precision, collinear points, a vertical triangle of the always-ground kind) are
// never found: a query never answers with a height or a push that is not a number, nor with a wall
// that has no plane.
TEST(MapQueries, TrianglesWithoutAPlaneAreNeverFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using V = std::array<float, 3>;
  const struct {
    const char* what;
    uint16_t kind;
    V a, b, c;
  } cases[] = {
      {"a vertex not a number", 0, {0, 30, 0}, {0, 30, 100}, {nan, 30, 0}},
      {"an infinite vertex", 0, {0, 30, 0}, {0, 30, 100}, {inf, 30, 0}},
      {"a normal too small to normalise", 0, {0, 30, 0}, {0, 30, 1e-20f}, {1e-20f, 30, 0}},
      {"a normal too large to normalise", 0, {-1e20f, 30, -1e20f}, {-1e20f, 30, 1e20f}, {1e20f, 30, 0}},
      {"a vertical triangle of the always-ground kind", 2049, {20, 0, -100}, {20, 100, -100}, {20, 0, 100}},
      {"collinear points of the always-ground kind", 2049, {0, 30, 20}, {100, 30, 20}, {200, 30, 20}},
      {"collinear points on the query's level", 0, {0, 0, 20}, {100, 0, 20}, {200, 0, 20}},
  };
  for (const auto& c : cases) {
    MapProbe probe(4, 4);
    ASSERT_TRUE(probe.addFixed(col_file(floorAt(0.0f)), "floor.col"));
    ColFile f;
    f.vertices = {c.a, c.b, c.c};
    kvr::fixtures::ColGroup g;
    g.kind = c.kind;
    g.triangles = {{0, 1, 2}};
    f.groups.push_back(g);
    ASSERT_TRUE(probe.addFixed(col_file(f), "odd.col")) << c.what;
    for (const V& p : {V{5, 50, 5}, V{20, 50, 20}, V{5, 0, 5}, V{20, 30, 0}}) {
      EXPECT_FLOAT_EQ(probe.ground(p[0], p[1], p[2]), 0.0f) << c.what << " at " << p[0] << ", " << p[2];
      EXPECT_EQ(probe.roof(p[0], p[1], p[2]), kNoRoof) << c.what;
      float x = p[0], z = p[2];
      EXPECT_EQ(probe.walls(&x, p[1], &z, 50), 0) << c.what;
      EXPECT_EQ(x, p[0]) << c.what;
      EXPECT_EQ(z, p[2]) << c.what;
    }
    // Nor does the sea surface answer with such a plane.
    TSurfaceGrid sea;
    sea.init(1, 1, 100.0f);
    for (int which = 0; which < 2; ++which) {
      sea.getTriangle(0, 0, which)->setFromPoints({c.a[0], c.a[1], c.a[2]}, {c.b[0], c.b[1], c.b[2]},
                                                  {c.c[0], c.c[1], c.c[2]});
    }
    const TCollisionTriangle* t;
    EXPECT_EQ(sea.getHeight(5, 0, 5, &t), kNoGround) << c.what;
    EXPECT_EQ(sea.getHeight(-5, 0, -5, &t), kNoGround) << c.what;
  }
}

TEST(MapQueries, TheSegmentTestReportsTheFirstHitInCellOrder) {
  MapProbe probe(4, 4);
  ColFile f;
  col_add_wall_x(f, 0, -100, 100, -1000, 0, 400, true);  // column 1
  col_add_wall_x(f, 0, -100, 100, 1000, 0, 400, false);  // column 2
  col_add_wall_z(f, 513, -100, 100, 300, 0, 400, false);  // a kind the segment passes over
  col_add_wall_z(f, 0, 300, 700, 500, -200, 200, false);
  col_add_floor(f, 0, 300, 300, 700, 700, 0.0f);
  col_add_ceiling(f, 0, 300, 300, 700, 700, 150.0f);
  ASSERT_TRUE(probe.addFixed(col_file(f), "line2.col"));
  TMapVec at;
  // Through the wall (at z 500, y 50) first, then the floor (y 0): ground lists come first.
  ASSERT_NE(probe.grid().intersectLine({500, 150, 450}, {500, -50, 550}, 0, &at), nullptr);
  EXPECT_NEAR(at.y, 0.0f, 1e-3);
  EXPECT_NEAR(at.z, 525.0f, 1e-3);
  // Through the roof (at z 487.5) first, then the wall (z 500, y 140): wall lists come before roofs.
  ASSERT_NE(probe.grid().intersectLine({500, 180, 450}, {500, 100, 550}, 0, &at), nullptr);
  EXPECT_NEAR(at.z, 500.0f, 1e-3);
  EXPECT_NEAR(at.y, 140.0f, 1e-3);
  const TCollisionTriangle* hit = probe.grid().intersectLine({1500, 100, 0}, {-1500, 100, 0}, 0, &at);
  ASSERT_NE(hit, nullptr);
  EXPECT_NEAR(at.x, -1000.0f, 1e-2) << "the farther wall lies in the earlier cell";
  // From far outside the grid: only the grid's cells are walked, in the same order.
  for (const float far : {1e6f, -1e6f}) {
    hit = probe.grid().intersectLine({far, 100, 0}, {-far, 100, 0}, 0, &at);
    ASSERT_NE(hit, nullptr) << far;
    EXPECT_NEAR(at.x, -1000.0f, 0.5f) << far;
    EXPECT_EQ(probe.grid().intersectLine({far, 100, 1500}, {-far, 100, 1500}, 0, nullptr), nullptr) << far;
  }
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

// A body with nothing inside the grid opens an empty block; leaving must still give the slot back,
// or a body toggled every frame would use up the 256 slots.
TEST(MapBodies, EmptyBlocksGiveTheirSlotBack) {
  MapProbe probe(4, 4);
  TSwitchableCollisionBody* away = probe.addSwitchable(col_file(floorAt(10.0f, 0, 5000, 5000, 5100, 5100)), "away.col");
  TSwitchableCollisionBody* here = probe.addSwitchable(col_file(floorAt(20.0f)), "here.col");
  for (int frame = 0; frame < 300; ++frame) {
    away->enter();
    ASSERT_EQ(away->mBlockSize, 0u);
    away->leave();
  }
  EXPECT_EQ(probe.grid().scanPosition(), 0u);
  here->enter();
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), 20.0f);
  here->leave();
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), kNoGround);
}

// 9999 marks a free slot, so no block may start at removable node 9999: such a block could never be
// removed.
TEST(MapBodies, NoBlockStartsAtTheFreeSlotMark) {
  MapProbe probe(4, 4, 8192, 65536, 20000);
  TMapCollisionGrid& g = probe.grid();
  TCollisionTriangle* filler = g.allocTriangles(1);
  filler->setFromPoints({1100, 5, 1100}, {1100, 5, 1200}, {1200, 5, 1100});
  const uint16_t first = g.allocSlot();
  for (int i = 0; i < 9999; ++i) g.addTriangle(filler, TMapCollisionGrid::kCategoryRemovable);
  ASSERT_EQ(g.removablesUsed(), 9999u);
  TSwitchableCollisionBody* late = probe.addSwitchable(col_file(floorAt(20.0f)), "late.col");
  late->enter();
  late->leave();
  EXPECT_FLOAT_EQ(probe.ground(0, 50, 0), kNoGround) << "the late block stayed in the grid";
  g.removeSlot(first, 9999);
  EXPECT_EQ(g.removablesUsed(), 0u);
  EXPECT_FLOAT_EQ(probe.ground(1110, 50, 1110), kNoGround);
}

// The transform scratch holds 350 vertices; bodies beyond it still get their collision.
TEST(MapBodies, BodiesBeyondTheScratchStillCollide) {
  ColFile big;
  for (int i = 0; i < 100; ++i) col_add_floor(big, 0, -1000.0f + i * 10, -500, -990.0f + i * 10, 500, 40.0f);
  ASSERT_EQ(big.vertices.size(), 400u);
  const Bytes file = col_file(big);
  {
    MapProbe probe(4, 4);
    ASSERT_TRUE(probe.addFixed(file, "big.col"));
    EXPECT_FLOAT_EQ(probe.ground(-505, 100, 0), 40.0f) << "fixed, entered at once";
  }
  {
    MapProbe probe(4, 4);
    TDynamicCollisionBody* lift = probe.addDynamic(file, "big.col");
    lift->enter();
    Mtx m;
    MTXMakeTranslation(m, 0, 100, 0);
    lift->setMatrix(m);
    EXPECT_FLOAT_EQ(probe.ground(-505, 200, 0), 140.0f) << "dynamic";
  }
  {
    MapProbe probe(4, 4);
    TSwitchableCollisionBody* door = probe.addSwitchable(file, "big.col");
    door->enter();
    EXPECT_FLOAT_EQ(probe.ground(-505, 100, 0), 40.0f) << "switchable";
    door->leave();
    EXPECT_FLOAT_EQ(probe.ground(-505, 100, 0), kNoGround) << "switchable, left";
  }
}

// Bodies entering and leaving in any order: a body's ground is found exactly while it is entered,
// and the grid holds exactly the nodes of the entered blocks.
TEST(MapBodies, BlocksInAnyOrder) {
  MapProbe probe(4, 4);
  struct Door {
    TSwitchableCollisionBody* body;
    float x, z;  // a point of its floor (outside the grid for the last)
    bool in = false;
  };
  std::vector<Door> doors;
  for (int i = 0; i < 8; ++i) {
    // Floors of one cell, and wide ones across cell borders, at their own heights.
    const float x0 = -1900.0f + 450.0f * i, w = i % 3 == 0 ? 900.0f : 100.0f;
    ColFile f = floorAt(10.0f + i, 0, x0, -1500 + 300.0f * (i % 4), x0 + w, -1400 + 300.0f * (i % 4));
    doors.push_back({probe.addSwitchable(col_file(f), "door.col"), x0 + 50, -1450 + 300.0f * (i % 4)});
  }
  doors.push_back({probe.addSwitchable(col_file(floorAt(5.0f, 0, 5000, 5000, 5100, 5100)), "away.col"), 5050, 5050});
  uint32_t state = 12345;
  for (int step = 0; step < 3000; ++step) {
    state = state * 1103515245u + 12345u;
    // The body outside the grid is picked about half the time: its empty blocks must not use up
    // the slots.
    Door& d = doors[std::min<size_t>((state >> 16) % (2 * doors.size()), doors.size() - 1)];
    if ((state >> 8) & 1) {
      d.body->enter();
      d.in = true;
    } else {
      d.body->leave();
      d.in = false;
    }
    uint32_t nodes = 0;
    for (size_t i = 0; i < doors.size(); ++i) {
      const Door& e = doors[i];
      if (e.in) nodes += e.body->mBlockSize;
      if (i + 1 < doors.size()) {
        ASSERT_EQ(probe.ground(e.x, 100, e.z), e.in ? 10.0f + i : kNoGround) << "step " << step << ", body " << i;
      }
    }
    ASSERT_EQ(probe.grid().removablesUsed(), nodes) << "step " << step;
  }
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
