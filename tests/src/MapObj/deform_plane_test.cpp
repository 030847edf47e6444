// The rock and sand planes through the game's factory over a synthetic stage: the height-map
// reader's refusals, heights from the image's top row first, sinking by the point's shares in its
// cell, normals, the collision that follows the surface, the planes that are absent without their
// files, and the GX state and strips they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/DeformPlane.h"
#include "MapObj/HeightMapBmp.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/gx_enums.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/layout/layout_samples.h"
#include "tools/fixtures/map/height_map_writer.h"
#include "tools/fixtures/map/map_object_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace deform_plane_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

// The base height is not zero, so a height worked out without the plane's placement differs from
// one that includes it.
constexpr float kPlaneY = 100.0f;
// Points along each side, so there are 63 cells between them. The heights lie row by row: the
// point (column, row) is at row * 64 + column.
constexpr std::int32_t kCount = 64;
// Pixel 51 is 600 over the plane's height.
constexpr std::uint8_t kFlatPixel = 51;
// One pixel step is 3000 / 255 high, so pixel 51 gives exactly 600 and the flat plane stands at
// 700. Having no rounding here lets the tests compare heights with exact equality.
constexpr float kFlatHeight = kPlaneY + 600.0f;

// World coordinate of a grid coordinate, the same for x and z: 0 gives -3200, 32 gives 0 and 63
// gives 3100. Fractions name places inside a cell.
float gridX(float c) { return c * 100.0f - 3200.0f; }

// A floor far below, so that the ground a probe finds over the plane is the plane's.
fx::ColFile lowFloor() {
  fx::ColFile t;
  // The floor reaches 4000 to each side while the plane's points end at 3100, so a probe beside
  // the plane still finds ground, at -2000.
  fx::col_add_floor(t, 0, -4000, -4000, 4000, 4000, -2000.0f);
  return t;
}

// A stage with the plane's files in the map's texture folder (none left out when empty) and one
// plane of `type` at height kPlaneY.
class PlaneStage {
public:
  // Puts the files into the archive, then loads a scene whose root holds the one plane. A
  // constructor cannot use the ASSERT macros, so the outcome stays in `loaded` and `plane`, and
  // each test has to check them before using the plane.
  explicit PlaneStage(const std::vector<std::uint8_t>& bmp, bool texture = true, const std::string& type = "RockPlane")
      : stage(
            lowFloor(),
            [&](fx::ArchiveBuilder& b, size_t map) {
              // This makes a second "map" folder inside the first, which is why the reports name
              // the files under /scene/map/map/.
              const size_t folder = b.addDirectory(map, "map");
              // The archive's names are matched in lower case.
              const std::string stem = type == "SandPlane" ? "sandplane" : "rockplane";
              if (texture) b.addFile(folder, stem + ".bti", fx::rgba8_image(4, 4, std::vector<std::uint8_t>(64, 200)));
              if (!bmp.empty()) b.addFile(folder, stem + ".bmp", bmp);
            },
            8) {
    SceneBlock block(type, "plane");
    fx::scene_position(block, 0.0f, kPlaneY, 0.0f);
    block.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
    fx::scene_light_map(block, {});
    SceneBlock root("GroupObj", "root");
    root.child(block);
    loaded = stage.load(root) != nullptr;
    // Looked up by the name given to the block above. The plane is reached through the stage, so
    // the pointer must not be used after this object is gone.
    plane = stage.find<MapObjHeightPlane>("plane");
  }
  // Every height, for comparisons of the whole grid.
  std::vector<float> heights() const {
    // A copy, so a grid taken before a sink keeps its old values for comparison. Call it only on a
    // present plane: an absent one has null mHeights.
    return std::vector<float>(plane->mHeights.get(), plane->mHeights.get() + kCount * kCount);
  }
  Stage stage;
  bool loaded = false;
  MapObjHeightPlane* plane = nullptr;
};

// A macro and not a function, because a failed ASSERT returns only from the function it stands in;
// here that ends the test itself. The order matters: the pointer is checked before present() is
// called through it.
#define ASSERT_PLANE(s)                            \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;    \
  ASSERT_TRUE((s).stage.mapReady());               \
  ASSERT_NE((s).plane, nullptr) << (s).stage.mReport; \
  ASSERT_TRUE((s).plane->present()) << (s).stage.mReport

