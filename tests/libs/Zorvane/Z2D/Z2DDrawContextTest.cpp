// Draw contexts through the GX path's decoder: the viewport, scissor and projection the 640 x 480
// context sets on a 4:3 and a 16:9 display, the pixel mapping of rectangles, and the fills' blending.
#include <gtest/gtest.h>

#include "Z2D/Z2DDrawContext.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/viewport.h"
#include "port/widescreen.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

using z2dtest::s16At;

class DrawContextTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
  }
  void TearDown() override {
    port::set_widescreen_override_for_test(-1.0f, -1);
    GxFixture::TearDown();
  }
};

TEST_F(DrawContextTest, The640x480ContextSetsViewportAndScissor) {
  const struct {
    const char* what;
    float displayAspect;
    nimbus::gx::Viewport viewport;
    nimbus::gx::Scissor scissor;
  } cases[] = {
      // The scissor moves up a pixel and loses the row above the screen: 479 rows from row 0.
      {"4:3", 4.0f / 3.0f, {0, 0, 640, 480, 0, 1}, {0, 0, 640, 479}},
      // A widening of 4/3 squeezes both edges toward x = 320: 80 and 560.
      {"16:9", 16.0f / 9.0f, {80, 0, 480, 480, 0, 1}, {80, 0, 480, 479}},
  };
  for (const auto& c : cases) {
    port::set_widescreen_override_for_test(c.displayAspect, -1);
    Z2DOrthoContext context(0, 0, 640, 480);
    context.applyPort();
    GXFlushAndWait();
    const nimbus::gx::ViewportState& state = nimbus::gx::viewport_state();
    EXPECT_EQ(state.efbViewport, c.viewport) << c.what << ": " << state.efbViewport.x << " " << state.efbViewport.width;
    EXPECT_EQ(state.efbScissor, c.scissor) << c.what << ": " << state.efbScissor.x << " " << state.efbScissor.y << " "
                                           << state.efbScissor.width << " " << state.efbScissor.height;
    // The projection's bottom edge lies half a unit below the screen: 2 / (0 - 480.5).
    EXPECT_EQ(nimbus::gx::decoded_state().projectionType, 1u) << c.what;
    EXPECT_FLOAT_EQ(nimbus::gx::decoded_state().projection[1][1], 2.0f / -480.5f) << c.what;
    EXPECT_FLOAT_EQ(nimbus::gx::decoded_state().projection[0][0], 2.0f / 640.0f) << c.what;
    EXPECT_EQ(context.mScissor, (ZTLRect{0, 0, 640, 480})) << "kept inside the copy limits, not moved";
  }
}

TEST_F(DrawContextTest, ScissorsOutsideTheCopyLimitsAreEmpty) {
  Z2DOrthoContext context(0, 0, 640, 480);
  context.setScissor({1100, 50, 1200, 60});
  context.applyScissor();
  GXFlushAndWait();
  EXPECT_EQ(nimbus::gx::viewport_state().efbScissor.width, 0);
  EXPECT_EQ(context.mScissor, (ZTLRect{1100, 50, 1024, 60})) << "intersected in place";
  // Inverted corners are put in order first.
  context.setScissor({200, 100, 100, 50});
  context.applyScissor();
  GXFlushAndWait();
  EXPECT_EQ(nimbus::gx::viewport_state().efbScissor, (nimbus::gx::Scissor{100, 49, 100, 50}));
}

TEST_F(DrawContextTest, ToPixelsRoundsLeadingEdgesDownAndTrailingEdgesUp) {
  const struct {
    ZTLRect bounds, in, out;
  } cases[] = {
      {{0, 0, 1280, 960}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {{0, 0, 640, 480}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      // 1 virtual pixel is 1.5 real ones: 3 x 1.5 + 0.1 = 4.6 and 5 x 1.5 + 0.9 = 8.4.
      {{0, 0, 960, 720}, {3, 3, 5, 5}, {4, 4, 8, 8}},
      {{100, 50, 740, 530}, {0, 0, 640, 480}, {100, 50, 740, 530}},
  };
  for (const auto& c : cases) {
    Z2DOrthoContext context(c.bounds);
    context.setOrtho({0, 0, 640, 480});
    ZTLRect out;
    context.toPixels(&out, c.in);
    EXPECT_EQ(out, c.out) << c.bounds.x2 << " " << c.in.x1;
  }
  Z2DOrthoContext flat(0, 0, 640, 480);
  flat.setOrtho({0, 0, 0, 480});
  ZTLRect out;
  flat.toPixels(&out, {10, 10, 20, 20});
  EXPECT_TRUE(out.isEmpty()) << "a virtual space without width maps nothing";
}

TEST_F(DrawContextTest, FillsBlendUnlessAllFourColoursAreOpaque) {
  const GXColor opaque = {10, 20, 30, 255}, translucent = {10, 20, 30, 254};
  const struct {
    const char* what;
    GXColor tl, tr, bl, br;
    std::uint32_t blend;
  } cases[] = {
      {"all opaque", opaque, opaque, opaque, opaque, 0},
      {"bottom-right translucent", opaque, opaque, opaque, translucent, 1},
      {"top-left translucent", translucent, opaque, opaque, opaque, 1},
  };
  for (const auto& c : cases) {
    Z2DOrthoContext context(0, 0, 640, 480);
    context.applyPort();
    context.setColors(c.tl, c.tr, c.bl, c.br);
    context.fillBox({10, 20, 110, 70});
    GXFlushAndWait();
    EXPECT_EQ(nimbus::gx::decoded_state().blendMode, c.blend) << c.what;
    EXPECT_EQ(context.mBlend[2].type, c.blend) << c.what;
  }
  // Z2DFillBox draws in the state the caller applied: one quad over the box.
  Z2DOrthoContext context(0, 0, 640, 480);
  context.applyPort();
  GXFlushAndWait();
  gxtest::recorder().draws.clear();
  Z2DFillBox(5, 6, 70, 80, GXColor{1, 2, 3, 255});
  GXFlushAndWait();
  ASSERT_EQ(gxtest::recorder().draws.size(), 1u);
  const auto& v = gxtest::recorder().draws[0].vertices;
  EXPECT_EQ(s16At(v, 0), 5);
  EXPECT_EQ(s16At(v, 2), 6);
  EXPECT_EQ(s16At(v, 20), 75);
  EXPECT_EQ(s16At(v, 22), 86);
}

}  // namespace
