// Flags drawn on the software Vulkan device: a flag seen side on shows its group's texture upright
// (t 1 at the bottom row, s 0 at the pole) over exactly the grid's rectangle, texels of alpha 0
// fail the alpha test, a group without its texture file draws plain white, and the picture does
// not depend on the GX state left by earlier drawing. Expected pixels are worked out here from
// the grid's sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/MapObjFlag.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/MapObj/gpu_picture.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/layout/layout_samples.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace flag_gpu_test {

KVR_TEST_ROOT_HEAP();
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

class FlagGpuTest : public gxgpu::GxGpuTest {};

// Side on: world z runs right from pixel column 200, world y up from pixel row 350, and the
// cloth's sideways bend (x) only changes the depth.
constexpr float kView[3][4] = {{0, 0, 1, 200.0f}, {0, -1, 0, 350.0f}, {1, 0, 0, -100.0f}};

// The texture's quarters, texel rows from the top: pole-side top red, free-edge top green,
// pole-side bottom blue, free-edge bottom yellow with alpha 0.
constexpr std::uint8_t kRed[4] = {255, 0, 0, 255};
constexpr std::uint8_t kGreen[4] = {0, 255, 0, 255};
constexpr std::uint8_t kBlue[4] = {0, 0, 255, 255};
constexpr std::uint8_t kClearYellow[4] = {255, 255, 0, 0};
constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};

std::vector<std::uint8_t> quarters() {
  std::vector<std::uint8_t> rgba(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kClearYellow);
      std::memcpy(&rgba[(y * 4 + x) * 4], c, 4);
    }
  }
  return kvr::fixtures::rgba8_image(4, 4, rgba, 1);
}

TEST_F(FlagGpuTest, AFlagShowsItsTextureUprightOverItsGrid) {
  ASSERT_TRUE(kSineTable);
  kvr::fixtures::ArchiveBuilder builder("scene");
  // Archive names are stored in lower case; the game's paths find them in any case.
  const std::size_t folder = builder.addDirectory(0, "mapobj");
  builder.addFile(folder, "flagsun.bti", quarters());
  Mounted archive(builder);
  ASSERT_TRUE(archive.ok());

  ::testing::internal::CaptureStdout();
  auto manager = std::make_unique<MapObjFlagManager>("flags");
  // Scale (1, 3, 2): 3 rows at y 0, 100, 200 and 4 columns at z 0, 50, 100, 150.
  auto sun = std::make_unique<MapObjFlag>("sun");
  sun->mScale = {1.0f, 3.0f, 2.0f};
  ASSERT_TRUE(sun->setup("flagSun"));
  // The same grid 180 to the pole side: no texture file, so plain white.
  auto white = std::make_unique<MapObjFlag>("white");
  white->mScale = {1.0f, 3.0f, 2.0f};
  white->mPosition = {0.0f, 0.0f, -180.0f};
  ASSERT_TRUE(white->setup("flagWhite"));
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("/scene/mapObj/flagWhite.bti is missing"), std::string::npos) << said;
  EXPECT_EQ(said.find("flagSun"), std::string::npos) << said;
  ASSERT_EQ(sun->mRows, 3);
  ASSERT_EQ(sun->mColumns, 4);
  // The wind bends the cloth sideways, which side on moves only the depth.
  sun->mPhase = white->mPhase = 0.0f;
  TGfxContext context{};
  for (int n = 0; n < 5; ++n) manager->perform(kZSGPassCalc, context);
  ASSERT_NE(sun->mPoints[2][3].x, 0.0f);

  std::memcpy(context.view, kView, sizeof kView);
  const gxgpu::Image image = draw_frame([&] {
    GXSetProjectionMatrix(mapobj_gpu::kPixelOrtho, 1);
    mapobj_gpu::leave_other_state(mapobj_gpu::Fog::kLeft);
    manager->perform(kZSGPassDraw, context);
  });
  ASSERT_EQ(image.width, 640u);
  ASSERT_GE(image.height, 480u);
  EXPECT_TRUE(problems().empty()) << problems().front();

  // The sun flag covers columns 200..350 (z 0..150) and rows 150..350 (y 200..0). s = z / 150
  // crosses one half at z 75 (column 275); t = 1 - y / 200 crosses one half at y 100 (row 250).
  using mapobj_gpu::Probe;
  const std::uint8_t(&clear)[4] = gxgpu::kClear;
  const Probe probes[] = {
      {230, 180, kRed, "top at the pole"},
      {320, 180, kGreen, "top at the free edge"},
      {230, 320, kBlue, "bottom at the pole"},
      {320, 320, clear, "bottom at the free edge: alpha 0 fails the alpha test"},
      {272, 200, kRed, "just before s one half"},
      {278, 200, kGreen, "just after s one half"},
      {230, 247, kRed, "just above t one half"},
      {230, 253, kBlue, "just below t one half"},
      {202, 152, kRed, "inside the top pole corner"},
      {202, 148, clear, "above the top row"},
      {347, 152, kGreen, "inside the top free corner"},
      {353, 152, clear, "beyond the free edge"},
      {202, 347, kBlue, "inside the bottom row"},
      {202, 353, clear, "below the bottom row"},
      {185, 250, clear, "between the flags"},
      // The white flag: columns 20..170.
      {22, 152, kWhite, "the white flag's top pole corner"},
      {167, 347, kWhite, "the white flag's bottom free corner"},
      {90, 250, kWhite, "the white flag's middle"},
      {17, 250, clear, "before the white flag's pole"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(mapobj_gpu::pixel_is(image, p.x, p.y, p.colour, p.what));
  if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "map_obj_flag_gpu.actual.bmp");
}

}  // namespace flag_gpu_test