// ---- The height-map reader ----------------------------------------------------------------------

TEST(HeightMapBmp, RefusesMapsSmallerThanThePlaneOrShortOfTheirRows) {
  // The pixels start at byte 1078, so 64 x 64 one-byte pixels need 1078 + 4096 = 5174 bytes.
  // Dropping the last byte leaves 5173, the pair of numbers the refusal must name.
  std::vector<std::uint8_t> cut = fx::flat_height_map_bmp(64, 64, 1);
  cut.pop_back();
  std::vector<std::uint8_t> header = fx::flat_height_map_bmp(64, 64, 1);
  // One byte less than the headers and palette take, 1077, so the file ends before its first
  // pixel.
  header.resize(kHeightMapPixelOffset - 1);
  std::vector<std::uint8_t> negative = fx::flat_height_map_bmp(64, 64, 1);
  // Bytes 22 to 25 hold the height as a little-endian signed number; all ones make it -1.
  for (int i = 22; i < 26; ++i) negative[i] = 0xFF;
  // A width so large that width x height passes 32 bits.
  std::vector<std::uint8_t> huge = fx::flat_height_map_bmp(64, 64, 1);
  // Little-endian 0x40000000 for the width and, below, for the height. Their product is 2^60,
  // which is 0 when cut to 32 bits: the file would then seem to need only its 1078 header bytes
  // and would pass. In 64 bits the need is 2^60 + 1078, the number expected below.
  huge[18] = 0, huge[19] = 0, huge[20] = 0, huge[21] = 0x40;
  huge[22] = 0, huge[23] = 0, huge[24] = 0, huge[25] = 0x40;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* why;  // a part of the refusal, null when taken
  } cases[] = {
      {"64 x 64", fx::flat_height_map_bmp(64, 64, 1), nullptr},
      {"100 x 80", fx::flat_height_map_bmp(100, 80, 1), nullptr},
      {"63 wide", fx::flat_height_map_bmp(63, 64, 1), "63 x 64 pixels"},
      {"63 high", fx::flat_height_map_bmp(64, 63, 1), "64 x 63 pixels"},
      {"a byte short", cut, "need 5174 bytes, but it holds 5173"},
      {"headers cut", header, "1077 bytes"},
      {"negative height", negative, "64 x -1 pixels"},
      {"rows past 32 bits", huge, "need 1152921504606848054 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a base of 0 a taken map gives no height below 0, so -1 marks entries the reader has not
    // written.
    std::vector<float> heights(kCount * kCount, -1.0f);
    const char* why = readHeightMapBmp(c.file.data(), c.file.size(), kCount, 0.0f, heights.data());
    if (c.why == nullptr) {
      EXPECT_EQ(why, nullptr) << why;
      EXPECT_EQ(heights[0], 3000.0f / 255.0f);
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
      EXPECT_EQ(heights[0], -1.0f) << "a refused map leaves the heights as they were";
    }
  }
}

TEST(HeightMapBmp, GridRowsRunFromTheImagesTopAndTakeItsTopLeftCorner) {
  // Wider and taller than the grid: only the first 64 pixels of the image's first 64 rows count.
  auto pixel = [](std::int32_t c, std::int32_t r) { return static_cast<std::uint8_t>((c * 3 + r * 7) & 0xFF); };
  const std::vector<std::uint8_t> file = fx::height_map_bmp(100, 80, pixel);
  std::vector<float> heights(kCount * kCount);
  ASSERT_EQ(readHeightMapBmp(file.data(), file.size(), kCount, kPlaneY, heights.data()), nullptr);
  for (std::int32_t r = 0; r < kCount; ++r)
    for (std::int32_t c = 0; c < kCount; ++c)
      ASSERT_EQ(heights[r * kCount + c], static_cast<float>(pixel(c, r)) * 3000.0f / 255.0f + kPlaneY)
          << "column " << c << " row " << r;
}

// ---- The plane ----------------------------------------------------------------------------------

