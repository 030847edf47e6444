// Goop: texel addressing, height maps, initial goop, the goop table, the layers' stamps and queries,
// and the counts that come back from the graphics side.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Map/Pollution.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOExpHeap.h"
#include "port/region.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

using kvr::fixtures::goop_image;
using kvr::fixtures::goop_table;
using kvr::fixtures::goop_tiled;
using kvr::fixtures::goop_untiled;
using kvr::fixtures::GoopLayer;
using Bytes = std::vector<uint8_t>;

class HeapEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
  }
};
const auto* const kHeap = ::testing::AddGlobalTestEnvironment(new HeapEnvironment);

// A mask over a row-major grid of levels (kept tiled in `tiled`).
struct Mask {
  Mask(const Bytes& rowMajor, int log2W, int log2H, int tolerance = 2, float base = 0.0f, float cell = 32.0f)
      : tiled(goop_tiled(rowMajor, 1u << log2W, 1u << log2H)), tol(tolerance) {
    mask.setup(&tol, base, cell, tiled.data(), log2W, log2H);
  }
  Bytes tiled;
  std::int32_t tol;
  TPollutionMask mask;
};

// ---- Addressing and height maps --------------------------------------------------------------

TEST(GoopGrid, TexelsLieInTilesOfEightByFour) {
  struct Case {
    uint32_t column, row, log2Width, index;
  } cases[] = {
      {9, 5, 6, 297},  // ((1 << 3) + 1) * 32 + 8 + 1
      {0, 0, 3, 0},   {7, 0, 3, 7},    {0, 1, 3, 8},    {7, 3, 3, 31},
      {8, 0, 4, 32},  {0, 4, 4, 64},   {15, 7, 4, 127}, {0, 4, 3, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(goopTexelIndex(c.column, c.row, c.log2Width), c.index) << c.column << "," << c.row;
  // Every cell of a 32 x 8 grid lands where the tile writer puts it.
  Bytes grid(32 * 8);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<uint8_t>(i * 7 + 3);
  const Bytes tiled = goop_tiled(grid, 32, 8);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 32; ++c) ASSERT_EQ(tiled[goopTexelIndex(c, r, 5)], grid[r * 32 + c]);
}

TEST(GoopGrid, HeightQueries) {
  Bytes levels(8 * 4, 0);
  levels[1 * 8 + 2] = 255;
  levels[2 * 8 + 5] = 3;
  Mask m(levels, 3, 2, 2, 100.0f, 32.0f);
  EXPECT_EQ(m.mask.sampleHeight(2, 1), -9999.0f);
  EXPECT_EQ(m.mask.sampleHeight(5, 2), 3 * 32.0f + 100.0f);  // the cell size, not 40 per level
  EXPECT_EQ(m.mask.worldToCell(-31.0f), 0);
  EXPECT_EQ(m.mask.worldToCell(-33.0f), -1);
  // Far points saturate instead of wrapping into the grid.
  EXPECT_EQ(m.mask.worldToCell(1e12f), INT32_MAX);
  EXPECT_EQ(m.mask.worldToCell(-1e12f), INT32_MIN);
  EXPECT_FALSE(m.mask.isLevelNear(0, 0, 1e12f));

  struct Case {
    int column, row;
    float depth;
    bool near;
  } cases[] = {
      {0, 0, 100.0f - 119.9f, true}, {0, 0, 100.0f + 119.9f, true}, {0, 0, 100.0f + 120.0f, false},
      {0, 0, 100.0f - 120.0f, false}, {2, 1, 100.0f, false},          {-1, 0, 100.0f, false},
      {8, 0, 100.0f, false},          {0, 4, 100.0f, false},          {5, 2, 100.0f + 5 * 40.0f, true},
      {5, 2, 100.0f + 6 * 40.0f, false}, {5, 2, 100.0f + 40.0f, true}, {5, 2, 100.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.mask.isLevelNear(c.column, c.row, c.depth), c.near) << c.column << "," << c.row << " at " << c.depth;
  m.tol = 20;  // walls
  EXPECT_TRUE(m.mask.isLevelNear(5, 2, 100.0f + 23 * 40.0f));
  EXPECT_FALSE(m.mask.isLevelNear(5, 2, 100.0f + 24 * 40.0f));

  EXPECT_TRUE(m.mask.isNoSurface(2, 1));
  EXPECT_TRUE(m.mask.isNoSurface(-1, 0));
  EXPECT_FALSE(m.mask.isNoSurface(0, 0));
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(1, 0), 1);
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(2, 1), 0);
  EXPECT_EQ(m.mask.countNoSurfaceNeighbours(9, 9), 0);
}

