// Goop: the layers built from a goop table, their stamps and queries,
// and the counts that come back from the graphics side.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/Pollution.h"
#include "System/Application.h"
#include "System/FrameMeter.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zcore/ZCOExpHeap.h"
#include "port/region.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/goop_reference.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

using kvr::fixtures::goop_table;
using kvr::fixtures::goop_tiled;
using kvr::fixtures::GoopLayer;
using Bytes = std::vector<uint8_t>;

GoopLayer floorLayer(uint16_t kind = 0) {
  GoopLayer l;
  l.kind = kind;
  l.cellSize = 32.0f;
  l.minU = 0.0f, l.minV = 0.0f, l.maxU = 256.0f, l.maxV = 256.0f;
  l.log2Width = 3, l.log2Height = 3;
  return l;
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

TEST(GoopLayers, TheSeaLayerTakesItsFileTexelsOnlyWhenTheyLieInsideTheFile) {
  GoopLayer sea = floorLayer();
  sea.type = 6;
  struct Case {
    uint32_t imageOffset, fileSize;
    bool usesFile;
  } cases[] = {{32, 96, true}, {0, 96, true}, {33, 96, false}, {32, 95, false}, {0x7FFFFFF0u, 96, false}};
  for (const Case& c : cases) {
    // An 8 x 8 image of 8-bit intensity whose header is already in host order.
    Bytes bti(c.fileSize, 0);
    bti[0] = 1;
    bti[2] = 8, bti[4] = 8;  // width and height (host order, little-endian)
    bti[25] = 0x5A;
    std::memcpy(&bti[28], &c.imageOffset, 4);
    kvr::fixtures::ArchiveBuilder builder("scene");
    const size_t map = builder.addDirectory(0, "map");
    const size_t folder = builder.addDirectory(map, "pollution");
    builder.addFile(folder, "pollution00.bti", bti);
    const Bytes image = builder.build().bytes;
    auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(buffer, image.data(), image.size());
    ZCOMemArchive archive;
    ASSERT_TRUE(archive.mountImage(buffer, static_cast<uint32_t>(image.size()), 0));
    {
      const auto* file = static_cast<const uint8_t*>(ZCOFileLoader::getResourceByPath("/scene/map/pollution/pollution00.bti"));
      ASSERT_NE(file, nullptr);
      Goop g({sea});
      ASSERT_TRUE(g.loaded);
      const uint8_t* inFile = file + (c.imageOffset != 0 ? c.imageOffset : 32);
      EXPECT_EQ(g.layer(0)->mTexels == inFile, c.usesFile) << c.imageOffset << " " << c.fileSize;
    }
    archive.unmountImage();
    std::free(buffer);
  }
}

TEST(GoopLayers, SparkingGoopRegistersItsParticleOnce) {
  struct Case {
    uint16_t kind;
    bool registered;
  } cases[] = {{4, true}, {1, false}, {0, false}};
  for (const Case& c : cases) {
    clearParticleRegistry();
    Goop g({floorLayer(c.kind)});
    ASSERT_TRUE(g.loaded);
    EXPECT_EQ(isParticleRegistered(111), c.registered) << c.kind;
  }
  clearParticleRegistry();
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

// Cells a queued stamp changes when drawn (its column, row and level read as signed 16-bit).
int cellsStamped(const TPollutionLayer& l, const TPollutionStamp& s, const std::vector<uint8_t>& levels) {
  const int w = l.mMask.mWidth, h = l.mMask.mHeight;
  std::vector<uint8_t> texels(w * h, 0);
  const uint8_t white = 255;
  kvr::fixtures::goop_stamp_ref(texels, levels, w, h, {1, 1, &white, &white}, false, int16_t(s.mColumn),
                                int16_t(s.mRow), s.mSize, int16_t(s.mLevel), l.mDepthTolerance);
  int n = 0;
  for (uint8_t t : texels) n += t != 0;
  return n;
}

TEST(GoopStamps, FarOrNegativeStampsNeverWrapOntoTheGrid) {
  // 8 x 8 cells of 32 units; every cell at level 10 (depth 400 to 440 above the base) on the floor,
  // level 5 on the wall (type 4: depth along z).
  GoopLayer floor = floorLayer();
  floor.levels.assign(64, 10);
  GoopLayer wall = floorLayer();
  wall.type = 4;
  wall.levels.assign(64, 5);
  struct Case {
    const char* name;
    int layer;
    float x, y, z, size;
    int cells;  // cells stamped; -1: not queued at all
  } cases[] = {
      {"on the surface", 0, 128.0f, 420.0f, 128.0f, 64.0f, 4},
      {"negative size", 0, 128.0f, 420.0f, 128.0f, -64.0f, 0},
      {"65536 levels above the surface", 0, 128.0f, 420.0f + 40.0f * 65536.0f, 128.0f, 64.0f, 0},
      {"level 260, above every level a cell can hold", 0, 128.0f, 40.0f * 260.0f + 20.0f, 128.0f, 64.0f, 0},
      // A centre 65540 cells right whose half size (32770 cells) cannot reach back to the grid.
      {"far right, huge", 0, 32.0f * 65540.0f + 16.0f, 420.0f, 128.0f, 32.0f * 65540.0f, 0},
      {"far below, huge", 0, 128.0f, 420.0f, 32.0f * 65540.0f + 16.0f, 32.0f * 65540.0f, 0},
      {"larger than any grid", 0, 128.0f, 420.0f, 128.0f, 1.0e30f, 64},
      // A centre 40000 cells left whose half size (40001 cells) reaches back to column 0 alone:
      // beyond 16 bits, yet queued so that it draws that column.
      {"far left, reaching column 0", 0, -1280000.0f, 420.0f, 128.0f, 32.0f * 80002.0f, 8},
      {"far left, one cell short", 0, -1280000.0f, 420.0f, 128.0f, 32.0f * 80000.0f, 0},
      {"NaN size", 0, 128.0f, 420.0f, 128.0f, NAN, -1},
      {"NaN centre", 0, NAN, 420.0f, 128.0f, 64.0f, -1},
      // Below the wall's depth base (level -3): cells of level 5 are within its tolerance of 20.
      {"wall, below the depth base", 1, 128.0f, 128.0f, -100.0f, 64.0f, 4},
  };
  for (const Case& c : cases) {
    Goop g({floor, wall});
    ASSERT_TRUE(g.loaded);
    g.pollution->mRenderer.mKinds[1].mCount = 0;
    g.layer(c.layer)->stamp(1, c.x, c.y, c.z, c.size);
    const TPollutionStampKind& k = g.kind(1);
    if (c.cells < 0) {
      EXPECT_EQ(k.mCount, 0) << c.name;
      continue;
    }
    ASSERT_EQ(k.mCount, 1) << c.name;
    const std::vector<uint8_t> levels(64, c.layer == 0 ? 10 : 5);
    EXPECT_EQ(cellsStamped(*g.layer(c.layer), k.mStamps[0], levels), c.cells) << c.name;
  }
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
  p.receiveToken(127, 60);  // the late count of a pass drawn before the layer went: it stays gone
  EXPECT_EQ(g.layer(1)->mPollutedCount, 0);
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

TEST(GoopCounts, NoTokenReachesAManagerThatIsGone) {
  TDrawSyncManager* sync = TDrawSyncManager::create(5, 40, 15);
  ASSERT_NE(sync, nullptr);
  sync->mFlags |= TDrawSyncManager::kNoPosting;
  auto g = std::make_unique<Goop>(std::vector<GoopLayer>{floorLayer()});
  ASSERT_TRUE(g->loaded);
  sync->setHandler(2, 126, 145, &g->pollution->mRenderer);
  sync->setHandler(3, 146, 165, &g->pollution->mJointCounter);
  sync->setHandler(4, 124, 124, &g->pollution->mRenderer);  // not the goop's range, still its receiver
  g.reset();
  for (std::uint32_t i = 2; i <= 4; ++i) EXPECT_EQ(sync->mHandlers[i].handler, nullptr) << i;
  TDrawSyncManager::tokenCallback(126);
  TDrawSyncManager::tokenCallback(146);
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

// ---- Image stamps and extra models --------------------------------------------------------------

// A stamp answers its decal's index and keeps its rectangle inside the layer's 8 x 8 texels; a
// layer the stage has not, or no room, answers the capacity with a line. Clearing stops the decal
// but keeps its entry (the later ones keep their indices); an index never given changes nothing.
TEST(GoopImageStamps, IndicesClippedRectanglesAndClearing) {
  Goop g({floorLayer(), floorLayer()});
  ASSERT_TRUE(g.loaded);
  TPollution& p = *g.pollution;
  const TPollutionRenderer& r = p.mRenderer;
  struct Case {
    int32_t layer;
    uint16_t x, y, width, height;
    uint16_t index;  // the answer; 5 (the capacity) refused
    uint16_t wantWidth, wantHeight;
  } cases[] = {
      {0, 0, 0, 8, 8, 0, 8, 8},          // the whole layer, as the revival graffiti asks
      {1, 6, 2, 100, 3, 1, 2, 3},        // cut at the layer's right edge
      {0, 9, 9, 4, 4, 2, 0, 0},          // outside it: nothing to draw
      {0, 3, 5, 65535, 65535, 3, 5, 3},  // sizes from outside data
      {2, 0, 0, 8, 8, 5, 0, 0},          // no layer 2
      {-1, 0, 0, 8, 8, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    ::testing::internal::CaptureStdout();
    const uint16_t index = p.addImageStamp(c.layer, c.x, c.y, c.width, c.height, 30, nullptr);
    const std::string report = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(index, c.index);
    EXPECT_EQ(report.find("no layer") != std::string::npos, c.index == r.mDecalCapacity) << report;
    if (index >= r.mDecalCapacity) continue;
    const TPollutionDecal& d = r.mDecals[index];
    EXPECT_EQ(d.mState, 0);
    EXPECT_EQ(d.mLayer, c.layer);
    EXPECT_EQ(d.mX, c.x);
    EXPECT_EQ(d.mY, c.y);
    EXPECT_EQ(d.mWidth, c.wantWidth);
    EXPECT_EQ(d.mHeight, c.wantHeight);
    EXPECT_EQ(d.mPeriod, 30);
  }
  ASSERT_EQ(p.addImageStamp(0, 0, 0, 1, 1, 0, nullptr), 4);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(p.addImageStamp(0, 0, 0, 1, 1, 0, nullptr), r.mDecalCapacity) << "room for 5";
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("no room"), std::string::npos);

  p.clearImageStamp(1);
  EXPECT_EQ(r.mDecalCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.mDecals[i].mState, i == 1 ? 1 : 0) << i;
  EXPECT_EQ(r.mDecals[2].mX, 9) << "the later ones kept";
  p.clearImageStamp(1);
  for (const uint16_t bad : {uint16_t{5}, uint16_t{300}, uint16_t{65535}}) p.clearImageStamp(bad);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.mDecals[i].mState, i == 1 ? 1 : 0) << i;
  // The cleared one's timer still runs with its layer's updates; only its drawing stops.
  for (int frame = 0; frame < 3; ++frame)
    for (int layer = 0; layer < 2; ++layer) p.perform(0x2000008 | (layer << 16));
  EXPECT_EQ(r.mDecals[1].mTimer, 3);
}

// Twenty extra models a frame; the twenty-first is refused with a line and queues nothing. After
// the frame's last layer update the queue is empty again. A null model is never queued.
TEST(GoopImageStamps, TwentyExtraModelsAFrame) {
  Goop g({floorLayer(), floorLayer()});
  ASSERT_TRUE(g.loaded);
  TPollution& p = *g.pollution;
  const TPollutionRenderer& r = p.mRenderer;
  TPollutionJoint joints[21];
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(p.addExtraModel(static_cast<uint8_t>(i & 1), static_cast<uint8_t>(i % 2), &joints[i])) << i;
  const std::string quiet = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  ASSERT_EQ(r.mShapeCount, 20);
  EXPECT_EQ(r.mShapes[7].mColour, 1);
  EXPECT_EQ(r.mShapes[7].mLayer, 1);
  EXPECT_EQ(r.mShapes[7].mJoint, &joints[7]);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(p.addExtraModel(0, 0, &joints[20]));
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("no room for another extra model"), std::string::npos) << report;
  EXPECT_EQ(r.mShapeCount, 20);
  EXPECT_EQ(r.mShapes[19].mJoint, &joints[19]);
  p.perform(0x2000008);
  EXPECT_EQ(r.mShapeCount, 20) << "layer 1 is still to be updated";
  p.perform(0x2000008 | (1 << 16));
  EXPECT_EQ(r.mShapeCount, 0);
  EXPECT_FALSE(p.addExtraModel(0, 0, nullptr));
  EXPECT_EQ(r.mShapeCount, 0);
  EXPECT_TRUE(p.addExtraModel(0, 0, &joints[20]));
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

namespace {

// What the goop effects started, by sound or particle id.
struct EffectLog {
  EffectLog() {
    log().clear();
    mSound = TPollutionLayer::sEffectSound;
    mParticle = TPollutionLayer::sEffectParticle;
    mHero = TPollutionLayer::sHero;
    TPollutionLayer::sEffectSound = [](uint32_t id, const float*) { log().push_back("sound " + std::to_string(id)); };
    TPollutionLayer::sEffectParticle = [](int32_t id, const float*, uint8_t mode, float scale, const int16_t* turn,
                                          const void*) {
      log().push_back("particle " + std::to_string(id) + " mode " + std::to_string(mode) +
                      (scale != 1.0f ? " scaled" : "") + (turn != nullptr ? " turned" : ""));
    };
    // The hero in the middle of the layer, 70 above the floor (its cells at level 1: 40 to 80).
    TPollutionLayer::sHero = [](float* p, int16_t* facing) {
      p[0] = 0.0f, p[1] = 70.0f, p[2] = 0.0f;
      *facing = 0x4000;
      return true;
    };
  }
  ~EffectLog() {
    TPollutionLayer::sEffectSound = mSound;
    TPollutionLayer::sEffectParticle = mParticle;
    TPollutionLayer::sHero = mHero;
  }
  static std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
  }
  int count(const std::string& entry) const { return static_cast<int>(std::count(log().begin(), log().end(), entry)); }
  decltype(TPollutionLayer::sEffectSound) mSound;
  decltype(TPollutionLayer::sEffectParticle) mParticle;
  decltype(TPollutionLayer::sHero) mHero;
};

// 40 movement passes over a floor that is goop everywhere (5120 units square around the hero, every
// cell at level 1, so every search succeeds at its first try). Sparks and fumes share the effect
// counter: sparks (kind 4) go off on every ninth pass and leave the fumes none; plain goop fumes
// every sixteenth pass after the first; glow (kind 1) goes off on the twenty-first; kind 7 makes
// nothing; regrowth stamps on every fourth pass.
TEST(GoopEffects, EffectsByKindOverFortyPasses) {
  struct Case {
    uint16_t kind, flags;
    std::vector<std::pair<std::string, int>> counts;
    int regrowthStamps;
  } cases[] = {
      {4, 0, {{"sound 14341", 4}, {"particle 111 mode 0", 4}, {"particle 474 mode 2 turned", 0}}, 0},
      {0, 0, {{"particle 474 mode 2 turned", 2}, {"sound 14341", 0}}, 0},
      {1, 0, {{"sound 14339", 1}, {"particle 476 mode 0 scaled", 1}, {"particle 101 mode 0 scaled", 1},
              {"particle 474 mode 2 turned", 0}}, 0},
      {7, 1, {{"particle 474 mode 2 turned", 0}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    GoopLayer floor = floorLayer(c.kind);
    floor.flags = c.flags;
    // Cells of 40 units: a cell's height (level x cell size) and the level of a height (40 units a
    // level) agree.
    floor.cellSize = 40.0f;
    floor.log2Width = floor.log2Height = 7;
    floor.minU = floor.minV = -2560.0f;
    floor.maxU = floor.maxV = 2560.0f;
    floor.levels.assign(128 * 128, 1);
    Goop g({floor});
    ASSERT_TRUE(g.loaded);
    for (int column = 0; column < 128; ++column)
      for (int row = 0; row < 128; ++row) g.setTexel(0, column, row, 200);
    EffectLog effects;
    g.pollution->mRenderer.mKinds[1].mCount = 0;
    for (int pass = 0; pass < 40; ++pass) g.pollution->perform(1);
    for (const auto& [entry, n] : c.counts) EXPECT_EQ(effects.count(entry), n) << entry;
    EXPECT_EQ(g.kind(1).mCount, c.regrowthStamps);
    EXPECT_FALSE(gGoopLocalRegrowth);
  }
}

// The thick-goop splash's particle comes with the first splash and then every sixteenth: 475
// outside area 5, 106 in it; each splash sounds 0x6809.
TEST(GoopSplash, EverySixteenthSplashEmitsItsParticle) {
  for (const uint8_t area : {2, 5}) {
    SCOPED_TRACE(int(area));
    Goop g({floorLayer()}, area);
    ASSERT_TRUE(g.loaded);
    for (int column = 0; column < 8; ++column)
      for (int row = 0; row < 8; ++row) g.setTexel(0, column, row, 255);
    gGoopSplash = TGoopSplashState{};
    EffectLog effects;
    for (int i = 0; i < 17 * 6 - 1; ++i) g.pollution->clean(96.0f, 0.0f, 96.0f, 32.0f);
    EXPECT_EQ(effects.count("sound 26633"), 17);
    EXPECT_EQ(effects.count(area == 5 ? "particle 106 mode 0" : "particle 475 mode 0"), 2);
  }
}

}  // namespace