TEST(MapObjHeightPlane, BothKindsAreMadeByTheFactoryAndBuiltFromTheirOwnFiles) {
  for (const char* type : {"RockPlane", "SandPlane"}) {
    SCOPED_TRACE(type);
    PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel), true, type);
    ASSERT_PLANE(s);
    // The size counts 64 steps of 100, although the points themselves span only 63 of them, from
    // -3200 to 3100.
    EXPECT_EQ(s.plane->mSize, 6400.0f);
    EXPECT_EQ(s.plane->mHalfSize, 3200.0f);
    EXPECT_EQ(s.plane->height(5, 9), kFlatHeight);
    EXPECT_NE(std::string(s.plane->heightMapPath()).find(type), std::string::npos);
    // Flat: every normal points straight up.
    EXPECT_EQ(s.plane->normal(0, 0).y, 1.0f);
    EXPECT_EQ(s.plane->normal(33, 17).x, 0.0f);
  }
}

// With fx and fz the hit's fractions inside its cell, a corner drops by the depth times the mean
// of its two nearness values, 1 - fx or fx along x and 1 - fz or fz along z. For a depth of 100 at
// fx 0.25, fz 0 the first corner gets 100 * (0.75 + 1) / 2 = 87.5 and the opposite one 12.5.
// Message 1 sinks with depth 100, message 15 with depth 4.
TEST(MapObjHeightPlane, APoundOrWaterSinksTheCellsCornersByThePointsShares) {
  struct Case {
    const char* name;
    float u, w;  // grid coordinates of the hit
    std::uint32_t message;
    float drops[4];  // (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1)
  } cases[] = {
      {"a pound on a point", 10.0f, 20.0f, 1, {100.0f, 50.0f, 50.0f, 0.0f}},
      {"water between four points", 10.5f, 20.5f, 15, {2.0f, 2.0f, 2.0f, 2.0f}},
      {"a pound a quarter along x", 10.25f, 20.0f, 1, {87.5f, 62.5f, 37.5f, 12.5f}},
      {"a pound in the last inner cell", 62.5f, 62.5f, 1, {50.0f, 50.0f, 50.0f, 50.0f}},
      {"a pound on the first point", 0.0f, 0.0f, 1, {100.0f, 50.0f, 50.0f, 0.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
    ASSERT_PLANE(s);
    // The message carries no place of its own: the sender's x and z say where the plane is hit.
    TRuvio& player = s.stage.player({gridX(k.u), kFlatHeight, gridX(k.w)});
    EXPECT_TRUE(s.plane->receiveMessage(&player, k.message));
    // The cast cuts toward zero, which equals rounding down here because no case has a negative
    // coordinate.
    const auto c = static_cast<std::int32_t>(k.u), r = static_cast<std::int32_t>(k.w);
    const std::int32_t corners[4][2] = {{c, r}, {c + 1, r}, {c, r + 1}, {c + 1, r + 1}};
    // The whole grid is compared, so a change to a point outside the four corners fails too. The
    // drops are exact binary fractions, which allows plain equality.
    std::vector<float> expected(kCount * kCount, kFlatHeight);
    for (int i = 0; i < 4; ++i) expected[corners[i][1] * kCount + corners[i][0]] -= k.drops[i];
    EXPECT_EQ(s.heights(), expected);
  }
}

TEST(MapObjHeightPlane, SinksOutsideTheInnerCellsAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float x, z;
  } cases[] = {
      {"on the last column", gridX(63.0f), gridX(10.0f)},  {"on the last row", gridX(10.0f), gridX(63.5f)},
      {"before the first column", gridX(-0.01f), gridX(10.0f)}, {"past the plane", 5000.0f, 0.0f},
      {"far before the plane", -1.0e9f, -1.0e9f},            {"no number", nan, 0.0f},
      {"endless", inf, inf},
  };
  PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
  ASSERT_PLANE(s);
  const std::vector<float> before = s.heights();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TRuvio& player = s.stage.player({k.x, kFlatHeight, k.z});
    EXPECT_TRUE(s.plane->receiveMessage(&player, 1)) << "still taken";
    // The same place again without the message, so sink() itself is shown to keep the range,
    // whatever depth it is given.
    s.plane->sink(k.x, k.z, 50.0f);
    EXPECT_EQ(s.heights(), before);
  }
}