// The corner rule: the four corner probes form a chain g1 -> g3 -> g2 -> g4; a step above 30
// anywhere in it leaves the cell without a surface.
TEST(GoopGrid, CellLevelFollowsTheGroundUnderItsCorners) {
  struct Ground {
    float g1, g2, g3, g4, centre;
  };
  auto probe = [](void* context, float x, float z) {
    const auto* g = static_cast<const Ground*>(context);
    // Cell (1, 2) of 32 units from (0, 0): corners at x 27 / 69, z 59 / 101; centre (48, 80).
    if (x == 48.0f && z == 80.0f) return g->centre;
    if (z < 60.0f) return x < 30.0f ? g->g1 : g->g2;
    return x < 30.0f ? g->g3 : g->g4;
  };
  Mask m(Bytes(8 * 4, 0), 3, 2, 2, 0.0f, 32.0f);
  struct Case {
    Ground ground;
    uint8_t level;
  } cases[] = {
      {{100, 100, 100, 100, 100}, 2},    // 100 * 0.025
      {{0, 60, 30, 90, 150}, 3},         // every step exactly 30
      {{0, 30, 30.5f, 30, 100}, 255},    // g3 off g1
      {{0, 60.5f, 30, 60, 100}, 255},    // g2 off g3
      {{0, 30, 30, 60.5f, 100}, 255},    // g4 off g2
      {{0, 30, 30, 0, -90}, 254},        // level -2 (below the base), kept on 8 bits
  };
  for (const Case& c : cases) {
    Ground g = c.ground;
    EXPECT_EQ(m.mask.computeCellLevel(1, 2, 0.0f, 0.0f, probe, &g), c.level) << g.g1 << " " << g.g2 << " " << g.g3;
  }
}

// ---- Initial goop ---------------------------------------------------------------------------

TEST(GoopInitial, ImageBytesLessFiftyPerEdgeNeighbourOnEightBits) {
  Bytes levels(8 * 4, 0);
  levels[0 * 8 + 3] = 255;                 // no surface at (3, 0)
  levels[2 * 8 + 6] = levels[3 * 8 + 6] = 255;
  Mask m(levels, 3, 2);
  Bytes image(8 * 4, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) image[r * 8 + c] = static_cast<uint8_t>(100 + 10 * r);  // rows tell apart
  image[0 * 8 + 4] = 30;   // next to (3, 0): 30 - 50 wraps to 236
  image[0 * 8 + 3] = 200;  // no surface: 0
  image[1 * 8 + 1] = 0;    // 0 stays 0
  image[2 * 8 + 5] = 120;  // next to both cells of column 6: 120 - 100
  image[1 * 8 + 5] = 10;   // next to (6, 2): 10 - 50 = 216
  const Bytes file = goop_image(image, 8, 4);
  Bytes texels(32, 0xEE);
  ASSERT_TRUE(readInitialGoop(m.mask, texels.data(), file.data(), static_cast<uint32_t>(file.size()), false));
  const Bytes got = goop_untiled(texels, 8, 4);
  const Bytes want = {
      100, 100, 50,  0,   236, 100, 100, 100,  //
      110, 0,   60,  60,  60,  216, 60,  60,   // (1, 1) is 0 in the image
      120, 120, 120, 120, 120, 20,  0,   20,   //
      130, 130, 130, 130, 130, 30,  0,   30,
  };
  EXPECT_EQ(got, want);

  // Too short for the grid: refused, texels untouched.
  Bytes untouched(32, 0xEE);
  EXPECT_FALSE(readInitialGoop(m.mask, untouched.data(), file.data(), static_cast<uint32_t>(file.size() - 1), false));
  EXPECT_EQ(untouched, Bytes(32, 0xEE));
}

TEST(GoopInitial, AreaNineLeavesACleanFrame) {
  Mask m(Bytes(8 * 4, 0), 3, 2);
  const Bytes file = goop_image(Bytes(8 * 4, 255), 8, 4);
  Bytes texels(32, 0);
  ASSERT_TRUE(readInitialGoop(m.mask, texels.data(), file.data(), static_cast<uint32_t>(file.size()), true));
  const Bytes got = goop_untiled(texels, 8, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) {
      const bool border = r == 0 || r == 3 || c == 0 || c == 7;
      EXPECT_EQ(got[r * 8 + c], border ? 0 : 255) << c << "," << r;
    }
}

// ---- The goop table -------------------------------------------------------------------------

GoopLayer floorLayer(uint16_t kind = 0) {
  GoopLayer l;
  l.kind = kind;
  l.cellSize = 32.0f;
  l.minU = 0.0f, l.minV = 0.0f, l.maxU = 256.0f, l.maxV = 256.0f;
  l.log2Width = 3, l.log2Height = 3;
  return l;
}

