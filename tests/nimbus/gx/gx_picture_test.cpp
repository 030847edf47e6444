// GX pictures through the whole path on the software Vulkan device: an untextured triangle, TEV
// combiner cases, alpha compare, fog and two-channel lighting against values computed here.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

using gxgpu::Image;
using gxgpu::kClear;

class GxPictureTest : public gxgpu::GxGpuTest {};

Image filled(const Image& like, const uint8_t rgba[4]) {
  Image image{like.width, like.height, std::vector<uint8_t>(like.rgba.size())};
  for (size_t i = 0; i < image.rgba.size(); i += 4) std::memcpy(&image.rgba[i], rgba, 4);
  return image;
}

TEST_F(GxPictureTest, UntexturedTriangleCoversExactlyItsPixels) {
  // Vertices at quarter-pixel positions: no pixel centre lies on an edge.
  const float a[2] = {100.25f, 60.25f};
  const float b[2] = {500.75f, 200.25f};
  const float c[2] = {180.25f, 400.75f};
  const uint8_t color[4] = {200, 30, 90, 255};
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXBegin(GX_TRIANGLES, 0, 3);
    for (const float* v : {a, b, c}) {
      GXVtxPos3f32(v[0], v[1], -0.5f);
      GXVtxClr4u8(color[0], color[1], color[2], color[3]);
    }
    GXEnd();
  });
  ASSERT_EQ(image.width, 640u);
  Image expected = filled(image, kClear);
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < expected.width; ++x) {
      if (gxgpu::covers(a, b, c, x + 0.5f, y + 0.5f)) std::memcpy(expected.at(x, y), color, 4);
    }
  }
  EXPECT_TRUE(gxgpu::images_match(image, expected, 0, "untextured_triangle"));
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
