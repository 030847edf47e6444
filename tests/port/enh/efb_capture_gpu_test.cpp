// Colour peeks, replay-deferred answers and frame-buffer screenshots on the software Vulkan device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "port/efb_capture.h"
#include "port/efb_readback.h"
#include "port/gfx_hooks.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/port/enh/efb_gpu_test_support.h"

namespace {

class EfbCaptureGpuTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    port::capture::reset_for_tests();
    port::efb::reset_for_tests();
  }
  void TearDown() override {
    settle();
    port::capture::set_replay_for_tests(-1);
    port::capture::reset_for_tests();
    port::efb::reset_for_tests();
    port::set_peek_alpha_mode(1);
    port::set_draw_sync_token(0);
    GxGpuTest::TearDown();
  }
  static void settle() {
    for (int i = 0; i < 4000 && (port::capture::peeks_in_flight() > 0 || port::efb::in_flight() > 0); ++i) {
      wgpuInstanceProcessEvents(nimbus::gpu::instance());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(port::capture::peeks_in_flight(), 0u);
  }
};

// A quad over x0..x1 of the whole 480-line viewport in one colour, alpha written.
void band(float x0, float x1, const uint8_t rgba[4], float z = 0.5f) {
  GXBegin(GX_QUADS, 0, 4);
  for (const auto& c : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 480.0f}, {x0, 480.0f}}) {
    GXVtxPos3f32(c.first, c.second, -z);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

using efb_test::common_state;

constexpr uint8_t kColours[4][4] = {{10, 20, 30, 0x80}, {200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}};

void four_bands() {
  common_state();
  for (int i = 0; i < 4; ++i) band(160.0f * i, 160.0f * (i + 1), kColours[i]);
}

TEST_F(EfbCaptureGpuTest, AlphaModesOnAStoredAlphaOf80) {
  draw_frame([&] {
    four_bands();
    std::uint32_t first = 1;
    GXPeekARGB(80, 100, &first);
    EXPECT_EQ(first, 0xFF000000u) << "nothing delivered yet: the last delivered value, 0, under mode 1";
  });
  settle();
  const struct {
    std::int32_t mode;
    std::uint32_t want;
  } cases[] = {{0, 0x000A141Eu}, {1, 0xFF0A141Eu}, {2, 0x800A141Eu}};
  for (const auto& c : cases) {
    draw_frame([&] {
      four_bands();
      port::set_peek_alpha_mode(c.mode);
      std::uint32_t value = 0;
      GXPeekARGB(80, 100, &value);
      EXPECT_EQ(value, c.want) << "mode " << c.mode;
    });
    settle();
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Eight peeks in flight: the ninth starts nothing and answers from what has come back.
TEST_F(EfbCaptureGpuTest, NinthPeekInFlightStartsNothing) {
  port::set_peek_alpha_mode(2);
  draw_frame([&] {
    four_bands();
    std::uint32_t value = 0;
    for (std::uint16_t i = 0; i < 8; ++i) GXPeekARGB(static_cast<std::uint16_t>(330 + i), 10, &value);
    EXPECT_EQ(port::capture::peeks_in_flight(), 8u);
    GXPeekARGB(500, 10, &value);
    EXPECT_EQ(port::capture::peeks_in_flight(), 8u);
    EXPECT_EQ(value, 0u);
  });
  settle();
  draw_frame([&] {
    four_bands();
    std::uint32_t never = 0;
    port::efb::set_display_frame(true);  // answers without starting anything
    GXPeekARGB(500, 10, &never);
    port::efb::set_display_frame(false);
    EXPECT_EQ(never, 0xFF00C800u) << "a position never read answers the last delivered value";
  });
}

// During a replay each colour peek (one a frame, as the game makes them) answers the peek made
// three calls earlier, and depth answers
// are handed over at the resolve of the copy frame 3 after the request.
TEST_F(EfbCaptureGpuTest, ReplaysAnswerAtAFixedLatency) {
  port::capture::set_replay_for_tests(1);
  port::set_peek_alpha_mode(2);
  std::uint32_t colours[4] = {9, 9, 9, 9};
  for (int i = 0; i < 4; ++i) {
    draw_frame([&] {
      four_bands();
      GXPeekARGB(static_cast<std::uint16_t>(80 + 160 * i), 100, &colours[i]);
    });
  }
  EXPECT_EQ(colours[0], 0u);
  EXPECT_EQ(colours[1], 0u);
  EXPECT_EQ(colours[2], 0u);
  EXPECT_EQ(colours[3], 0x800A141Eu) << "the first peek's result";

  std::uint32_t answers[6] = {};
  for (int frame = 0; frame < 6; ++frame) {
    draw_frame([&] {
      common_state();
      band(0, 640, kColours[1], 0.5f);
      port::set_draw_sync_token(0x33);
      GXPeekZ(100, 100, &answers[frame]);
    });
    settle();
    port::efb::resolve_copies();
  }
  // Requested at copy frames c .. c+5: the first is handed over by the resolve at c+3 and read by
  // the peek of the frame after it.
  EXPECT_EQ(answers[0], 0u);
  EXPECT_EQ(answers[1], 0u);
  EXPECT_EQ(answers[2], 0u);
  EXPECT_EQ(answers[3], 0u);
  EXPECT_EQ(answers[4], 0x800000u);
  EXPECT_EQ(answers[5], 0x800000u);
}

// A 640 x 480 frame buffer in the 640 x 528 snapshot: the screenshot keeps the frame buffer, the
// full one the whole snapshot.
TEST_F(EfbCaptureGpuTest, ScreenshotsOfTheFrameBuffer) {
  const auto folder = std::filesystem::temp_directory_path() / ("kvr_efbshot_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  draw_frame([&] {
    four_bands();
    EXPECT_TRUE(port::capture::take_screenshot("native.bmp"));
    EXPECT_TRUE(port::capture::request_screenshot("full.bmp", true));
  });
  for (int i = 0; i < 4000 && !(std::filesystem::exists("native.bmp") && std::filesystem::exists("full.bmp")); ++i) {
    wgpuInstanceProcessEvents(nimbus::gpu::instance());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto read = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string native = read("native.bmp");
  const std::string full = read("full.bmp");
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  const auto le32 = [](const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(s[at + k]);
    return v;
  };
  ASSERT_EQ(native.size(), 54u + 640u * 3u * 480u);
  EXPECT_EQ(le32(native, 18), 640u);
  EXPECT_EQ(le32(native, 22), 480u);
  ASSERT_EQ(full.size(), 54u + 640u * 3u * 528u);
  // Bottom-up BGR: the top row is the last one; x 200 lies in the red band.
  const std::size_t top = 54 + std::size_t{479} * 640 * 3 + 200 * 3;
  EXPECT_EQ(static_cast<std::uint8_t>(native[top]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(native[top + 1]), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(native[top + 2]), 200);
}

}  // namespace