TEST(GoopTable, ConvertedOnceWhicheverOrderItCameIn) {
  GoopLayer a = floorLayer(7);
  a.flags = 3, a.type = 4, a.depthBase = -12.5f, a.cellSize = 16.0f, a.minU = -100.0f, a.minV = 5.0f;
  a.maxU = 412.0f, a.maxV = 133.0f, a.log2Width = 5, a.log2Height = 3, a.extra = 0xA1B2C3D4;
  a.levels.assign(32 * 8, 9);
  a.levels[3] = 255;
  GoopLayer b = floorLayer(1);
  for (bool hostOrder : {false, true}) {
    Bytes file = goop_table({a, b}, hostOrder);
    for (int pass = 0; pass < 2; ++pass) {  // the second reads the file as already converted
      TPollutionLayerInfo info[3];
      ASSERT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), info, 20, nullptr), 2);
      EXPECT_EQ(info[0].mKind, 7);
      EXPECT_EQ(info[0].mFlags, 3);
      EXPECT_EQ(info[0].mType, 4);
      EXPECT_EQ(info[0].mDepthBase, -12.5f);
      EXPECT_EQ(info[0].mCellSize, 16.0f);
      EXPECT_EQ(info[0].mMinU, -100.0f);
      EXPECT_EQ(info[0].mMaxV, 133.0f);
      EXPECT_EQ(info[0].mLog2Width, 5);
      EXPECT_EQ(info[0].mLog2Height, 3);
      EXPECT_EQ(info[0].mExtra, 0xA1B2C3D4u);
      EXPECT_EQ(info[0].mHeightMap, file.data() + 8 + 2 * 44);
      EXPECT_EQ(info[0].mHeightMap[3], 255);
      EXPECT_EQ(info[0].mHeightMap[goopTexelIndex(4, 0, 5)], 9);
      EXPECT_EQ(info[1].mKind, 1);
      EXPECT_EQ(info[1].mHeightMap, file.data() + 8 + 2 * 44 + 32 * 8);
    }
  }
}

TEST(GoopTable, DamagedTablesAreRefusedAndLeftAsTheyWere) {
  auto patch32 = [](Bytes& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  auto patch16 = [](Bytes& f, size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v);
  };
  const Bytes good = goop_table({floorLayer(), floorLayer()});
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  };
  static decltype(patch32)* p32;
  static decltype(patch16)* p16;
  p32 = &patch32;
  p16 = &patch16;
  const Case cases[] = {
      {"short header", [](Bytes& f) { f.resize(7); }},
      {"records past the end", [](Bytes& f) { f.resize(8 + 44 + 20); }},
      {"records over the header", [](Bytes& f) { (*p32)(f, 4, 4); }},
      {"height map past the end", [](Bytes& f) { f.pop_back(); }},
      {"height map over the records", [](Bytes& f) { (*p32)(f, 8 + 40, 8 + 44); }},
      {"height map offset wraps", [](Bytes& f) { (*p32)(f, 8 + 40, 0xFFFFFFF0u); }},
      {"grid too narrow", [](Bytes& f) { (*p16)(f, 8 + 32, 2); }},
      {"grid too low", [](Bytes& f) { (*p16)(f, 8 + 34, 1); }},
      {"grid too wide", [](Bytes& f) { (*p16)(f, 8 + 32, 11); }},
      {"unknown type", [](Bytes& f) { (*p16)(f, 8 + 4, 7); }},
      {"zero cell size", [](Bytes& f) { (*p32)(f, 8 + 12, 0); }},
      {"negative cell size", [](Bytes& f) { (*p32)(f, 8 + 12, 0xC2000000u); }},
      {"not a number", [](Bytes& f) { (*p32)(f, 8 + 44 + 16, 0x7FC00000u); }},
      {"more layers than names", [](Bytes& f) { (*p16)(f, 0, 21); }},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    c.damage(file);
    const Bytes before = file;
    TPollutionLayerInfo info[22];
    const char* reason = nullptr;
    EXPECT_EQ(convertPollutionTable(file.data(), static_cast<uint32_t>(file.size()), info, 20, &reason), -1) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
    EXPECT_EQ(file, before) << c.what;
  }
  // The area-9 name table holds 9 names.
  Bytes ten = goop_table(std::vector<GoopLayer>(10, floorLayer()));
  TPollutionLayerInfo info[22];
  EXPECT_EQ(convertPollutionTable(ten.data(), static_cast<uint32_t>(ten.size()), info, 9, nullptr), -1);
  EXPECT_EQ(convertPollutionTable(ten.data(), static_cast<uint32_t>(ten.size()), info, 20, nullptr), 10);
}

// ---- Layers, stamps and queries ---------------------------------------------------------------

