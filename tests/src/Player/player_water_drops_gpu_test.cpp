// The drops drawn on the software Vulkan device: a frame with a flying drop and a drop on a wall
// differs from a dry frame only inside the two projected squares, where the colours are the body
// tint blended over the clear colour and the sticker added to it, worked out here by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Map/MapCollision.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

const auto* const kHeap = ::testing::AddGlobalTestEnvironment(new kvr_test::RootHeapEnvironment);
using M = TModelWaterManager;

class WaterDropsGpuTest : public gxgpu::GxGpuTest {};

// One unit per pixel from the top-left corner (view y is the pixel row); view depth -100 lands at
// -0.5 in the depth range.
constexpr float kOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, 1.0f / 200.0f, 0}, {0, 0, 0, 1.0f}};
constexpr float kView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

TEST_F(WaterDropsGpuTest, DropsChangeTheFrameOnlyWhereTheyAreDrawn) {
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = nullptr;
  auto m = std::make_unique<M>();
  std::uint8_t name[] = {0, 1, 0, 4, 'd', 'r', 'o', 'p'};
  ZSPMemoryInputStream stream(name, sizeof name);
  ::testing::internal::CaptureStdout();
  m->load(stream);
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  const auto frame = [&] {
    return draw_frame([&] {
      GXSetProjectionMatrix(kOrtho, 1);
      m->prepareDraw(kView);
      m->drawStickers(context);
      m->drawDrops(context);
    });
  };
  const gxgpu::Image dry = frame();
  ASSERT_GT(dry.width, 0u);

  TWaterEmitParams e;
  e.mNum.set(2);
  e.mSize.set(40.0f);
  ASSERT_EQ(m->emitWater(e), 2);
  // A flying drop at pixel (320, 240): a square of half-width 40 × 0.5 × 1.414 = 28.28.
  m->mPos[0] = {320.0f, 240.0f, -100.0f};
  m->mVel[0] = {0.0f, 0.0f, 0.0f};
  m->mLife[0] = 200.0f;
  // A drop on a wall facing the eye at pixel (100, 100): life 256 and size 20 scale the sticker's
  // unit square to 20 each way.
  TCollisionTriangle wall;
  wall.mNormal = {0.0f, 0.0f, 1.0f};
  m->mFlags[1] = static_cast<std::uint16_t>((m->mFlags[1] & ~M::kStateMask) | M::kSticking);
  m->mSurface[1] = &wall;
  m->mPos[1] = {100.0f, 100.0f, -100.0f};
  m->mSize[1] = 20.0f;
  m->mLife[1] = 256.0f;
  const gxgpu::Image wet = frame();
  ASSERT_EQ(wet.width, dry.width);

  // Outside the two squares (a pixel of margin for rasterisation) nothing changed.
  const auto inside = [](int x, int y, float cx, float cy, float h) {
    return x >= cx - h - 1 && x <= cx + h + 1 && y >= cy - h - 1 && y <= cy + h + 1;
  };
  int changed = 0;
  for (int y = 0; y < static_cast<int>(wet.height); ++y)
    for (int x = 0; x < static_cast<int>(wet.width); ++x) {
      if (inside(x, y, 320.0f, 240.0f, 28.28f) || inside(x, y, 100.0f, 100.0f, 20.0f)) continue;
      for (int c = 0; c < 3; ++c) changed += wet.at(x, y)[c] != dry.at(x, y)[c];
    }
  EXPECT_EQ(changed, 0);
  // The flying drop: juice 0's body (60, 70, 120) at its alpha 20 plus the drop alpha 80 = 100
  // over the clear grey 64: 60 × 100/255 + 64 × 155/255 = 62.4, 70 → 66.4, 120 → 86.0.
  const std::uint8_t* drop = wet.at(320, 240);
  EXPECT_NEAR(drop[0], 62, 1);
  EXPECT_NEAR(drop[1], 66, 1);
  EXPECT_NEAR(drop[2], 86, 1);
  EXPECT_NEAR(wet.at(300, 220)[0], 62, 1) << "the whole square";
  // The wall's sticker: its grey 128 added to the clear 64.
  const std::uint8_t* sticker = wet.at(100, 100);
  EXPECT_NEAR(sticker[0], 192, 1);
  EXPECT_NEAR(sticker[1], 192, 1);
  EXPECT_NEAR(sticker[2], 192, 1);
  EXPECT_EQ(wet.at(60, 100)[0], gxgpu::kClear[0]) << "beyond the sticker's half-width of 20";
  gPlayerCurrent = savedPlayer;
}

}  // namespace
