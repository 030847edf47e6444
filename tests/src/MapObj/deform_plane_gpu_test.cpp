// The rock plane drawn on the software Vulkan device, seen from straight above: a white texture
// shows the lighting alone, the grey ambient 70 plus the white light's clamped diffuse from
// (20000, 20000, 20000) in view space, over exactly the grid's square; a pound's pit is brighter on
// its wall facing the light and darker on the other; the picture does not depend on the GX state
// left by earlier drawing. Expected pixels are worked out here from the grid and the light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MapObj/DeformPlane.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/MapObj/device_draw_rules.h"
#include "tests/src/MapObj/gpu_picture.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/layout/layout_samples.h"
#include "tools/fixtures/map/height_map_writer.h"
#include "tools/fixtures/map/map_object_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace deform_plane_gpu_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

class PlaneGpuTest : public gxgpu::GxGpuTest {};

// Pixel 51: the plane's points stand 600 over its placement at y 100.
constexpr float kFlatY = 700.0f;
// From above: view x is world x, view y world z, view z world y less 720 (so the flat plane lies at
// view depth -20, a pound's pit deeper). The projection gives 0.07 pixels a unit around the centre.
constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, -(kFlatY + 20.0f)}};
constexpr float kScale = 0.07f;
constexpr float kOrtho[4][4] = {
    {2.0f * kScale / 640.0f, 0, 0, 0}, {0, -2.0f * kScale / 480.0f, 0, 0}, {0, 0, 1.0f / 200.0f, 0}, {0, 0, 0, 1.0f}};

int column(float x) { return static_cast<int>(std::lround(320.0f + kScale * x)); }
int row(float z) { return static_cast<int>(std::lround(240.0f + kScale * z)); }
float gridX(int c) { return static_cast<float>(device_draw_rules::plane_grid(c)); }

// The lit grey of a flat point at (x, z), at view depth -20 with the up normal (view +z), times the
// white texture.
int flatGrey(float x, float z) {
  return device_draw_rules::plane_channel(device_draw_rules::plane_lit({x, z, -20.0}, {0.0, 0.0, 1.0}), 255);
}

::testing::AssertionResult greyIs(const gxgpu::Image& image, int x, int y, int want, const char* what) {
  const std::uint8_t* p = image.at(x, y);
  for (int c = 0; c < 3; ++c)
    if (p[c] < want - 2 || p[c] > want + 2)
      return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << "): expected grey " << want
                                           << ", got " << image.pixel(x, y);
  return ::testing::AssertionSuccess();
}

TEST_F(PlaneGpuTest, FromAboveItShowsItsLightingOverItsSquareAndItsPitsShade) {
  Stage stage(false);
  fx::ArchiveBuilder builder("scene");
  const size_t folder = builder.addDirectory(builder.addDirectory(0, "map"), "map");
  builder.addFile(folder, "rockplane.bti", fx::rgba8_image(4, 4, std::vector<std::uint8_t>(64, 255)));
  builder.addFile(folder, "rockplane.bmp", fx::flat_height_map_bmp(64, 64, 51));
  Mounted archive(builder);
  ASSERT_TRUE(archive.ok());
  SceneBlock block("RockPlane", "plane");
  fx::scene_position(block, 0.0f, 100.0f, 0.0f);
  block.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  fx::scene_light_map(block, {});
  SceneBlock root("GroupObj", "root");
  root.child(block);
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  auto* plane = stage.find<MapObjHeightPlane>("plane");
  ASSERT_NE(plane, nullptr) << stage.mReport;
  ASSERT_TRUE(plane->present()) << stage.mReport;
  ASSERT_EQ(plane->height(0, 0), kFlatY);
  // A pound on the point (31, 31): it sinks 100, its right and lower neighbours 50.
  plane->sink(gridX(31), gridX(31), MapObjHeightPlane::kPoundSink);

  TGfxContext context{};
  std::memcpy(context.view, kView, sizeof kView);
  const gxgpu::Image image = draw_frame([&] {
    GXSetProjectionMatrix(kOrtho, 1);
    mapobj_gpu::leave_other_state(mapobj_gpu::Fog::kLeft);
    plane->perform(kZSGPassDraw, context);
  });
  ASSERT_EQ(image.width, 640u);
  ASSERT_GE(image.height, 480u);
  EXPECT_TRUE(problems().empty()) << problems().front();

  const int clear = gxgpu::kClear[0];
  // The grid's square: columns 96..537 (x -3200..3100) and rows 16..457 (z -3200..3100).
  struct Probe {
    int x, y;
    int grey;
    const char* what;
  } probes[] = {
      {column(gridX(10)), row(gridX(10)), flatGrey(gridX(10), gridX(10)), "a flat point near the first corner"},
      {column(gridX(50)), row(gridX(20)), flatGrey(gridX(50), gridX(20)), "a flat point to the right"},
      {column(gridX(12)), row(gridX(55)), flatGrey(gridX(12), gridX(55)), "a flat point near the far side"},
      {column(-3200.0f) + 2, 240, flatGrey(-3180.0f, 0.0f), "just inside the left edge"},
      {column(-3200.0f) - 3, 240, clear, "just outside the left edge"},
      {column(3100.0f) - 2, 240, flatGrey(3080.0f, 0.0f), "just inside the right edge"},
      {column(3100.0f) + 3, 240, clear, "just outside the right edge"},
      {320, row(-3200.0f) + 2, flatGrey(0.0f, -3180.0f), "just inside the near edge"},
      {320, row(-3200.0f) - 3, clear, "just outside the near edge"},
      {320, row(3100.0f) - 2, flatGrey(0.0f, 3080.0f), "just inside the far edge"},
      {320, row(3100.0f) + 3, clear, "just outside the far edge"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(greyIs(image, p.x, p.y, p.grey, p.what));
  // The pit's left wall (at the point before it) leans toward the light, its right wall away.
  const int flat = flatGrey(gridX(30), gridX(31));
  const int lit = image.at(column(gridX(30)), row(gridX(31)))[0];
  const int shaded = image.at(column(gridX(33)), row(gridX(31)))[0];
  EXPECT_GT(lit, flat + 4) << "the wall facing the light: " << image.pixel(column(gridX(30)), row(gridX(31)));
  EXPECT_LT(shaded, flat - 4) << "the wall facing away: " << image.pixel(column(gridX(33)), row(gridX(31)));
  if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "deform_plane_gpu.actual.bmp");
}

}  // namespace deform_plane_gpu_test