// A stage's goop from a table in memory, in the given area (no archive mounted: layers keep
// texels of their own, all clean).
struct Goop {
  explicit Goop(const std::vector<GoopLayer>& layers, uint8_t area = 2, uint8_t scenario = 0)
      : file(goop_table(layers)) {
    gApplication.mCurArea = area;
    gApplication.mCurScenario = scenario;
    ::testing::internal::CaptureStdout();
    pollution = std::make_unique<TPollution>("goop");
    loaded = pollution->loadTable(file.data(), static_cast<uint32_t>(file.size()));
    ::testing::internal::GetCapturedStdout();
  }
  TPollutionLayer* layer(int i) const { return pollution->layer(i); }
  void setTexel(int layerIndex, int column, int row, uint8_t v) {
    TPollutionLayer* l = layer(layerIndex);
    l->mTexels[goopTexelIndex(column, row, l->mMask.mLog2Width)] = v;
  }
  const TPollutionStampKind& kind(int k) const { return pollution->mRenderer.mKinds[k]; }
  Bytes file;
  std::unique_ptr<TPollution> pollution;
  bool loaded = false;
};

TEST(GoopLayers, WithoutATableNothingIsPolluted) {
  Goop g({});
  ASSERT_TRUE(g.loaded);
  EXPECT_EQ(TPollution::current(), g.pollution.get());
  EXPECT_FALSE(g.pollution->isPolluted(10.0f, 0.0f, 10.0f));
  EXPECT_EQ(g.pollution->getSurfaceCodeAt(10.0f, 0.0f, 10.0f), 10);
  EXPECT_EQ(g.pollution->countPolluted(), 0);
  EXPECT_TRUE(g.pollution->isAlmostClean());
  g.pollution->stamp(1, 10.0f, 0.0f, 10.0f, 64.0f);  // no queues, no crash
}

TEST(GoopLayers, ClassesByTypeAndThresholdsByKind) {
  std::vector<GoopLayer> layers;
  for (uint16_t type = 0; type <= 6; ++type) {
    GoopLayer l = floorLayer(static_cast<uint16_t>(type == 0 ? 1 : type == 1 ? 7 : type == 2 ? 4 : 0));
    l.type = type;
    layers.push_back(l);
  }
  Goop g(layers);
  ASSERT_TRUE(g.loaded);
  ASSERT_EQ(g.pollution->mModelCount, 7);
  const int classes[] = {0, 0, 2, 3, 4, 5, 6};
  const int tolerances[] = {2, 2, 20, 20, 20, 20, 2};
  const bool western = port::game_behaviour() != port::kBehaviourJapan;
  const int thresholds[] = {128, 200, western ? 128 : 30, 30, 30, 30, 30};
  const int fadeLevels[] = {128, 160, western ? 128 : 50, 50, 50, 50, 50};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(g.layer(i)->classType(), classes[i]) << i;
    EXPECT_EQ(g.layer(i)->mDepthTolerance, tolerances[i]) << i;
    EXPECT_EQ(g.layer(i)->mThreshold, thresholds[i]) << i;
    EXPECT_EQ(g.layer(i)->mFadeLevel, fadeLevels[i]) << i;
    EXPECT_EQ(g.layer(i)->mPollutedCount, -1) << i;
    EXPECT_EQ(g.layer(i)->mIndex, i);
  }
  EXPECT_EQ(g.pollution->mRenderer.mKindCount, 2);
  EXPECT_EQ(g.kind(0).mValue, 0);
  EXPECT_EQ(g.kind(1).mValue, 1);
  EXPECT_EQ(g.kind(0).mCapacity, 255);
}

TEST(GoopLayers, PollutedAboveTheThresholdOnTheSurfaceAimedAt) {
  GoopLayer floor = floorLayer(0);  // threshold 30
  floor.depthBase = 0.0f;
  floor.levels.assign(64, 2);       // surface at level 2 (80 to 119 units)
  floor.levels[7 * 8 + 7] = 255;
  GoopLayer high = floorLayer(5);
  high.minU = 1000.0f, high.maxU = 1256.0f;
  Goop g({floor, high});
  ASSERT_TRUE(g.loaded);
  g.setTexel(0, 3, 4, 30);
  g.setTexel(0, 4, 4, 31);
  g.setTexel(0, 7, 7, 255);
  struct Case {
    float x, y, z;
    bool polluted;
  } cases[] = {
      {3 * 32 + 5, 100, 4 * 32 + 5, false},  // exactly the threshold
      {4 * 32 + 5, 100, 4 * 32 + 5, true},
      {4 * 32 + 5, -1, 4 * 32 + 5, true},    // level 0: within 2 of 2
      {4 * 32 + 5, -40, 4 * 32 + 5, false},  // level -1 (truncated toward zero from -1.0): below
      {4 * 32 + 5, 199, 4 * 32 + 5, true},   // level 4
      {4 * 32 + 5, 200, 4 * 32 + 5, false},  // level 5: the floor above
      {7 * 32 + 5, 100, 7 * 32 + 5, false},  // no surface
      {-1, 100, 4 * 32 + 5, false},          // outside
      {256, 100, 256, false},                // the max edge maps outside the grid
  };
  for (const Case& c : cases)
    EXPECT_EQ(g.pollution->isPolluted(c.x, c.y, c.z), c.polluted) << c.x << "," << c.y << "," << c.z;
  EXPECT_EQ(g.pollution->getSurfaceCodeAt(256.0f, 0.0f, 256.0f), 0);
  EXPECT_EQ(g.pollution->getSurfaceCodeAt(1100.0f, 0.0f, 10.0f), 5);
  EXPECT_EQ(g.pollution->getSurfaceCodeAt(600.0f, 0.0f, 10.0f), 10);
}

