// The mirror camera's reflection texture drawn on the software Vulkan device: a quad whose texture
// coordinates come from its positions through the mirror's texture matrix shows the mirror image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Map/objects/Mirror.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

KVR_TEST_ROOT_HEAP();

using gxgpu::Image;

class MirrorPictureTest : public gxgpu::GxGpuTest {};

constexpr std::uint8_t kRed[4] = {255, 0, 0, 255}, kBlue[4] = {0, 0, 255, 255}, kGreen[4] = {0, 255, 0, 255};

// The mirror image: the left half red, the right half blue, the top 32 rows green.
std::vector<std::uint8_t> mirrorImage() {
  std::vector<std::uint8_t> rgba(256 * 256 * 4);
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t u = 0; u < 256; ++u) {
      const std::uint8_t* c = v < 32 ? kGreen : u < 128 ? kRed : kBlue;
      std::memcpy(&rgba[(v * 256 + u) * 4], c, 4);
    }
  }
  return fixtures::encode_gx_texels(5, 256, 256, rgba);
}

// The game camera's field of view times 1.3 is 90 degrees and its aspect 1, so the texture
// projection of a view-space point (X, Y, -1) is s = 0.5 X + 0.5, t = -0.5 Y + 0.5. The model
// matrix takes screen pixels to X = x / 320 - 1, Y = 1 - y / 240, Z = -1: texel (x / 640, y / 480)
// lands on pixel (x, y), the image's top rows at the top of the screen.
TEST_F(MirrorPictureTest, TheReflectionTextureCoversTheScreenUpright) {
  CPolarSubCamera game("camera");
  game.setFovy(90.0f / 1.3f);
  game.setAspect(1.0f);
  gpCamera = &game;
  TMirrorCamera mirror("mirror camera");
  ASSERT_NE(mirror.mImage, nullptr);
  const std::vector<std::uint8_t> texels = mirrorImage();
  ASSERT_EQ(texels.size(), 256u * 256u * 2u);
  std::memcpy(mirror.mImage + 32, texels.data(), texels.size());
  MTXMakeIdentity(mirror.mViewMatrix);
  const Mtx model = {{1.0f / 320.0f, 0, 0, -1}, {0, -1.0f / 240.0f, 0, 1}, {0, 0, 0, -1}};

  const Image image = draw_frame([&] {
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetColorChannelCount(0);
    GXSetTexGenCount(1);
    GXConfigureTexCoordGenDefault(0, 0, 0, 30);  // 3x4 matrix 30 over the position
    GXSetTevStageCount(1);
    GXSetTevStageSources(0, 0, 0, 0xFF);
    GXSetTevColorInputs(0, 15, 15, 15, 8);  // texture colour
    GXSetTevAlphaInputs(0, 7, 7, 7, 4);     // texture alpha
    GXSetTevColorCombine(0, 0, 0, 0, true, 0);
    GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
    mirror.loadReflectionTexture(model);
    GXBegin(GX_QUADS, 0, 4);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {640.0f, 0.0f}, {640.0f, 480.0f}, {0.0f, 480.0f}})
      GXVtxPos3f32(x, y, -0.5f);
    GXEnd();
  });
  gpCamera = nullptr;
  ASSERT_EQ(image.width, 640u);
  struct Probe {
    std::uint32_t x, y;
    const char* expected;
  } probes[] = {
      {20, 300, "255,0,0,255"},   // left edge: red (a narrower view would wrap in blue)
      {300, 300, "255,0,0,255"},  // left of the middle
      {340, 300, "0,0,255,255"},  // right of the middle
      {620, 300, "0,0,255,255"},
      {100, 40, "0,255,0,255"},   // the top rows
      {540, 40, "0,255,0,255"},
      {100, 80, "255,0,0,255"},   // just below them
      {100, 460, "255,0,0,255"},  // the bottom is not green
  };
  for (const Probe& p : probes) EXPECT_EQ(image.pixel(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
  EXPECT_TRUE(problems().empty());
}

}  // namespace
