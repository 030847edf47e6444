// The PC behaviour of the video and draw-sync calls.
#include <gtest/gtest.h>

#include <vector>

#include "nimbus/vi.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/objects.h"
#include "port/gfx_hooks.h"

namespace {

// The recorder is a plain function with nowhere to keep state of its own, so the tokens go into a
// global that SetUp empties before each test.
std::vector<std::uint16_t> gTokens;
void recordToken(std::uint16_t token) { gTokens.push_back(token); }

// The callback, the display-frame switch and the token outlive a test. The callback found at SetUp
// is put back in TearDown, which runs even after a failed assertion, so nothing leaks into later
// tests.
struct DrawSyncFixture : ::testing::Test {
  void SetUp() override {
    gTokens.clear();
    mPrevious = port::set_draw_sync_callback(&recordToken);
  }
  void TearDown() override {
    port::set_draw_sync_callback(mPrevious);
    port::efb::set_display_frame(false);
    port::set_draw_sync_token(0);
  }
  port::DrawSyncCallback mPrevious = nullptr;
};

TEST_F(DrawSyncFixture, TokenReachesCallbackAtOnceExceptInDisplayFrames) {
  port::set_draw_sync_token(0x1234);
  EXPECT_EQ(gTokens, (std::vector<std::uint16_t>{0x1234}));
  port::efb::set_display_frame(true);
  port::set_draw_sync_token(0x2222);
  EXPECT_EQ(port::read_draw_sync_token(), 0x2222) << "kept even when no callback runs";
  EXPECT_EQ(gTokens.size(), 1u) << "repeated drawing of a display frame dispatches nothing";
  port::efb::set_display_frame(false);
  // Installing a callback returns the one it replaces. With none installed, token 7 is still
  // stored for reading.
  EXPECT_EQ(port::set_draw_sync_callback(nullptr), &recordToken);
  port::set_draw_sync_token(7);
  EXPECT_EQ(port::read_draw_sync_token(), 7);
}

TEST(PeekAlphaMode, ModesOnAlpha80KeepTheColourBytes) {
  struct Case {
    std::int32_t mode;
    std::uint32_t want;
  };
  // Only the top byte of 0x80123456 may change: mode 0 clears it, mode 1 fills it with 0xFF, and 2
  // and 5 leave 0x80.
  const Case cases[] = {{0, 0x00123456u}, {1, 0xFF123456u}, {2, 0x80123456u}, {5, 0x80123456u}};
  for (const Case& c : cases) {
    port::set_peek_alpha_mode(c.mode);
    EXPECT_EQ(port::apply_peek_alpha_mode(0x80123456u), c.want) << "mode " << c.mode;
  }
  // The mode persists between calls, so the loop's last value, 5, must not stay set.
  port::set_peek_alpha_mode(1);
}

TEST(RenderModeScale, RatiosAndLineCounts) {
  // A zero source height yields a factor of 1 instead of a division by zero.
  EXPECT_EQ(port::y_scale_factor(0, 480), 1.0f);
  EXPECT_FLOAT_EQ(port::y_scale_factor(448, 480), 480.0f / 448.0f);
  // 448 x 1.0715 is about 480.03, which must come out as 480 lines.
  EXPECT_EQ(port::xfb_line_count(448, 1.0715f), 480);
  EXPECT_EQ(port::xfb_line_count(480, 1.0f), 480);
}

// The logical size never falls below 640 x 528 here: 608 x 448 is raised to it, while 720 x 576
// exceeds it on both sides and is kept.
TEST(VideoConfiguration, KeepsFrameBufferSizeAndRaisesLogicalSize) {
  GXRenderModeRecord mode{};
  mode.tvMode = 0;
  mode.fbWidth = 608;
  mode.efbHeight = 448;
  VIConfigureMode(&mode);
  port::FrameGeometry g = port::frame_geometry();
  EXPECT_EQ(g.fb_width, 608u);
  EXPECT_EQ(g.fb_height, 448u);
  EXPECT_EQ(g.logical_width, 640u);
  EXPECT_EQ(g.logical_height, 528u);

  GXRenderModeRecord zero{};
  // The height of 480 is valid by itself, yet the zero width makes the whole record ignored, so
  // the height stays 448 too.
  zero.efbHeight = 480;
  VIConfigureMode(&zero);
  g = port::frame_geometry();
  EXPECT_EQ(g.fb_width, 608u) << "a zero width changes nothing";
  EXPECT_EQ(g.fb_height, 448u);

  mode.fbWidth = 720;
  mode.efbHeight = 576;
  VIConfigureMode(&mode);
  g = port::frame_geometry();
  EXPECT_EQ(g.logical_width, 720u);
  EXPECT_EQ(g.logical_height, 576u);
  VIConfigureMode(nullptr);
}

TEST(OSFatalDeathTest, PrintsTheMessageAndAborts) {
  // The threadsafe style runs the test binary anew for the dying child, which avoids forking with
  // other threads alive.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(OSFatal(0xFFFFFFFFu, 0, "disc read error"), "\\[port\\] OSFatal: disc read error");
}

}  // namespace

namespace {

TEST(TexObjectInfo, FieldsOfASetUpObject) {
  static std::uint8_t image[64 * 32 * 2];
  GXTextureObject object{};
  // Width and height differ, as do the two wrap modes, so a getter that swaps either pair fails.
  GXSetupTexObj(&object, image, 64, 32, 5, 1, 2, true);
  void* data = nullptr;
  std::uint16_t width = 0, height = 0;
  std::uint32_t format = 0, wrapS = 0, wrapT = 0;
  std::uint8_t mipmap = 0;
  port::tex_object_info(&object, &data, &width, &height, &format, &wrapS, &wrapT, &mipmap);
  EXPECT_EQ(data, image);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(format, 5u);
  EXPECT_EQ(wrapS, 1u);
  EXPECT_EQ(wrapT, 2u);
  EXPECT_EQ(mipmap, 1);
}

}  // namespace