TEST(GoopLayers, SeaAndWallQueries) {
  GoopLayer sea = floorLayer(0);
  sea.type = 6;
  sea.depthBase = -40.0f;  // level 1 at y 0
  sea.levels.assign(64, 1);
  GoopLayer wall = floorLayer(0);  // X-Y plane: x 0..256, y 0..256
  wall.type = 4;
  wall.minU = 2000.0f, wall.maxU = 2256.0f, wall.minV = 0.0f, wall.maxV = 256.0f;
  Goop g({sea, wall});
  ASSERT_TRUE(g.loaded);
  g.setTexel(0, 1, 1, 255);
  EXPECT_TRUE(g.pollution->isPolluted(40.0f, 1.0f, 40.0f));
  EXPECT_FALSE(g.pollution->isPolluted(40.0f, 1.01f, 40.0f));
  // A wall takes its row from z through its own row function: (256 - 40) / 32 = 6; z 400 falls
  // outside the grid.
  g.setTexel(1, 2, 6, 255);
  EXPECT_TRUE(g.pollution->isPolluted(2070.0f, 100.0f, 40.0f));
  EXPECT_FALSE(g.pollution->isPolluted(2070.0f, 100.0f, 400.0f));
}

TEST(GoopStamps, QueuedWithCellLevelAndSize) {
  GoopLayer floor = floorLayer(0);
  floor.depthBase = 10.0f;
  GoopLayer wallXY = floorLayer(0);
  wallXY.type = 5;  // columns from max X, rows from max Y, depth from z
  wallXY.minU = 0.0f, wallXY.maxU = 256.0f, wallXY.minV = 100.0f, wallXY.maxV = 356.0f;
  GoopLayer wallZY = floorLayer(0);
  wallZY.type = 3;  // columns from z, rows from max Y, depth from x
  wallZY.minU = 0.0f, wallZY.maxU = 256.0f, wallZY.minV = 100.0f, wallZY.maxV = 356.0f;
  Goop g({floor, wallXY, wallZY});
  ASSERT_TRUE(g.loaded);
  g.pollution->stamp(1, 100.0f, 95.0f, 200.0f, 64.0f);
  const TPollutionStampKind& k = g.kind(1);
  ASSERT_EQ(k.mCount, 3);
  struct Want {
    uint8_t layer;
    uint16_t column, row, size, level;
  } want[] = {
      {0, 3, 6, 2, 2},               // (100/32, 200/32), (95 - 10) * 0.025
      {1, 4, 8, 2, 5},               // (256 - 100)/32, (356 - 95)/32, depth z 200
      {2, 6, 8, 2, 2},               // 200/32, (356 - 95)/32, depth x 100
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(k.mStamps[i].mLayer, want[i].layer) << i;
    EXPECT_EQ(k.mStamps[i].mColumn, want[i].column) << i;
    EXPECT_EQ(k.mStamps[i].mRow, want[i].row) << i;
    EXPECT_EQ(k.mStamps[i].mSize, want[i].size) << i;
    EXPECT_EQ(k.mStamps[i].mLevel, want[i].level) << i;
  }
  // Within the margin but left of the rectangle: the column as computed, on 16 bits.
  g.pollution->stampFloors(1, -40.0f, 95.0f, 10.0f, 64.0f);
  ASSERT_EQ(k.mCount, 4);
  EXPECT_EQ(k.mStamps[3].mColumn, 0xFFFF);
  EXPECT_EQ(k.mStamps[3].mLayer, 0);  // walls take no floor stamps
  // Beyond the margin: nothing.
  g.pollution->stamp(1, -70.0f, 95.0f, -70.0f, 64.0f);
  EXPECT_EQ(k.mCount, 4);
  // The frame's last layer update empties the queues.
  g.pollution->perform(0x2000008 | (1 << 16));
  EXPECT_EQ(k.mCount, 4);
  g.pollution->perform(0x2000008 | (2 << 16));
  EXPECT_EQ(k.mCount, 0);
}

