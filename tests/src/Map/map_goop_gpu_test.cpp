// The goop texture update's GX recipes on the software Vulkan device: each draws into the top-left
// corner of the scene, whose red channel is what the layer's copy takes back; every texel is
// compared with a reference computed here from the recipe's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Map/MapModel.h"
#include "Map/Pollution.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Map/PollutionDraw.h"
#include "System/Application.h"
#include "Zcore/ZCOExpHeap.h"
#include "Z3D/Z3DPort.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/goop_model_writer.h"
#include "tools/fixtures/map/goop_reference.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

using gxgpu::Image;
using kvr::fixtures::goop_brush;
using kvr::fixtures::goop_tiled;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kW = 32, kH = 16;

class GoopGpuTest : public gxgpu::GxGpuTest {
protected:
  // Lays `texels` (row-major) into the area unchanged, runs `recipe`, and reads the area's red
  // channel back row-major.
  Bytes run(const Bytes& texels, const std::function<void()>& recipe) {
    Bytes tiled = goop_tiled(texels, kW, kH);
    const Image image = draw_frame([&] {
      // One unit per pixel from the top-left; z 0 lies inside the depth range.
      static constexpr float kOrtho[4][4] = {
          {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
      GXSetProjectionMatrix(kOrtho, 1);
      goopDrawFade(tiled.data(), kW, kH, 0, 0, TGoopFade::kThinAll);
      recipe();
    });
    Bytes red;
    if (image.width == 0) return red;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) red.push_back(image.at(x, y)[0]);
    return red;
  }
};

// Every value from 0 to 255 somewhere, and a few twice.
Bytes ramp() {
  Bytes t(kW * kH);
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>((i * 37 + i / 256) & 0xFF);
  return t;
}

// Per texel: 0 where only exact arithmetic runs, 1 where blending rounds.
::testing::AssertionResult sameWithin(const Bytes& got, const Bytes& want, const Bytes& tolerance) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "read back " << got.size() << " texels";
  int differ = 0;
  std::string first;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::abs(int(got[i]) - int(want[i])) > tolerance[i]) {
      if (differ++ == 0)
        first = "(" + std::to_string(i % kW) + ", " + std::to_string(i / kW) + "): " + std::to_string(got[i]) +
                " instead of " + std::to_string(want[i]);
    }
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " texels differ, first " << first;
}
::testing::AssertionResult sameWithin(const Bytes& got, const Bytes& want, int tolerance) {
  return sameWithin(got, want, Bytes(got.size(), static_cast<uint8_t>(tolerance)));
}

using kvr::fixtures::GoopFadeRef;
uint8_t blend(int src, int a, int dst) { return kvr::fixtures::goop_blend_ref(src, a, dst); }

// Every pixel of the first `cols` columns and `rows` rows red within `tolerance` of want(x, y); a
// failure counts the others and names the first.
template <class Want>
void expectRed(const Image& image, int cols, int rows, int tolerance, Want&& want) {
  int wrong = 0;
  std::string first;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const int w = want(x, y);
      if (std::abs(image.at(x, y)[0] - w) > tolerance && wrong++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(image.at(x, y)[0]) +
                " instead of " + std::to_string(w);
    }
  }
  EXPECT_EQ(wrong, 0) << "first " << first;
}

