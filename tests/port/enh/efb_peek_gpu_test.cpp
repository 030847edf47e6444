// Depth peeks and pixel metrics on the software Vulkan device: quads drawn with known depths and
// colours, read back through the readback engine one frame later.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "port/efb_readback.h"
#include "port/gfx_hooks.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/port/enh/efb_gpu_test_support.h"
#include "tests/port/enh/render_scale.h"

namespace {

class EfbPeekGpuTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    port::efb::reset_for_tests();
  }
  void TearDown() override {
    port::efb::drain_for_tests(4000);
    port::efb::reset_for_tests();
    port::set_draw_sync_token(0);
    GxGpuTest::TearDown();
  }
  // Frames until the readbacks of the last one are back.
  void settle() {
    port::efb::drain_for_tests(4000);
    ASSERT_EQ(port::efb::in_flight(), 0u) << "readbacks still in flight";
  }
};

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kBlack[4] = {0, 0, 0, 255};

// A quad over x0..x1, y0..y1 of the 640 x 480 viewport at GX depth z (0 near .. 1 far).
void quad(float x0, float y0, float x1, float y1, float z, const uint8_t rgba[4]) {
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    GXVtxPos3f32(c.first, c.second, -z);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

using efb_test::common_state;

// Bands stored at host depth 1.0 (GX near plane), 0.0 (far plane) and 0.5; each peek after one
// token gets the next key of the sequence and is answered by its counterpart of the frame before.
TEST_F(EfbPeekGpuTest, PeeksAfterATokenAnswerTheirCounterpartsOneFrameLater) {
  const std::uint16_t token = 0x2A;
  const struct {
    std::uint16_t x;
    std::uint32_t want;
  } peeks[] = {{100, 0x000000u}, {320, 0xFFFFFFu}, {540, 0x800000u}};
  std::uint32_t answers[2][3] = {};
  for (int frame = 0; frame < 2; ++frame) {
    draw_frame([&] {
      common_state();
      quad(0, 0, 213, 480, 0.0f, kWhite);
      quad(213, 0, 427, 480, 1.0f, kWhite);
      quad(427, 0, 640, 480, 0.5f, kWhite);
      port::set_draw_sync_token(token);
      for (int i = 0; i < 3; ++i) GXPeekZ(peeks[i].x, 240, &answers[frame][i]);
    });
    settle();
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[0][i], 0u) << "the first peek for a key has nothing to answer with";
    EXPECT_EQ(answers[1][i], peeks[i].want) << "peek " << i << " (key 0x" << std::hex << (token << 8 | i) << ")";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A white rectangle of 100 x 50 logical pixels on black: each logical pixel counts once, at the
// console's size and at twice it. The first metric for a token answers 0xFFFFFF.
TEST_F(EfbPeekGpuTest, MetricCountsEachCoveredLogicalPixelOnce) {
  for (const std::uint32_t scale : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    port::efb::reset_for_tests();
    const std::uint32_t width = nimbus::gpu::render_width();
    const efbtest::RenderScale scoped(scale);
    ASSERT_EQ(nimbus::gpu::render_width(), width * scale);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    for (int frame = 0; frame < 2; ++frame) {
      draw_frame([&] {
        common_state();
        quad(0, 0, 640, 480, 0.5f, kBlack);
        quad(100, 100, 200, 150, 0.5f, kWhite);
        port::set_draw_sync_token(0x51);
        std::uint32_t out[6] = {1, 1, 1, 1, 1, 1};
        port::efb::read_pixel_metric(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
        EXPECT_EQ(out[5], 0u);
        EXPECT_EQ(out[0], out[4]);
        (frame == 0 ? first : second) = out[0];
      });
      settle();
    }
    EXPECT_EQ(first, 0xFFFFFFu);
    // The frame buffer is the console's 640 x 528; the 48 rows below the 480-line viewport keep
    // the grey clear colour, which counts too.
    EXPECT_EQ(second, 100u * 50u + 640u * 48u);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Targets of other sizes than the console's 640 x 528 (larger and smaller, neither a multiple of
// 16 nor of 64 in some side, and a single pixel): each logical pixel counts by the target pixel at
// its centre, (x + 0.5) x target / 640 across and likewise down. A 100 x 48 rectangle counts
// 100 x 48 with the 48 grey rows below the viewport; a frame covered whole counts all 640 x 528,
// one cleared black nothing.
TEST_F(EfbPeekGpuTest, MetricCountsLogicalPixelsOnTargetsOfAnySize) {
  struct Case {
    std::uint32_t width, height;
    // The rectangle where its edges land on whole target pixels of a larger target; a smaller
    // one rasterises its edges by its own rounding, and a single pixel cannot show it.
    bool rectangle;
  };
  const Case cases[] = {{960, 792, true}, {641, 529, true}, {320, 264, false}, {480, 396, false}, {1, 1, false}};
  constexpr std::uint32_t kGreyRows = 640u * 48u;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    port::efb::reset_for_tests();
    const efbtest::RenderScale scoped(c.width, c.height);
    ASSERT_EQ(nimbus::gpu::render_width(), c.width);
    ASSERT_EQ(nimbus::gpu::render_height(), c.height);
    // What each frame draws, and the count its metric answers (that of the frame before).
    enum class Draw { Rectangle, Whole, Black };
    std::vector<std::pair<Draw, std::uint32_t>> frames;
    if (c.rectangle) frames.insert(frames.end(), {{Draw::Rectangle, 0xFFFFFFu}, {Draw::Rectangle, 100u * 48u + kGreyRows}});
    frames.insert(frames.end(), {{Draw::Whole, c.rectangle ? 100u * 48u + kGreyRows : 0xFFFFFFu}, {Draw::Whole, 640u * 528u}});
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::uint32_t answer = 1;
      draw_frame([&] {
        common_state();
        quad(0, 0, 640, 480, 0.5f, frames[i].first == Draw::Whole ? kWhite : kBlack);
        if (frames[i].first == Draw::Rectangle) quad(100, 100, 200, 148, 0.5f, kWhite);
        port::set_draw_sync_token(0x52);
        answer = port::efb::pixel_metric();
      });
      settle();
      EXPECT_EQ(answer, frames[i].second) << "frame " << i;
    }
    // Cleared black and drawn black: the count falls to 0 once its zeros have run a few frames.
    draw_frame([&] { GXSetEfbClearValues(GXColor{0, 0, 0, 255}, 0xFFFFFF); });
    std::uint32_t answer = 1;
    for (int frame = 0; frame < 8 && answer != 0; ++frame) {
      draw_frame([&] {
        common_state();
        quad(0, 0, 640, 480, 0.5f, kBlack);
        port::set_draw_sync_token(0x52);
        answer = port::efb::pixel_metric();
      });
      settle();
    }
    draw_frame([&] { GXSetEfbClearValues(GXColor{64, 64, 64, 255}, 0xFFFFFF); });
    EXPECT_EQ(answer, 0u);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Interpolated display frames read the tables and request nothing.
TEST_F(EfbPeekGpuTest, DisplayFramesRequestNothing) {
  draw_frame([&] {
    common_state();
    quad(0, 0, 640, 480, 0.5f, kWhite);
    port::efb::set_display_frame(true);
    std::uint32_t z = 7;
    GXPeekZ(10, 10, &z);
    EXPECT_EQ(z, 0u);
    EXPECT_EQ(port::efb::pixel_metric(), 0xFFFFFFu);
    EXPECT_EQ(port::efb::in_flight(), 0u);
    port::efb::set_display_frame(false);
  });
}

// The depth cleared to a known GX depth reads back at the first pixel and the last of the frame.
TEST_F(EfbPeekGpuTest, ClearedDepthReadsBack) {
  constexpr std::uint32_t kDepth = 0x400000;
  draw_frame([&] { GXSetEfbClearValues(GXColor{0, 0, 0, 255}, kDepth); });
  std::uint32_t z[2][2] = {};
  for (int frame = 0; frame < 2; ++frame) {
    draw_frame([&] {
      port::set_draw_sync_token(0x77);
      GXPeekZ(0, 0, &z[frame][0]);
      GXPeekZ(639, 527, &z[frame][1]);
    });
    settle();
  }
  draw_frame([&] { GXSetEfbClearValues(GXColor{64, 64, 64, 255}, 0xFFFFFF); });
  EXPECT_NEAR(static_cast<double>(z[1][0]), kDepth, 2.0);
  EXPECT_EQ(z[1][1], z[1][0]);
}

}  // namespace