TEST(GoopStamps, TheTwoHundredFiftySixthOfAFrameIsDropped) {
  Goop g({floorLayer()});
  ASSERT_TRUE(g.loaded);
  for (int i = 0; i < 256; ++i) g.pollution->stamp(1, 16.0f + (i % 8) * 32.0f, 0.0f, 16.0f, 32.0f);
  const TPollutionStampKind& k = g.kind(1);
  EXPECT_EQ(k.mCount, 255);
  EXPECT_EQ(k.mStamps[254].mColumn, 254 % 8);
  // A kind registered later has its own queue; past 15 kinds nothing more registers.
  TPollutionRenderer& r = g.pollution->mRenderer;
  const uint16_t enemy = r.addStampKind(1, 1, nullptr);
  EXPECT_EQ(enemy, 2);
  g.pollution->stamp(enemy, 16.0f, 0.0f, 16.0f, 32.0f);
  g.pollution->stamp(enemy, 16.0f, 0.0f, 16.0f, 32.0f);
  EXPECT_EQ(r.mKinds[enemy].mCount, 1);
  for (int i = 3; i < 15; ++i) EXPECT_EQ(r.addStampKind(1, 1, nullptr), i);
  EXPECT_EQ(r.addStampKind(1, 1, nullptr), 0);
  EXPECT_EQ(r.mKindCount, 15);
}

TEST(GoopStamps, CleaningBelowTheSeaOfAreaOneDoesNothing) {
  struct Case {
    uint8_t area;
    float y;
    int queued;
  } cases[] = {{1, -10.5f, 0}, {1, -9.5f, 1}, {2, -10.5f, 1}, {1, -10.0f, 1}};
  for (const Case& c : cases) {
    GoopLayer l = floorLayer();
    l.depthBase = -100.0f;
    Goop g({l}, c.area);
    ASSERT_TRUE(g.loaded);
    g.pollution->clean(16.0f, c.y, 16.0f, 32.0f);
    EXPECT_EQ(g.kind(0).mCount, c.queued) << int(c.area) << " " << c.y;
    EXPECT_TRUE(g.pollution->mRenderer.isCleaningKind(0));
    EXPECT_FALSE(g.pollution->mRenderer.isCleaningKind(1));
  }
}

TEST(GoopLayers, AreaNineOutsideScenarioSevenNamesNineLayers) {
  const std::vector<GoopLayer> ten(10, floorLayer());
  struct Case {
    uint8_t area, scenario;
    bool loads;
  } cases[] = {{9, 0, false}, {9, 7, true}, {8, 0, true}};
  for (const Case& c : cases) {
    Goop g(ten, c.area, c.scenario);
    EXPECT_EQ(g.loaded, c.loads) << int(c.area) << "/" << int(c.scenario);
    EXPECT_EQ(g.pollution->mModelCount, c.loads ? 10 : 0);
  }
}

TEST(GoopLayers, ModelsQueueOnlyStrictlyInsideFloors) {
  GoopLayer wall = floorLayer();
  wall.type = 4;
  Goop g({floorLayer(), wall});
  ASSERT_TRUE(g.loaded);
  Z3DModelInstance inside{}, onEdge{};
  inside.mBaseMatrix[0][3] = 0.0f, inside.mBaseMatrix[2][3] = 255.9f;
  onEdge.mBaseMatrix[0][3] = 256.0f, onEdge.mBaseMatrix[2][3] = 10.0f;
  g.pollution->entryModel(&inside);
  g.pollution->entryModel(&onEdge);
  const TPollutionRenderer& r = g.pollution->mRenderer;
  ASSERT_EQ(r.mModelCount, 1);
  EXPECT_EQ(r.mModels[0].mModel, &inside);
  EXPECT_EQ(r.mLayerModelCounts[0], 1);
  EXPECT_EQ(r.mLayerModelCounts[1], 0);
  for (int i = 0; i < 30; ++i) g.pollution->entryModel(&inside);
  EXPECT_EQ(r.mModelCount, 20);
}

// ---- Counts ---------------------------------------------------------------------------------

TEST(GoopCounts, AlmostCleanOnlyOnceEveryLayerWasCounted) {
  Goop g({floorLayer(), floorLayer(), floorLayer()});
  ASSERT_TRUE(g.loaded);
  TPollution& p = *g.pollution;
  const int32_t saved = gPollutionAlmostCleanThreshold;
  gPollutionAlmostCleanThreshold = 10;
  EXPECT_FALSE(p.isAlmostClean());
  EXPECT_EQ(p.countPolluted(), -3);
  p.receiveToken(126, 0);
  p.receiveToken(127, 5);
  // One layer still uncounted: not almost clean, though -1 + 5 would read as 4 on 32 bits.
  EXPECT_FALSE(p.isAlmostClean());
  EXPECT_EQ(p.countPolluted(), 4);
  p.receiveToken(128, 4);
  EXPECT_TRUE(p.isAlmostClean());  // 9
  p.receiveToken(128, 5);
  EXPECT_FALSE(p.isAlmostClean());  // 10
  p.mRenderer.disableLayer(1);
  EXPECT_EQ(g.layer(1)->mPollutedCount, 0);
  EXPECT_TRUE(p.isAlmostClean());
  EXPECT_EQ(p.mRenderer.mActive[1], 0);
  p.receiveToken(129, 77);  // no layer 3
  p.receiveToken(125, 77);  // the sun's
  EXPECT_EQ(p.countPolluted(), 5);
  gPollutionAlmostCleanThreshold = saved;
}