TEST_F(GoopGpuTest, FadeThinsGrowsOrThinsAll) {
  struct Case {
    const char* name;
    uint8_t step, level;
    TGoopFade mode;
    GoopFadeRef reference;
  } cases[] = {
      {"thin below 50 by 8", 8, 50, TGoopFade::kThinBelowLevel, GoopFadeRef::kThinBelow},
      {"grow above 160 by 8", 8, 160, TGoopFade::kGrowAboveLevel, GoopFadeRef::kGrowAbove},
      {"grow above 160 by 2", 2, 160, TGoopFade::kGrowAboveLevel, GoopFadeRef::kGrowAbove},
      {"thin all by 2", 2, 128, TGoopFade::kThinAll, GoopFadeRef::kThinAll},
  };
  const Bytes before = ramp();
  for (const Case& c : cases) {
    Bytes tiled = goop_tiled(before, kW, kH);
    const Bytes got = run(before, [&] { goopDrawFade(tiled.data(), kW, kH, c.step, c.level, c.mode); });
    Bytes want(before.size());
    for (size_t i = 0; i < before.size(); ++i) want[i] = kvr::fixtures::goop_fade_ref(before[i], c.step, c.level, c.reference);
    EXPECT_TRUE(sameWithin(got, want, 0)) << c.name;
  }
  // The fixed points of the normal fade: 50 stays, 49 becomes 41; kind 7 keeps 160, 161 grows.
  Bytes edges(kW * kH, 0);
  edges[0] = 50, edges[1] = 49, edges[2] = 1;
  Bytes tiled = goop_tiled(edges, kW, kH);
  const Bytes got = run(edges, [&] { goopDrawFade(tiled.data(), kW, kH, 8, 50, TGoopFade::kThinBelowLevel); });
  ASSERT_EQ(got.size(), edges.size());
  EXPECT_EQ(got[0], 50);
  EXPECT_EQ(got[1], 41);
  EXPECT_EQ(got[2], 0);
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Brush of 8 x 8: intensity and alpha by texel so that the stretch can be seen.
struct Brush {
  Brush() {
    Bytes intensity(64), alpha(64);
    for (int i = 0; i < 64; ++i) {
      intensity[i] = static_cast<uint8_t>(i * 4);
      alpha[i] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : 0);
    }
    I = intensity, A = alpha;
    file = goop_brush(intensity, alpha, 8, 8);
    texture.setImage(file.data(), static_cast<uint32_t>(file.size()));
  }
  Bytes I, A, file;
  ZTLTexture texture;
};