TEST(MapObjHeightPlane, OnlyPoundsAndWaterAreTaken) {
  PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
  ASSERT_PLANE(s);
  // The middle of the plane, point (32, 32), where a message that was taken would show as a dip.
  TRuvio& player = s.stage.player({0.0f, kFlatHeight, 0.0f});
  const std::vector<float> before = s.heights();
  // 0, 2, 14 and 16 are the direct neighbours of the two accepted numbers, 1 and 15.
  for (std::uint32_t m : {0u, 2u, 3u, 4u, 7u, 14u, 16u}) {
    EXPECT_FALSE(s.plane->receiveMessage(&player, m)) << m;
  }
  EXPECT_EQ(s.heights(), before);
}

// Interior points of a ramp rising along x: each normal is the ramp's, (-s, 1, 0) made unit.
TEST(MapObjHeightPlane, NormalsAreTheMeanOfTheFourTrianglesAroundEachPoint) {
  // Four pixel steps a column reach 63 * 4 = 252 at the last one, which still fits a byte, so the
  // ramp never wraps.
  PlaneStage s(fx::height_map_bmp(64, 64, [](std::int32_t c, std::int32_t) { return static_cast<std::uint8_t>(c * 4); }));
  ASSERT_PLANE(s);
  // Rise over run: four pixel steps of 3000 / 255 over a spacing of 100, about 0.47. The expected
  // normal is then about (-0.43, 0.90, 0).
  const float slope = 4.0f * 3000.0f / 255.0f / 100.0f;
  const float length = std::sqrt(slope * slope + 1.0f);
  // These columns have both neighbours on the ramp. Rows 0 and 63 can be included because the ramp
  // is the same in each row, so a neighbour taken from the opposite edge has the same height.
  for (std::int32_t c : {1, 20, 62})
    for (std::int32_t r : {0, 31, 63}) {
      SCOPED_TRACE("column " + std::to_string(c) + " row " + std::to_string(r));
      const Vec& n = s.plane->normal(c, r);
      EXPECT_NEAR(n.x, -slope / length, 1e-6f);
      EXPECT_NEAR(n.y, 1.0f / length, 1e-6f);
      EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    }
  // Column 0's left neighbour wraps to column 63, far above it: its normal is not the ramp's.
  EXPECT_GT(std::fabs(s.plane->normal(0, 10).x + slope / length), 0.05f);
}

TEST(MapObjHeightPlane, APoundTiltsTheNormalsAroundItAndLeavesTheRest) {
  PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
  ASSERT_PLANE(s);
  TRuvio& player = s.stage.player({gridX(30.0f), kFlatHeight, gridX(30.0f)});
  // Drops (30, 30) by 100 and its right and lower neighbours by 50; the fourth corner of the cell
  // keeps its height.
  s.plane->receiveMessage(&player, 1);
  EXPECT_GT(s.plane->normal(29, 30).x, 0.0f) << "the left neighbour leans toward the dip";
  EXPECT_LT(s.plane->normal(32, 30).x, 0.0f) << "beyond the right corner it leans back";
  EXPECT_GT(s.plane->normal(30, 29).z, 0.0f);
  // No point next to these has moved: the dip reaches columns and rows 30 and 31, so only points
  // one step around it may tilt. For (0, 0) the wrapped neighbours are flat as well.
  for (const auto& far : {std::pair{27, 30}, std::pair{30, 33}, std::pair{0, 0}}) {
    const Vec& n = s.plane->normal(far.first, far.second);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(n.z, 0.0f);
  }
}