TEST(GoopCounts, JointCountsThroughTheirTokensAndTheirOwnThreshold) {
  Goop g({floorLayer()});
  ASSERT_TRUE(g.loaded);
  TPollution& p = *g.pollution;
  std::vector<std::unique_ptr<TPollutionJoint>> joints;
  for (int i = 0; i < 30; ++i) {
    joints.push_back(std::make_unique<TPollutionJoint>());
    joints.back()->mPollutedCount = 123;
    p.mJointCounter.add(joints.back().get(), &joints.back()->mPollutedCount);
    EXPECT_EQ(joints.back()->mPollutedCount, -1);
  }
  EXPECT_FALSE(joints[0]->isAlmostClean());
  p.receiveToken(146, 9);
  p.receiveToken(165, 3);
  p.receiveToken(166, 3);  // entry 20 has no token
  EXPECT_TRUE(joints[0]->isAlmostClean());
  EXPECT_EQ(joints[19]->mPollutedCount, 3);
  EXPECT_EQ(joints[20]->mPollutedCount, -1);
  p.receiveToken(146, 10);
  EXPECT_FALSE(joints[0]->isAlmostClean());
}

TEST(GoopJoints, CellRangeClampedToTheGrid) {
  GoopLayer l = floorLayer();
  l.minU = 100.0f, l.minV = 200.0f, l.maxU = 356.0f, l.maxV = 456.0f;
  Goop g({l});
  ASSERT_TRUE(g.loaded);
  Z3DJoint boxes[2];
  boxes[0].mBoxMin = {50.0f, 0.0f, 200.0f + 33.0f};
  boxes[0].mBoxMax = {100.0f + 100.0f, 0.0f, 900.0f};
  boxes[1].mBoxMin = {100.0f + 64.0f, 0.0f, 100.0f};
  boxes[1].mBoxMax = {900.0f, 0.0f, 200.0f + 96.0f};
  TPollutionJoint joint;
  auto* child = new TPollutionJoint();
  joint.mJoint = &boxes[0];
  child->mJoint = &boxes[1];
  joint.mChildren = new TJointModelNode*[1]{child};
  joint.mChildCount = 1;
  joint.updateCellRange(g.layer(0));
  EXPECT_EQ(joint.mColumnBegin, 0);  // -50/32 truncates to -1, raised to 0
  EXPECT_EQ(joint.mColumnEnd, 3);
  EXPECT_EQ(joint.mRowBegin, 1);
  EXPECT_EQ(joint.mRowEnd, 8);
  EXPECT_EQ(child->mColumnBegin, 2);
  EXPECT_EQ(child->mColumnEnd, 8);
  EXPECT_EQ(child->mRowBegin, 0);
  EXPECT_EQ(child->mRowEnd, 3);
  EXPECT_EQ(child->mLayer, g.layer(0));
}

// ---- What the layer update draws ---------------------------------------------------------------

TEST(GoopUpdate, FadeByKindAndFlagsAndDecalsByPeriod) {
  struct Case {
    uint16_t kind, flags;
    TGoopFade mode;
  } cases[] = {
      {0, 0, TGoopFade::kThinBelowLevel}, {1, 1, TGoopFade::kThinBelowLevel}, {0, 2, TGoopFade::kThinAll},
      {7, 0, TGoopFade::kGrowAboveLevel}, {7, 2, TGoopFade::kGrowAboveLevel},
  };
  for (const Case& c : cases) {
    GoopLayer l = floorLayer(c.kind);
    l.flags = c.flags;
    Goop g({l});
    ASSERT_TRUE(g.loaded);
    EXPECT_EQ(g.layer(0)->fadeMode(), c.mode) << c.kind << "/" << c.flags;
  }
  // Period 30: drawn on the 30th update, then every 30th; 0 or less: every update.
  struct DecalCase {
    int32_t period;
    std::vector<int> drawnOn;
  } decals[] = {{30, {30, 60, 90}}, {0, {}}, {-1, {}}, {1, {}}};
  for (const DecalCase& c : decals) {
    TPollutionDecal decal;
    decal.mPeriod = c.period;
    std::vector<int> drawn;
    for (int frame = 1; frame <= 90; ++frame)
      if (TPollutionRenderer::decalDue(decal)) drawn.push_back(frame);
    if (c.period > 1) EXPECT_EQ(drawn, c.drawnOn) << c.period;
    else EXPECT_EQ(drawn.size(), 90u) << c.period;
  }
}

