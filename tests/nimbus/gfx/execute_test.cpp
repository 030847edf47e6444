// Execution rules that need no GPU: which copy formats are depth copies, and how a frame-buffer
// copy rectangle that reaches outside its textures is cut down to a valid copy.
#include "nimbus/gfx/execute.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace nimbus::gfx;

// Runs three rules over tables of inputs: the classification of copy formats, the limiting of
// viewports and the clamping of copy rectangles. Each case is a plain call whose results are
// compared with literal values, and the tests share no state.
TEST(ExecuteRulesTest, DepthCopyFormats) {
  // The range goes on past 0x3C, the last depth format, to 0x4F, so a format wrongly taken for
  // depth on either side shows up as well.
  for (uint32_t format = 0; format < 80; ++format) {
    const bool expected = format == 0x11 || format == 0x13 || format == 0x16 || format == 0x30 || format == 0x39 ||
                          format == 0x3A || format == 0x3C;
    EXPECT_EQ(is_depth_copy_format(format), expected) << "format " << std::hex << format;
  }
}

// Viewports a game may set that the device refuses as they stand (limit 8192: offsets from -16384
// up to 16383 past the extent).
TEST(ExecuteRulesTest, ViewportsAreKeptWithinTheDeviceBounds) {
  using V = detail::Viewport;
  // NaN compares unequal even to itself, so the == checks below fail if a field of the result is
  // still NaN.
  const float nan = std::nanf("");
  struct Case {
    V recorded, expected;
  } cases[] = {
      {{10, 20, 640, 480, 0, 1}, {10, 20, 640, 480, 0, 1}},
      {{0, 0, -640, -480, 0, 1}, {0, 0, 0, 0, 0, 1}},
      {{0, 0, 1e9f, 1e9f, 0, 1}, {0, 0, 8192, 8192, 0, 1}},
      {{1e9f, -1e9f, 100, 100, 0, 1}, {16283, -16384, 100, 100, 0, 1}},
      {{0, 0, 640, 480, -1, 2}, {0, 0, 640, 480, 0, 1}},
      {{0, 0, 640, 480, 0.75f, 0.25f}, {0, 0, 640, 480, 0.25f, 0.25f}},
      {{nan, nan, nan, nan, nan, nan}, {0, 0, 0, 0, 0, 1}},
  };
  // The offset bounds take the extent into account: with limit 8192 and width 100, x stops at
  // 16383 - 100 = 16283, while y stops at -2 * 8192 = -16384. A negative size becomes 0, and a
  // near depth above the far depth is lowered to it, so 0.75 to 0.25 gives 0.25 to 0.25.
  for (const Case& c : cases) {
    const V d = device_viewport(c.recorded, 8192);
    const V& e = c.expected;
    EXPECT_TRUE(d.x == e.x && d.y == e.y && d.width == e.width && d.height == e.height && d.znear == e.znear &&
                d.zfar == e.zfar)
        << "recorded " << c.recorded.x << "," << c.recorded.y << " " << c.recorded.width << "x" << c.recorded.height
        << " depth " << c.recorded.znear << ".." << c.recorded.zfar << ": got " << d.x << "," << d.y << " "
        << d.width << "x" << d.height << " depth " << d.znear << ".." << d.zfar;
  }
}

// What is cut off at the left or top moves the destination too: x = -10 with width 64 reads from
// column 0, writes from column 10 and keeps 54 columns. At 600,500 the source has only 640 - 600 =
// 40 by 528 - 500 = 28 pixels left.
TEST(ExecuteRulesTest, CopyRectanglesAreClampedToBothTextures) {
  struct Case {
    int32_t rect[4];
    uint32_t srcW, srcH, dstW, dstH;
    bool any;
    uint32_t src[2], dst[2], extent[2];
  };
  const Case cases[] = {
      {{0, 0, 64, 64}, 640, 528, 64, 64, true, {0, 0}, {0, 0}, {64, 64}},
      {{600, 500, 64, 64}, 640, 528, 64, 64, true, {600, 500}, {0, 0}, {40, 28}},
      {{-10, -5, 64, 64}, 640, 528, 64, 64, true, {0, 0}, {10, 5}, {54, 59}},
      {{0, 0, 100, 100}, 640, 528, 64, 32, true, {0, 0}, {0, 0}, {64, 32}},
      {{700, 0, 10, 10}, 640, 528, 64, 64, false, {}, {}, {}},
      {{0, 0, 0, 10}, 640, 528, 64, 64, false, {}, {}, {}},
      {{-100, 0, 50, 10}, 640, 528, 64, 64, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    uint32_t src[2] = {};
    uint32_t dst[2] = {};
    uint32_t extent[2] = {};
    const bool any = clamp_copy(c.rect, c.srcW, c.srcH, c.dstW, c.dstH, src, dst, extent);
    const std::string what = std::to_string(c.rect[0]) + "," + std::to_string(c.rect[1]) + " " +
                             std::to_string(c.rect[2]) + "x" + std::to_string(c.rect[3]);
    ASSERT_EQ(any, c.any) << what;
    // When nothing is left to copy, only the false result counts and the output arrays are not
    // compared.
    if (any) {
      EXPECT_EQ(src[0], c.src[0]) << what;
      EXPECT_EQ(src[1], c.src[1]) << what;
      EXPECT_EQ(dst[0], c.dst[0]) << what;
      EXPECT_EQ(dst[1], c.dst[1]) << what;
      EXPECT_EQ(extent[0], c.extent[0]) << what;
      EXPECT_EQ(extent[1], c.extent[1]) << what;
    }
  }
}

}  // namespace