TEST(MapObjHeightPlane, TheMapsGroundIsThePlaneRaisedBy2AndFollowsItsPounds) {
  PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
  ASSERT_PLANE(s);
  const TMap* map = TMap::current();
  ASSERT_NE(map, nullptr);
  const float x = gridX(12.0f), z = gridX(40.0f);
  const TCollisionTriangle* t = nullptr;
  // The offset of 30 puts the probe inside a cell, away from edges shared by several triangles.
  EXPECT_EQ(map->checkGround(x + 30.0f, 5000.0f, z + 30.0f, &t), kFlatHeight + 2.0f);
  ASSERT_NE(t, nullptr);
  // The owner is kept as an untyped pointer, which compares by address alone. A base class may lie
  // at another address than the whole object, so the plane is turned into a TLiveActor pointer
  // first.
  EXPECT_EQ(t->mOwner, static_cast<void*>(static_cast<TLiveActor*>(s.plane)));
  // Past the last grid point there is no plane: the floor below.
  EXPECT_EQ(map->checkGround(3250.0f, 5000.0f, 0.0f, &t), -2000.0f);
  TRuvio& player = s.stage.player({x, kFlatHeight, z});
  s.plane->receiveMessage(&player, 1);
  // Just beside the sunk point, not on it, where several triangles meet. The pit's side climbs 0.5
  // a unit along x and along z, so the offset adds about 0.01, well inside the tolerance.
  EXPECT_NEAR(map->checkGround(x + 0.01f, 5000.0f, z + 0.01f, &t), kFlatHeight + 2.0f - 100.0f, 0.05f);
  // The player's own probe stands it on the sunk plane.
  float h = 0.0f;
  ASSERT_TRUE(player.checkGroundAt(x + 0.01f, kFlatHeight + 30.0f, z + 0.01f, &h, &t));
  // 700 - 100 for the pound + 2 for the raised collision = 602, which is 98 below the flat height.
  EXPECT_NEAR(h, kFlatHeight - 98.0f, 0.05f);
}

// The real player's hip drop lands on the plane's triangles and pounds their owner: 200 in all
// off the four corners of its cell, 100 off the point it lands on.
TEST(MapObjHeightPlane, TheRealPlayersHipDropPoundsItWhereItLands) {
  PlaneStage s(fx::flat_height_map_bmp(64, 64, kFlatPixel));
  ASSERT_PLANE(s);
  const float x = gridX(20.0f), z = gridX(24.0f);
  TRuvio& player = s.stage.player({x, kFlatHeight + 300.0f, z});
  player.mStatus = 0x8008A9u;
  player.mVelocity = {0.0f, 0.0f, 0.0f};
  float h = 0.0f;
  const TCollisionTriangle* t = nullptr;
  // Only the air step is run below, so the ground height and triangle are looked up and filled in
  // here by hand. The triangle's owner is checked first, since the pound is meant for the plane.
  ASSERT_TRUE(player.checkGroundAt(x, player.mPosition.y + 30.0f, z, &h, &t));
  player.mGroundHeight = h;
  player.mGroundPoly = t;
  ASSERT_EQ(t->mOwner, static_cast<void*>(static_cast<TLiveActor*>(s.plane)));
  const std::vector<float> before = s.heights();
  // Ends when the status changes; the limit of 300 keeps a player that does not land from looping
  // forever. The check after the loop tells the two endings apart.
  for (int frame = 0; frame < 300 && player.getStatus() == 0x8008A9u; ++frame) {
    player.mPrevPosition = player.mPosition;
    player.runAirSpecial();
  }
  ASSERT_NE(player.getStatus(), 0x8008A9u) << "landed";
  const std::vector<float> after = s.heights();
  float total = 0.0f;
  for (size_t i = 0; i < after.size(); ++i) total += before[i] - after[i];
  // The four shares add up to twice the depth wherever in the cell the hit lies, so 200 also shows
  // that exactly one pound arrived.
  EXPECT_NEAR(total, 200.0f, 1e-3f);
  // Row 24, column 20. The tolerance allows for a landing slightly off the point.
  EXPECT_NEAR(before[24 * kCount + 20] - after[24 * kCount + 20], 100.0f, 0.05f);
}

