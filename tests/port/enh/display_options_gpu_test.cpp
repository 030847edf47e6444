// The display settings as the graphics layer draws them, on the software Vulkan device: the
// vertical filter of frame-buffer copies, and trilinear and anisotropic filtering of a minified
// mipmapped texture.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "port/later_subsystems.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using gxgpu::Image;

// An 8 x 8 texture of grey 100 whose smaller levels are grey 130 (4 x 4) and 70 (2 x 2, 1 x 1),
// close enough to a reduction of the level above that the levels count as one picture; the game
// sets it up with linear filtering and the nearest level, and no anisotropy of its own.
std::vector<uint8_t> three_greys() {
  std::vector<uint8_t> data;
  for (uint32_t size : {8u, 4u, 2u, 1u}) {
    const uint8_t grey = size == 8 ? 100 : size == 4 ? 130 : 70;
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < size * size; ++i) rgba.insert(rgba.end(), {grey, grey, grey, 255});
    const std::vector<uint8_t> level = fixtures::encode_gx_texels(GX_TF_RGBA8, size, size, rgba);
    data.insert(data.end(), level.begin(), level.end());
  }
  return data;
}

class DisplayOptionsGpuTest : public gxgpu::GxGpuTest {
 protected:
  void TearDown() override {
    port::gx::set_copy_filter(true);
    port::gx::set_texture_filtering(0, false);
    gxgpu::GxGpuTest::TearDown();
  }

  // That texture over the 640 x 480 viewport, `sx` texels a pixel across and `sy` down.
  Image draw_three_greys(std::vector<uint8_t>& data, float sx, float sy) {
    const float s = 640.0f * sx / 8.0f, t = 480.0f * sy / 8.0f;
    GXTextureObject obj;
    return draw_frame([&] {
      gxgpu::describe_textured();
      GXSetupTexObj(&obj, data.data(), 8, 8, GX_TF_RGBA8, 1, 1, true);
      GXSetupTexObjLOD(&obj, 3, 1, 0.0f, 3.0f, 0.0f, false, false, 0);  // linear, nearest level
      GXUploadTexObj(&obj, 0);
      GXBegin(GX_QUADS, 0, 4);
      const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, s, 0}, {640, 480, s, t}, {0, 480, 0, t}};
      for (const auto& v : corners) {
        GXVtxPos3f32(v[0], v[1], -0.5f);
        GXVtxTex2f32(v[2], v[3]);
      }
      GXEnd();
    });
  }
};

::testing::AssertionResult rgb_near(const Image& image, uint32_t x, uint32_t y, const int (&rgb)[3], int tolerance) {
  const uint8_t* p = image.at(x, y);
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int{p[c]} - rgb[c]) > tolerance) {
      return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << image.pixel(x, y) << ", expected "
                                           << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
  }
  return ::testing::AssertionSuccess();
}