TEST(GoopUpdate, DecalTimersRunOnceAFrameWhateverTheLayerCount) {
  Goop g({floorLayer(), floorLayer(), floorLayer()});
  ASSERT_TRUE(g.loaded);
  TPollutionRenderer& r = g.pollution->mRenderer;
  ASSERT_EQ(r.addDecal(1, 0, 0, 8, 8, 30, nullptr), 0);
  for (int i = 0; i < 5; ++i) r.addDecal(0, 0, 0, 8, 8, 0, nullptr);
  EXPECT_EQ(r.mDecalCount, 5);  // room for 5
  for (int frame = 1; frame <= 29; ++frame)
    for (int layer = 0; layer < 3; ++layer) g.pollution->perform(0x2000008 | (layer << 16));
  EXPECT_EQ(r.mDecals[0].mTimer, 29);
  for (int layer = 0; layer < 3; ++layer) g.pollution->perform(0x2000008 | (layer << 16));
  EXPECT_EQ(r.mDecals[0].mTimer, 0);
  // A disabled layer is not updated: its decals wait.
  r.disableLayer(1);
  g.pollution->perform(0x2000008 | (1 << 16));
  EXPECT_EQ(r.mDecals[0].mTimer, 0);
}

// ---- Thick-goop splash ------------------------------------------------------------------------

TEST(GoopSplash, EverySixthCleaningStampOnAFloorLooksBesideIt) {
  struct Case {
    uint8_t texel;
    int32_t timerBefore, timerAfter;
  } cases[] = {{101, 0, 200}, {100, 0, 0}, {255, -3, 200}, {255, 50, 50}, {30, 0, 0}};
  for (const Case& c : cases) {
    GoopLayer wall = floorLayer();
    wall.type = 4;
    GoopLayer sea = floorLayer();
    sea.type = 6;
    Goop g({floorLayer(), wall, sea});
    ASSERT_TRUE(g.loaded);
    gGoopSplash = TGoopSplashState{};
    TPollutionLayer* floor = g.layer(0);
    floor->mSplashTimer = c.timerBefore;
    // The first jitter is (-1, -1) cells of 32: the stamp at (100, 150) looks at (68, 118), cell (2, 3).
    g.setTexel(0, 2, 3, c.texel);
    for (int i = 0; i < 4; ++i) g.pollution->clean(100.0f, 0.0f, 150.0f, 32.0f);
    EXPECT_EQ(floor->mSplashTimer, c.timerBefore) << "not before the fifth";
    // Walls and the sea never count (nor do polluting stamps).
    g.layer(1)->stamp(0, 100.0f, 0.0f, 150.0f, 32.0f);
    g.layer(2)->stamp(0, 100.0f, 0.0f, 150.0f, 32.0f);
    g.pollution->stamp(1, 100.0f, 0.0f, 150.0f, 32.0f);
    EXPECT_EQ(gGoopSplash.mCalls, 5);
    g.pollution->clean(100.0f, 0.0f, 150.0f, 32.0f);
    EXPECT_EQ(floor->mSplashTimer, c.timerAfter) << int(c.texel) << " " << c.timerBefore;
    EXPECT_EQ(gGoopSplash.mCalls, 0);
    EXPECT_EQ(gGoopSplash.mJitterX, 1);
    EXPECT_EQ(gGoopSplash.mJitterZ, 3);
    EXPECT_EQ(gGoopSplash.mPoints[0][0], 68.0f);
    EXPECT_EQ(gGoopSplash.mPoints[0][2], 118.0f);
    EXPECT_EQ(gGoopSplash.mRing, c.texel > 100 && c.texel > floor->mThreshold ? 1 : 0);
  }
  // The jitter indices step by 1 and 3 and wrap at 10.
  gGoopSplash = TGoopSplashState{};
  Goop g({floorLayer()});
  ASSERT_TRUE(g.loaded);
  const int wantZ[] = {3, 6, 9, 2, 5, 8, 1, 4, 7, 0};
  for (int splash = 0; splash < 10; ++splash) {
    for (int i = 0; i < 6; ++i) g.pollution->clean(100.0f, 0.0f, 150.0f, 32.0f);
    EXPECT_EQ(gGoopSplash.mJitterZ, wantZ[splash]);
    EXPECT_EQ(gGoopSplash.mJitterX, (splash + 1) % 10);
  }
  gGoopSplash = TGoopSplashState{};
}

}  // namespace