TEST(MapObjHeightPlane, WithoutItsFilesThePlaneIsAbsentAndNamesTheFile) {
  std::vector<std::uint8_t> cut = fx::flat_height_map_bmp(64, 64, kFlatPixel);
  cut.pop_back();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bmp;
    bool texture;
    // Without its texture the plane stays absent in silence; a height map that is not there or is
    // refused is reported with its path.
    const char* report;  // null: nothing said
  } cases[] = {
      {"no texture", fx::flat_height_map_bmp(64, 64, kFlatPixel), false, nullptr},
      {"no height map", {}, true, "/scene/map/map/RockPlane.bmp is missing"},
      {"63 wide", fx::flat_height_map_bmp(63, 64, kFlatPixel), true, "/scene/map/map/RockPlane.bmp refused"},
      {"63 high", fx::flat_height_map_bmp(64, 63, kFlatPixel), true, "/scene/map/map/RockPlane.bmp refused"},
      {"a byte short", cut, true, "/scene/map/map/RockPlane.bmp refused"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PlaneStage s(k.bmp, k.texture);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    // The object itself is still made, so other code can find it and send it messages; only its
    // heights and surface are left null.
    ASSERT_NE(s.plane, nullptr);
    EXPECT_FALSE(s.plane->present());
    EXPECT_EQ(s.plane->mHeights, nullptr);
    EXPECT_EQ(s.plane->mSurface, nullptr);
    ASSERT_NE(TMapCollisionGrid::current(), nullptr);
    EXPECT_EQ(TMapCollisionGrid::current()->seaGrid(), nullptr) << "nothing to stand on";
    if (k.report != nullptr)
      EXPECT_NE(s.stage.mReport.find(k.report), std::string::npos) << s.stage.mReport;
    else
      EXPECT_EQ(s.stage.mReport.find("[mapobj]"), std::string::npos) << s.stage.mReport;
    // Still answers, and sinks nothing.
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    // (0, 0) lies in an inner cell, so the range check does not stop this sink: the absent plane
    // must answer without touching its null heights.
    EXPECT_TRUE(s.plane->receiveMessage(&player, 1));
  }
}

// ---- Drawing ------------------------------------------------------------------------------------

class PlaneGx : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    // Start-up writes commands of its own. They are flushed and then taken out of the capture, in
    // this order, so that each test begins with nothing pending.
    GXFlushAndWait();
    gxtest::take_written();
  }
};