// Red above row 240 and blue from it, copied with the game's vertical filter (taps 8, 8, 10, 12,
// 10, 8, 8: 16/64 of the line above, 32/64 of the line itself, 16/64 of the line below) and drawn
// back one texel a pixel. With the filter the two lines at the edge mix: row 239 is 3/4 red and 1/4
// blue, 191.25 and 63.75 of 255; row 240 the other way round. Without it the edge stays sharp.
TEST_F(DisplayOptionsGpuTest, TheCopyFilterSettingBlursCopiesOrNot) {
  alignas(32) static uint8_t destination[640 * 480 * 4];
  static const uint8_t kNoPattern[12][2] = {};
  static const uint8_t kTaps[7] = {8, 8, 10, 12, 10, 8, 8};
  struct Case {
    bool filter;
    int row238[3], row239[3], row240[3], row241[3];
  } cases[] = {
      {true, {255, 0, 0}, {191, 0, 64}, {64, 0, 191}, {0, 0, 255}},
      {false, {255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter ? "filtered" : "unfiltered");
    port::gx::set_copy_filter(c.filter);
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      const uint8_t blue[4] = {0, 0, 255, 255};
      gxgpu::full_quad(blue);
      GXBegin(GX_QUADS, 0, 4);
      const float top[4][2] = {{0, 0}, {640, 0}, {640, 240}, {0, 240}};
      for (const auto& v : top) {
        GXVtxPos3f32(v[0], v[1], -0.5f);
        GXVtxClr4u8(255, 0, 0, 255);
      }
      GXEnd();
      GXSetCopyFilter(false, kNoPattern, true, kTaps);
      GXSetTexCopySource(0, 0, 640, 480);
      GXSetTexCopyTarget(640, 480, GX_TF_RGBA8, 0);
      GXCopyTex(destination, 1);
      gxgpu::describe_textured();
      GXTextureObject obj;
      GXSetupTexObj(&obj, destination, 640, 480, GX_TF_RGBA8, 0, 0, false);
      GXSetupTexObjLOD(&obj, 0, 0, 0.0f, 0.0f, 0.0f, false, false, 0);
      GXUploadTexObj(&obj, 0);
      GXBegin(GX_QUADS, 0, 4);
      const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 480, 1, 1}, {0, 480, 0, 1}};
      for (const auto& v : corners) {
        GXVtxPos3f32(v[0], v[1], -0.5f);
        GXVtxTex2f32(v[2], v[3]);
      }
      GXEnd();
    });
    ASSERT_GE(image.height, 480u);
    for (uint32_t x : {0u, 320u, 639u}) {
      EXPECT_TRUE(rgb_near(image, x, 238, c.row238, 1));
      EXPECT_TRUE(rgb_near(image, x, 239, c.row239, 1));
      EXPECT_TRUE(rgb_near(image, x, 240, c.row240, 1));
      EXPECT_TRUE(rgb_near(image, x, 241, c.row241, 1));
    }
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

struct FilterCase {
  std::uint16_t anisotropy;
  bool trilinear;
  int grey;
};

void expect_grey(const Image& image, const FilterCase& c) {
  ASSERT_GE(image.height, 480u);
  const int grey[3] = {c.grey, c.grey, c.grey};
  for (uint32_t y : {10u, 240u, 470u}) {
    for (uint32_t x : {10u, 321u, 630u}) EXPECT_TRUE(rgb_near(image, x, y, grey, 2));
  }
}

std::string name(const FilterCase& c) {
  return "anisotropy " + std::to_string(c.anisotropy) + (c.trilinear ? ", trilinear" : "");
}

// 2^0.75 = 1.6818 texels a pixel both ways: level of detail 0.75. The nearest level is 1 (130); a
// blend of levels 0 and 1 gives 0.25 x 100 + 0.75 x 130 = 122.5. "1x" and the game's own choice
// keep the nearest level unless trilinear filtering is on.
TEST_F(DisplayOptionsGpuTest, TrilinearFilteringBlendsTheLevelsOfAMinifiedTexture) {
  std::vector<uint8_t> data = three_greys();
  const FilterCase cases[] = {{0, false, 130}, {0, true, 122}, {1, false, 130}, {1, true, 122}};
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(name(c));
    port::gx::set_texture_filtering(c.anisotropy, c.trilinear);
    expect_grey(draw_three_greys(data, 1.68179283f, 1.68179283f), c);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A surface seen at a slant: 1 texel a pixel across, 4 down. Without anisotropy the longer side
// chooses the level: log2 4 = 2, grey 70. With a maximum anisotropy of N the level is
// log2(4 / min(4, N)), blended (anisotropic filtering filters every way linearly): N = 2 gives
// level 1 (130), 4 and more level 0 (100).
TEST_F(DisplayOptionsGpuTest, AnisotropySharpensASlantedTexture) {
  std::vector<uint8_t> data = three_greys();
  const FilterCase cases[] = {{0, false, 70}, {1, false, 70}, {2, false, 130}, {4, false, 100}, {16, false, 100},
                              {0, true, 70}};
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(name(c));
    port::gx::set_texture_filtering(c.anisotropy, c.trilinear);
    expect_grey(draw_three_greys(data, 1.0f, 4.0f), c);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
