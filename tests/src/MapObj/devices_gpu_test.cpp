// The balance's ropes drawn on the software Vulkan device through its own draw pass: seen from the
// front, each rope is a band of the rope texture's colour from its start above the pan up to the
// anchors' height, around its anchor, with the background beside, above and below it, whatever
// GX state earlier drawing left. Expected pixels are worked out here from the balance's sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/Devices.h"
#include "MapObj/HangingBridge.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/MapObj/device_draw_rules.h"
#include "tests/src/MapObj/gpu_picture.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/layout/layout_samples.h"

namespace devices_gpu_test {

KVR_TEST_ROOT_HEAP();
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

class DevicesGpuTest : public gxgpu::GxGpuTest {};

// From the front at a fifth of the size: column = 320 + x / 5, row = 400 - y / 5.
constexpr float kView[3][4] = {{0.2f, 0, 0, 320.0f}, {0, -0.2f, 0, 400.0f}, {0, 0, 1, -100.0f}};
constexpr std::uint8_t kRope[4] = {200, 120, 40, 255};

TEST_F(DevicesGpuTest, TheBalancesRopesShowAsBandsOfTheRopeTexture) {
  ASSERT_TRUE(kSineTable);
  kvr::fixtures::ArchiveBuilder builder("scene");
  const std::size_t folder = builder.addDirectory(0, "mapobj");
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), kRope, kRope + 4);
  builder.addFile(folder, "cogwheel_rope.bti", kvr::fixtures::rgba8_image(2, 2, texels));
  Mounted archive(builder);
  ASSERT_TRUE(archive.ok());

  // A balance at (0, 1500, 0), yaw 0, its beam halfway (offset 1975): both pans' model bases at
  // 1500 - 1975 = -475, the plate's rope from 125 up to 1500, the pot's from 725.
  Cogwheel balance("balance");
  CogwheelPan plate("plate"), pot("pot");
  balance.mPosition = {0.0f, 1500.0f, 0.0f};
  balance.mPlateAnchor = {800.0f, 1500.0f, 0.0f};
  balance.mPotAnchor = {-800.0f, 1500.0f, 0.0f};
  balance.mBeamOffset = 1975.0f;
  plate.mPosition = {800.0f, -475.0f, 0.0f};
  pot.mPosition = {-800.0f, -475.0f, 0.0f};
  balance.mPlate = &plate;
  balance.mPot = &pot;
  balance.mRope = makeRopeTexture(ZCOFileLoader::getResourceByPath("/scene/mapObj/cogwheel_rope.bti"));
  ASSERT_NE(balance.mRope, nullptr);

  TGfxContext context{};
  std::memcpy(context.view, kView, sizeof kView);
  const gxgpu::Image image = draw_frame([&] {
    GXSetProjectionMatrix(mapobj_gpu::kPixelOrtho, 1);
    mapobj_gpu::leave_other_state(mapobj_gpu::Fog::kUntouched);
    balance.perform(kZSGPassDraw, context);
  });
  ASSERT_GE(image.width, 640u);
  ASSERT_GE(image.height, 480u);
  EXPECT_TRUE(problems().empty()) << problems().front();

  // Each rope from its start above its pan's model base up to the anchors; the plate's at x 800
  // (columns 478..482), the pot's at -800 (158..162).
  namespace rules = device_draw_rules;
  const double top = 1500.0, plateLow = -475.0 + rules::kPlateRopeStart, potLow = -475.0 + rules::kPotRopeStart;
  const auto column = [](double x) { return static_cast<int>(std::lround(320.0 + x / 5.0)); };
  const auto row = [](double y) { return static_cast<int>(std::lround(400.0 - y / 5.0)); };
  using mapobj_gpu::Probe;
  const std::uint8_t(&clear)[4] = gxgpu::kClear;
  const int plateX = column(rules::kPanApart), potX = column(-rules::kPanApart);
  const int plateLeft = column(rules::kPanApart - rules::kRopeHalfX) - 6;
  const int plateRight = column(rules::kPanApart + rules::kRopeHalfX) + 6;
  const int potLeft = column(-rules::kPanApart - rules::kRopeHalfX) - 6;
  const int potRight = column(-rules::kPanApart + rules::kRopeHalfX) + 6;
  const Probe probes[] = {
      {plateX, row(top) + 10, kRope, "the plate's rope near the anchor"},
      {plateX, row((plateLow + top) / 2.0), kRope, "the plate's rope halfway"},
      {plateX, row(plateLow) - 7, kRope, "the plate's rope near its start"},
      {plateX, row(plateLow) + 10, clear, "below the plate's rope: 600 above the plate"},
      {plateX, row(top) - 10, clear, "above the anchors"},
      {plateLeft, row((plateLow + top) / 2.0), clear, "left of the plate's rope"},
      {plateRight, row((plateLow + top) / 2.0), clear, "right of the plate's rope"},
      {potX, row(top) + 10, kRope, "the pot's rope near the anchor"},
      {potX, row(potLow) - 7, kRope, "the pot's rope near its start"},
      {potX, row(potLow) + 10, clear, "below the pot's rope: 1200 above the pot"},
      {potLeft, row((potLow + top) / 2.0), clear, "left of the pot's rope"},
      {potRight, row((potLow + top) / 2.0), clear, "right of the pot's rope"},
      {320, 200, clear, "between the ropes"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(mapobj_gpu::pixel_is(image, p.x, p.y, p.colour, p.what));
  if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, "devices_gpu.actual.bmp");
  balance.mPlate = balance.mPot = nullptr;
}

}  // namespace devices_gpu_test