// A vertex float as the FIFO carries it (big-endian).
float floatAt(const std::vector<std::uint8_t>& bytes, size_t at) {
  // Shifting the bytes together gives the same number on hosts of either byte order, and memcpy
  // moves the bits into a float without an aliasing violation. The caller must leave four bytes
  // from `at` on.
  const std::uint32_t u = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                          std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST_F(PlaneGx, SetsItsWholeLitStateAndDraws63StripsOf128Vertices) {
  // Pixel c + r is at most 126, so nothing wraps, and the two ends of a strip's column differ by
  // one step.
  PlaneStage s(fx::height_map_bmp(64, 64, [](std::int32_t c, std::int32_t r) { return static_cast<std::uint8_t>(c + r); }));
  ASSERT_PLANE(s);
  // What other drawing may have left.
  GXSetFaceCulling(2);
  GXSetDepthTest(false, GX_ALWAYS, false);
  GXSetBlendState(0, 1, 0, 0);
  GXSetAlphaTest(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetTevStageCount(4);
  GXSetTexGenCount(3);
  GXSetColorChannelCount(2);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXSetFogParams(2, 0.0f, 1.0f, 0.1f, 100.0f, GXColor{1, 2, 3, 4});
  GXFlushAndWait();
  // Cleared after the flush, so commands still waiting cannot add draws from before the test.
  gxtest::recorder().draws.clear();

  TGfxContext context;
  MTXMakeIdentity(context.view);
  // Only the draw pass draws.
  s.plane->perform(kZSGPassControl | kZSGPassCalc | kZSGPassEntry, context);
  // The commands are decoded on the flush, so an empty list proves something only after it.
  GXFlushAndWait();
  EXPECT_TRUE(gxtest::recorder().draws.empty());
  s.plane->perform(kZSGPassDraw, context);
  GXFlushAndWait();

  const nimbus::gx::DecodedGXState& st = nimbus::gx::decoded_state();
  EXPECT_EQ(st.cullMode, 0u) << "no face culling";
  EXPECT_EQ(st.depthTestEnabled, 1);
  EXPECT_EQ(st.depthFunc, static_cast<std::uint32_t>(GX_LEQUAL));
  EXPECT_EQ(st.depthUpdateEnabled, 1);
  EXPECT_EQ(st.blendMode, 1u);
  EXPECT_EQ(st.blendSrcFactor, 4u) << "source alpha";
  EXPECT_EQ(st.blendDstFactor, 5u) << "inverse source alpha";
  EXPECT_EQ(st.alphaComp0, static_cast<std::uint32_t>(GX_GREATER));
  EXPECT_EQ(st.alphaRef0, 0u);
  EXPECT_EQ(st.tevStageCount, 1);
  EXPECT_EQ(st.texGenCount, 1);
  EXPECT_EQ(st.colorChannelCount, 1);
  EXPECT_EQ(st.fogType, 0u);
  EXPECT_EQ(st.channels[0].lightingEnabled, 1) << "colour lit";
  EXPECT_EQ(st.channelColors[0].lightMask, 1u) << "light 0 only";
  EXPECT_EQ(st.channels[0].diffuseFunction, 2u) << "clamped";
  EXPECT_EQ(st.channels[0].attenuationFunction, 1u) << "spot";
  EXPECT_EQ(st.channels[2].lightingEnabled, 0) << "alpha unlit";
  EXPECT_EQ(st.channelColors[0].ambient[0], 70.0f / 255.0f);
  EXPECT_EQ(st.channelColors[0].material[1], 1.0f);
  EXPECT_EQ(st.lights[0].color[0], 1.0f);
  EXPECT_EQ(st.lights[0].position[0], 20000.0f);
  EXPECT_EQ(st.tevStages[0].colorB, 8u) << "texture colour";
  EXPECT_EQ(st.tevStages[0].colorC, 10u) << "times the lit colour";
  EXPECT_EQ(st.tevStages[0].alphaD, 6u) << "the constant alpha";
  for (std::uint32_t attr : {GX_VA_POS, GX_VA_NRM, GX_VA_TEX0})
    EXPECT_EQ(st.vertexDesc[attr], static_cast<std::uint32_t>(GX_DIRECT)) << attr;
  EXPECT_EQ(st.vertexDesc[GX_VA_CLR0], 0u) << "no vertex colour";

  const auto& draws = gxtest::recorder().draws;
  // A strip joins two neighbouring rows of points, and 64 rows have 63 gaps. Each strip takes two
  // points for each of 64 columns, 128 vertices.
  ASSERT_EQ(draws.size(), 63u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.primitive, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
    EXPECT_EQ(d.vertexCount, 128u);
    // Three, three and two floats of four bytes: 32.
    EXPECT_EQ(d.vertexSize, 32u) << "position, normal and texture coordinate, all floats";
  }
  // Strip 5, column 7: the point (7, 5) then (7, 6), with coordinates 0.6 a column and row.
  const auto& v = draws[5].vertices;
  ASSERT_GE(v.size(), 16u * 32u);
  // Two vertices a column put column 7 at vertex 14, byte 448. The pair needs 16 vertices in the
  // buffer, as asserted above.
  const size_t at = 14 * 32;
  // The pixels are 7 + 5 = 12 and 7 + 6 = 13, so the heights are about 241.2 and 252.9, base
  // included.
  const float expect[2][5] = {{gridX(7), kPlaneY + 12.0f * 3000.0f / 255.0f, gridX(5), 0.6f * 7.0f, 0.6f * 5.0f},
                              {gridX(7), kPlaneY + 13.0f * 3000.0f / 255.0f, gridX(6), 0.6f * 7.0f, 0.6f * 6.0f}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const size_t o = at + 32 * k;
    EXPECT_EQ(floatAt(v, o), expect[k][0]);
    EXPECT_EQ(floatAt(v, o + 4), expect[k][1]);
    EXPECT_EQ(floatAt(v, o + 8), expect[k][2]);
    // Bytes 12 to 23 hold the normal, which is passed over here; the texture coordinate follows at
    // 24.
    EXPECT_EQ(floatAt(v, o + 24), expect[k][3]);
    EXPECT_EQ(floatAt(v, o + 28), expect[k][4]);
  }
}

TEST_F(PlaneGx, AnAbsentPlaneDrawsNothing) {
  // The texture is there, but a map 63 wide is refused, so the plane is absent because of its
  // heights alone.
  PlaneStage s(fx::flat_height_map_bmp(63, 64, kFlatPixel));
  ASSERT_TRUE(s.loaded);
  ASSERT_NE(s.plane, nullptr);
  gxtest::recorder().draws.clear();
  TGfxContext context;
  MTXMakeIdentity(context.view);
  // The draw pass itself, the one in which a present plane sends its strips; with no heights or
  // surface to read it has to return before drawing.
  s.plane->perform(kZSGPassDraw, context);
  GXFlushAndWait();
  EXPECT_TRUE(gxtest::recorder().draws.empty());
}

}  // namespace deform_plane_test