TEST_F(GoopGpuTest, StampsChangeOnlyTheBandOfTheirLevel) {
  Brush brush;
  Bytes levels(kW * kH);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>((i % kW) % 7);  // 0..6 across
  levels[5 * kW + 10] = 255;
  levels[6 * kW + 11] = 255;
  struct Case {
    const char* name;
    bool cleaning;
    int column, row, size, level, tolerance;
  } cases[] = {
      {"polluting, band 1..5", false, 10, 6, 8, 3, 2},
      {"cleaning, band 1..5", true, 10, 6, 8, 3, 2},
      {"level at the tolerance: value 0 not stamped", false, 20, 8, 16, 2, 2},
      {"wall tolerance", true, 16, 8, 16, 4, 20},
      {"over the corner", false, 1, 1, 8, 3, 20},
      {"size 1: half size 0, nothing", false, 10, 6, 1, 3, 2},
      {"far above every level: nothing", false, 10, 6, 16, 260, 2},
      {"below the depth base on a wall", true, 16, 8, 16, -3, 20},
      {"far below every level: nothing", false, 10, 6, 16, -300, 20},
  };
  const Bytes before = ramp();
  for (const Case& c : cases) {
    Bytes hm = goop_tiled(levels, kW, kH);
    const Bytes got = run(before, [&] {
      goopBindHeightMap(hm.data(), kW, kH);
      goopBindBrush(&brush.texture);
      goopDrawStamp(c.cleaning, c.column, c.row, static_cast<uint16_t>(c.size), c.level, c.tolerance, kW, kH);
    });
    Bytes want = before;
    kvr::fixtures::goop_stamp_ref(want, levels, kW, kH, {8, 8, brush.I.data(), brush.A.data()}, c.cleaning, c.column,
                                  c.row, c.size, c.level, c.tolerance);
    EXPECT_TRUE(sameWithin(got, want, 1)) << c.name;
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(GoopGpuTest, DecalBrightensItsRectangleByAlphaTwenty) {
  const Bytes before = ramp();
  const Bytes got = run(before, [&] { goopDrawDecal(3, 2, 20, 9); });
  Bytes want = before;
  for (int y = 2; y < 11; ++y)
    for (int x = 3; x < 23; ++x) want[y * kW + x] = blend(255, 20, before[y * kW + x]);
  EXPECT_TRUE(sameWithin(got, want, 1));
  // About 8 % of the way: 0 becomes 20, 200 becomes 204.
  EXPECT_NEAR(blend(255, 20, 0), 20, 0);
  EXPECT_NEAR(blend(255, 20, 200), 204, 0);
}

TEST_F(GoopGpuTest, HeightMaskClearsCellsAboveTwoHundred) {
  Bytes levels(kW * kH);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(190 + i % 16);  // 190..205
  levels[7] = 255;
  const Bytes before = ramp();
  Bytes hm = goop_tiled(levels, kW, kH);
  const Bytes got = run(before, [&] { goopDrawHeightMask(hm.data(), kW, kH); });
  Bytes want = before;
  for (size_t i = 0; i < want.size(); ++i)
    if (levels[i] > 200) want[i] = 0;
  EXPECT_TRUE(sameWithin(got, want, 0));
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A whole layer update as the director's pass runs it: the fade (here the drawing variant, 2 a
// frame), the frame's stamps of that layer only, and a decal, then the queues emptied.
TEST_F(GoopGpuTest, AWallStampFromBelowItsDepthBaseReachesTheCellsWithinItsTolerance) {
  kvr::fixtures::GoopLayer wall;
  wall.type = 4;  // depth along z, rows down from the top
  wall.flags = 2;
  wall.cellSize = 32.0f;
  wall.minU = 0.0f, wall.minV = 0.0f, wall.maxU = kW * 32.0f, wall.maxV = kH * 32.0f;
  wall.log2Width = 5, wall.log2Height = 4;
  const Bytes levels(kW * kH, 5);
  wall.levels = levels;
  Bytes table = kvr::fixtures::goop_table({wall});
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  ::testing::internal::CaptureStdout();
  TPollution pollution("goop");
  const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  const Bytes before = ramp();
  const Bytes tiled = goop_tiled(before, kW, kH);
  std::copy(tiled.begin(), tiled.end(), pollution.layer(0)->mTexels);
  Brush brush;
  const uint16_t kind = pollution.mRenderer.addStampKind(1, 8, &brush.texture);
  // Cell (9, 7), 8 cells, depth z -100: level -2, and the wall's tolerance 20 takes in level 5.
  pollution.stamp(kind, 9 * 32 + 16, kH * 32 - (7 * 32 + 16), -100.0f, 256.0f);

  const Image image = draw_frame([&] {
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    pollution.perform(0x2000008);
  });
  ASSERT_EQ(image.width, 640u);
  Bytes got;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) got.push_back(image.at(x, y)[0]);
  Bytes want(before.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = kvr::fixtures::goop_fade_ref(before[i], 2, 50, GoopFadeRef::kThinAll);
  const Bytes faded = want;
  kvr::fixtures::goop_stamp_ref(want, levels, kW, kH, {8, 8, brush.I.data(), brush.A.data()}, false, 9, 7, 8, -2, 20);
  ASSERT_NE(want, faded);
  EXPECT_TRUE(sameWithin(got, want, 1));
  EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(GoopGpuTest, LayerUpdateDrawsFadeStampsAndDecalsOfItsLayer) {
  kvr::fixtures::GoopLayer layer;
  layer.flags = 2;
  layer.cellSize = 32.0f;
  layer.minU = 0.0f, layer.minV = 0.0f, layer.maxU = kW * 32.0f, layer.maxV = kH * 32.0f;
  layer.log2Width = 5, layer.log2Height = 4;
  Bytes levels(kW * kH);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>((i % kW) % 7);
  layer.levels = levels;
  kvr::fixtures::GoopLayer other = layer;
  other.flags = 0;
  Bytes table = kvr::fixtures::goop_table({layer, other});
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  ::testing::internal::CaptureStdout();
  TPollution pollution("goop");
  const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  TPollutionLayer* l = pollution.layer(0);
  const Bytes before = ramp();
  const Bytes tiled = goop_tiled(before, kW, kH);
  std::copy(tiled.begin(), tiled.end(), l->mTexels);

  Brush brush;
  TPollutionRenderer& r = pollution.mRenderer;
  const uint16_t kind = r.addStampKind(0, 8, &brush.texture);
  // Level 2 (y 100), tolerance 2, 8 cells (256 units) around cell (9, 7), on both layers (their
  // rectangles are the same); the one at cell (20, 7) on the other layer only.
  pollution.stamp(kind, 9 * 32 + 16, 100.0f, 7 * 32 + 16, 256.0f);
  pollution.layer(1)->stamp(kind, 20 * 32 + 16, 100.0f, 7 * 32 + 16, 256.0f);
  r.addDecal(0, 24, 1, 6, 5, 0, nullptr);
  r.addDecal(1, 0, 0, 8, 8, 0, nullptr);

  const Image image = draw_frame([&] {
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    pollution.perform(0x2000008);
  });
  ASSERT_EQ(image.width, 640u);
  Bytes got;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) got.push_back(image.at(x, y)[0]);

  Bytes want(before.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = kvr::fixtures::goop_fade_ref(before[i], 2, 50, GoopFadeRef::kThinAll);
  kvr::fixtures::goop_stamp_ref(want, levels, kW, kH, {8, 8, brush.I.data(), brush.A.data()}, true, 9, 7, 8, 2, 2);
  Bytes tolerance(want.size(), 0);
  for (int y = 7 - 4; y < 7 + 4; ++y)
    for (int x = 9 - 4; x < 9 + 4; ++x) tolerance[y * kW + x] = 1;
  for (int y = 1; y < 6; ++y)
    for (int x = 24; x < 30; ++x) want[y * kW + x] = blend(255, 20, want[y * kW + x]), tolerance[y * kW + x] = 1;
  EXPECT_TRUE(sameWithin(got, want, tolerance));
  EXPECT_EQ(r.mKinds[kind].mCount, 3) << "layer 1 is still to be updated";
  pollution.perform(0x2000008 | (1 << 16));
  EXPECT_EQ(r.mKinds[kind].mCount, 0);
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// An image stamp asked for beyond the layer's edge lands on the texels of its rectangle that lie in
// the layer (columns 24 to 31, rows 10 to 15), moving each 20/255 of the way to white after the
// fade, every update (value 0); once cleared the next update only fades.
TEST_F(GoopGpuTest, AnImageStampBrightensItsClippedRectangleUntilCleared) {
  kvr::fixtures::GoopLayer layer;
  layer.flags = 2;
  layer.minU = 0.0f, layer.minV = 0.0f, layer.maxU = kW * 32.0f, layer.maxV = kH * 32.0f;
  layer.log2Width = 5, layer.log2Height = 4;
  Bytes table = kvr::fixtures::goop_table({layer});
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  ::testing::internal::CaptureStdout();
  TPollution pollution("goop");
  const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  TPollutionLayer* l = pollution.layer(0);
  const Bytes before = ramp();
  ASSERT_EQ(pollution.addImageStamp(0, 24, 10, 40, 40, 0, nullptr), 0);
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared" : "stamped");
    if (cleared) pollution.clearImageStamp(0);
    const Bytes tiled = goop_tiled(before, kW, kH);
    std::copy(tiled.begin(), tiled.end(), l->mTexels);
    const Image image = draw_frame([&] {
      static constexpr float kOrtho[4][4] = {
          {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
      GXSetProjectionMatrix(kOrtho, 1);
      pollution.perform(0x2000008);
    });
    ASSERT_EQ(image.width, 640u);
    // Up to 8 columns and 4 rows past the layer: nothing drawn there (the clear colour).
    expectRed(image, kW + 8, kH + 4, 1, [&](int x, int y) {
      if (x >= kW || y >= kH) return int{gxgpu::kClear[0]};
      const int faded = kvr::fixtures::goop_fade_ref(before[y * kW + x], 2, 50, GoopFadeRef::kThinAll);
      return !cleared && x >= 24 && y >= 10 ? int{blend(255, 20, faded)} : faded;
    });
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The joint count draws the joint's square from above, one pixel per cell, its box's corner at the
// area's origin, each pixel the texel under it; texels at 0 leave the background.
TEST_F(GoopGpuTest, JointCountDrawsTheGoopUnderTheJointFromItsCorner) {
  namespace fm = kvr::fixtures::map;
  constexpr int kC0 = 5, kR0 = 3, kCols = 8, kRows = 6;
  const fm::GoopRect rect{kC0 * 32.0f, kR0 * 32.0f, (kC0 + kCols) * 32.0f, (kR0 + kRows) * 32.0f};
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  const size_t folder = builder.addDirectory(map, "pollution");
  builder.addFile(folder, "pollution00.bmd",
                  kvr::fixtures::model::model_file(fm::goop_layer_model({rect}, 0.0f, 0.0f, kW * 32.0f, kH * 32.0f)));
  Mounted scene(builder);
  ASSERT_TRUE(scene.ok());

  kvr::fixtures::GoopLayer layer;
  layer.minU = 0.0f, layer.minV = 0.0f, layer.maxU = kW * 32.0f, layer.maxV = kH * 32.0f;
  layer.log2Width = 5, layer.log2Height = 4;
  Bytes table = kvr::fixtures::goop_table({layer});
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  ::testing::internal::CaptureStdout();
  TPollution pollution("goop");
  const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
  const std::string report = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << report;
  TPollutionLayer* l = pollution.layer(0);
  ASSERT_EQ(l->mChildCount, 1) << report;
  auto* joint = static_cast<TPollutionJoint*>(l->mChildren[0]);
  ASSERT_EQ(joint->mLayer, l);
  Bytes texels = ramp();
  for (size_t i = 0; i < texels.size(); i += 5) texels[i] = 0;
  const Bytes tiled = goop_tiled(texels, kW, kH);
  std::copy(tiled.begin(), tiled.end(), l->mTexels);
  std::int32_t count = 0;
  pollution.mJointCounter.add(joint, &count);

  const Image image = draw_frame([&] {
    Z3DPort().callDisplayList = GXInvokeDisplayList;
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    pollution.perform(0x1000000);
    resetZ3DPort();
  });
  ASSERT_EQ(image.width, 640u);
  expectRed(image, kCols + 2, kRows + 2, 0, [&](int x, int y) {
    const bool inside = x < kCols && y < kRows;
    const uint8_t texel = inside ? texels[(kR0 + y) * kW + kC0 + x] : 0;
    return texel != 0 ? int{texel} : int{gxgpu::kClear[0]};
  });
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A layer's update with shapes queued: after the fade (flag bit 1: every texel less 2), each shape
// of the layer's joint lands on the cells under the joint's rectangle, white or black, through the
// layer's own view (x from minX, z from minZ; the two differ here, so an exchange shows), and a
// decal drawn after it still lands on its own texels. A shape queued for another layer draws
// nothing here.
TEST_F(GoopGpuTest, QueuedShapesCoverTheirJointsCellsWhiteOrBlackThroughTheLayersView) {
  namespace fm = kvr::fixtures::map;
  constexpr float kMinX = -64.0f, kMinZ = 96.0f;
  constexpr int kC0 = 5, kR0 = 3, kCols = 8, kRows = 6;
  const fm::GoopRect rect{kMinX + kC0 * 32.0f, kMinZ + kR0 * 32.0f, kMinX + (kC0 + kCols) * 32.0f,
                          kMinZ + (kR0 + kRows) * 32.0f};
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  const size_t folder = builder.addDirectory(map, "pollution");
  builder.addFile(folder, "pollution00.bmd",
                  kvr::fixtures::model::model_file(
                      fm::goop_layer_model({rect}, kMinX, kMinZ, kMinX + kW * 32.0f, kMinZ + kH * 32.0f)));
  Mounted scene(builder);
  ASSERT_TRUE(scene.ok());

  kvr::fixtures::GoopLayer layer;
  layer.flags = 2;
  layer.minU = kMinX, layer.minV = kMinZ, layer.maxU = kMinX + kW * 32.0f, layer.maxV = kMinZ + kH * 32.0f;
  layer.log2Width = 5, layer.log2Height = 4;
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  constexpr int kDecal[4] = {20, 11, 6, 4};  // x, y, width, height
  struct Case {
    const char* name;
    std::uint8_t colour;
    std::uint8_t layer;
    int inside;  // the rectangle's texels afterwards; -1: faded as the rest
  } cases[] = {{"white", 1, 0, 255}, {"black", 0, 0, 0}, {"another layer's", 1, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes table = kvr::fixtures::goop_table({layer, layer});  // the table is read in place
    ::testing::internal::CaptureStdout();
    TPollution pollution("goop");
    const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
    const std::string report = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << report;
    TPollutionLayer* l = pollution.layer(0);
    ASSERT_EQ(l->mChildCount, 1) << report;
    const Bytes texels = ramp();
    const Bytes tiled = goop_tiled(texels, kW, kH);
    std::copy(tiled.begin(), tiled.end(), l->mTexels);
    pollution.mRenderer.addShape(c.colour, c.layer, static_cast<TPollutionJoint*>(l->mChildren[0]));
    pollution.mRenderer.addDecal(0, kDecal[0], kDecal[1], kDecal[2], kDecal[3], 0, nullptr);

    const Image image = draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      static constexpr float kOrtho[4][4] = {
          {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
      GXSetProjectionMatrix(kOrtho, 1);
      pollution.perform(0x2000008);
      resetZ3DPort();
    });
    ASSERT_EQ(image.width, 640u);
    expectRed(image, kW, kH, 1, [&](int x, int y) {
      const bool inside = x >= kC0 && x < kC0 + kCols && y >= kR0 && y < kR0 + kRows;
      int want = inside && c.inside >= 0 ? c.inside : std::max(texels[y * kW + x] - 2, 0);
      if (x >= kDecal[0] && x < kDecal[0] + kDecal[2] && y >= kDecal[1] && y < kDecal[1] + kDecal[3])
        want = blend(255, 20, want);
      return want;
    });
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A model queued by entryModel is drawn into its layer in the update: calculated under the layer's
// top-down view (x from minX, z from minZ, 32 units a cell) into the layer's packets, drawn after
// the fade, and the 3D library's view and buffers are the scene's again afterwards. The model is a
// floor 128 units each way around the origin, unlit, its texture's left half (x < 0) one colour
// and its right half another: on the layer it covers columns 4 to 11 and rows 0 to 7.
TEST_F(GoopGpuTest, AQueuedModelIsDrawnOntoItsCellsThroughTheLayersView) {
  namespace fm = kvr::fixtures::map;
  constexpr float kMinX = -256.0f, kMinZ = -128.0f;
  const std::array<std::uint8_t, 4> left = {60, 0, 0, 255}, right = {200, 0, 0, 255};
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  builder.addFile(builder.addDirectory(map, "map"), "map.bmd",
                  kvr::fixtures::model::model_file(fm::terrain_model(fm::terrain_floor(128.0f, 0.0f, left, right))));
  Mounted scene(builder);
  ASSERT_TRUE(scene.ok());
  // The texture matrices' calculation reads the sine table.
  ASSERT_TRUE(gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12));
  TMapModelManager models("terrain");
  ::testing::internal::CaptureStdout();
  models.createTerrain();
  ::testing::internal::GetCapturedStdout();
  auto* model = static_cast<TMapModel*>(models.mModels[0]);
  ASSERT_NE(model->mAnmModel, nullptr);
  Z3DModelInstance* instance = model->mAnmModel->mModel;
  ASSERT_NE(instance, nullptr);

  kvr::fixtures::GoopLayer layer;
  layer.flags = 2;
  layer.minU = kMinX, layer.minV = kMinZ, layer.maxU = kMinX + kW * 32.0f, layer.maxV = kMinZ + kH * 32.0f;
  layer.log2Width = 5, layer.log2Height = 4;
  Bytes table = kvr::fixtures::goop_table({layer});
  gApplication.mCurArea = 2;
  gApplication.mCurScenario = 0;
  ::testing::internal::CaptureStdout();
  TPollution pollution("goop");
  const bool loaded = pollution.loadTable(table.data(), static_cast<uint32_t>(table.size()));
  const std::string report = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded) << report;
  const Bytes texels = ramp();
  const Bytes tiled = goop_tiled(texels, kW, kH);
  std::copy(tiled.begin(), tiled.end(), pollution.layer(0)->mTexels);
  pollution.entryModel(instance);
  ASSERT_EQ(pollution.mRenderer.mModelCount, 1);

  Z3DPacketBuffer scenePackets;
  ASSERT_TRUE(scenePackets.setup(1));
  Mtx sceneView;
  MTXMakeTranslation(sceneView, 1.0f, 2.0f, 3.0f);
  const Image image = draw_frame([&] {
    Z3DPort().callDisplayList = GXInvokeDisplayList;
    gZ3DSys.resetDrawState();
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    std::memcpy(gZ3DSys.mViewMatrix, sceneView, sizeof sceneView);
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &scenePackets;
    pollution.perform(0x2000008);
    resetZ3DPort();
  });
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(gZ3DSys.mOpaqueBuffer, &scenePackets);
  EXPECT_EQ(gZ3DSys.mTranslucentBuffer, &scenePackets);
  EXPECT_EQ(std::memcmp(gZ3DSys.mViewMatrix, sceneView, sizeof sceneView), 0);
  EXPECT_EQ(pollution.mRenderer.mModelCount, 0) << "the queue outlived the last layer's update";
  expectRed(image, kW, kH, 1, [&](int x, int y) {
    const bool inside = x >= 4 && x < 12 && y < 8;
    return inside ? int{x < 8 ? left[0] : right[0]} : std::max(texels[y * kW + x] - 2, 0);
  });
  scenePackets.release();
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
