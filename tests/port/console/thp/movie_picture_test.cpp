// The movie frame's quad on the software Vulkan device: a decoded synthetic frame drawn through
// the GX path and read back, against the full-range YCbCr conversion of the same planes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/vi.h"
#include "port/console/thp/thp_decode.h"
#include "port/movie_draw.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

namespace fx = fixtures::thp;
using gxgpu::Image;

class MoviePictureTest : public gxgpu::GxGpuTest {};

struct DecodedFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> y, u, v;  // tiled, as the player hands them up

  port::thp::FramePlanes planes() const { return {y.data(), u.data(), v.data(), width, height}; }
  // The plane samples at picture pixel (px, py), chroma at half resolution.
  void sample(std::uint32_t px, std::uint32_t py, int yuv[3]) const {
    yuv[0] = y[THPTiledOffset(width, px, py)];
    yuv[1] = u[THPTiledOffset(width / 2, px / 2, py / 2)];
    yuv[2] = v[THPTiledOffset(width / 2, px / 2, py / 2)];
  }
};

DecodedFrame decode(const fx::Picture& picture) {
  DecodedFrame f;
  f.width = picture.width;
  f.height = picture.height;
  f.y.resize(THPPlaneBytes(f.width, f.height));
  f.u.resize(THPPlaneBytes(f.width / 2, f.height / 2));
  f.v.resize(f.u.size());
  const fx::Bytes data = fx::movie_frame(picture);
  const THPPlanes planes{f.y.data(), f.u.data(), f.v.data(), static_cast<std::uint32_t>(f.y.size()),
                         static_cast<std::uint32_t>(f.u.size())};
  EXPECT_EQ(THPDecodeFrame(data.data(), static_cast<std::uint32_t>(data.size()), planes, f.width, f.height),
            kTHPDecodeOk);
  return f;
}

// Full-range YCbCr to RGB, rounded and clamped.
void reference_rgb(const int yuv[3], std::uint8_t rgb[3]) {
  const float y = static_cast<float>(yuv[0]);
  const float cb = static_cast<float>(yuv[1] - 128);
  const float cr = static_cast<float>(yuv[2] - 128);
  const float out[3] = {y + 1.402f * cr, y - 0.344136f * cb - 0.714136f * cr, y + 1.772f * cb};
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::lround(std::clamp(out[i], 0.0f, 255.0f)));
}

// The scene as the quad should leave it: the clear colour, and inside the quad the reference
// colour of the nearest picture pixel.
Image expected_scene(const Image& like, const DecodedFrame& frame, const port::thp::FrameQuad& quad) {
  Image e{like.width, like.height, std::vector<std::uint8_t>(like.rgba.size())};
  for (std::uint32_t py = 0; py < e.height; ++py) {
    for (std::uint32_t px = 0; px < e.width; ++px) {
      std::uint8_t* p = e.at(px, py);
      std::memcpy(p, gxgpu::kClear, 4);
      const auto dx = static_cast<std::int64_t>(px) - quad.x;
      const auto dy = static_cast<std::int64_t>(py) - quad.y;
      if (dx < 0 || dy < 0 || dx >= quad.width || dy >= quad.height) continue;
      int yuv[3];
      frame.sample(static_cast<std::uint32_t>((dx * 2 + 1) * frame.width / (2 * quad.width)),
                   static_cast<std::uint32_t>((dy * 2 + 1) * frame.height / (2 * quad.height)), yuv);
      reference_rgb(yuv, p);
    }
  }
  return e;
}

// The quad at a place and size of its own, with the frame-buffer set-up of a 640 x 480 render
// mode and without one (the fixture's 640 x 480 projection and viewport in place).
TEST_F(MoviePictureTest, FrameMatchesTheYCbCrConversionOfItsPlanes) {
  GXRenderModeRecord mode{};
  mode.fbWidth = 640;
  mode.efbHeight = 480;
  mode.xfbHeight = 480;
  const struct {
    const char* name;
    const GXRenderModeRecord* mode;
    port::thp::FrameQuad quad;
    std::uint32_t seed;
  } cases[] = {
      {"render mode, one pixel a sample", &mode, {40, 24, 64, 48}, 1},
      {"render mode, doubled", &mode, {301, 203, 128, 96}, 2},
      {"no render mode", nullptr, {500, 400, 64, 48}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedFrame frame = decode(fx::busy_picture(64, 48, c.seed));
    const Image image = draw_frame([&] { port::draw_movie_frame(c.mode, frame.planes(), c.quad); });
    ASSERT_EQ(image.width, 640u);
    // Within 3 of 255: the conversion's constants are 8-bit and its sums 10-bit.
    EXPECT_TRUE(gxgpu::images_match(image, expected_scene(image, frame, c.quad), 3,
                                    std::string("movie_") + std::to_string(c.seed)));
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
