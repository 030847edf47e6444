// Whether the picture fills the window or keeps the content's shape, as the window shows it on the
// software Vulkan device.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/api.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gpu.h"
#include "nimbus/present.h"
#include "nimbus/services.h"
#include "port/later_subsystems.h"
#include "tests/nimbus/app/captured_picture.h"

namespace {

// The scene's clear colour (0.2, 0.4, 0.6, 1): 51, 102, 153, 255 in 8-bit steps.
void scene_clear(float color[4], uint32_t* depth) {
  color[0] = 0.2f;
  color[1] = 0.4f;
  color[2] = 0.6f;
  color[3] = 1.0f;
  *depth = 0xFFFFFF;
}

struct Capture {
  std::mutex lock;
  int calls = 0;
  nimbus::test::CapturedPicture picture;
};

void on_capture(void* user, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerRow,
                uint32_t format) {
  auto* c = static_cast<Capture*>(user);
  std::lock_guard lock(c->lock);
  ++c->calls;
  if (pixels != nullptr) c->picture.take(pixels, width, height, bytesPerRow, format);
}

void frame() {
  nimbus_api_update();
  if (nimbus_api_begin_frame()) nimbus_api_end_frame();
  nimbus::gfx::render_worker::wait_until_idle();
}

// A 1280 x 720 window and the game's 640 x 480 render mode (4:3). Keeping the content aspect draws
// the scene 960 x 720 (720 x 4 / 3) and centres it: bars of (1280 - 960) / 2 = 160 columns each
// side, cleared to transparent black. Filling draws it at the window's 1280 x 720.
TEST(PictureFill, TheSceneFillsTheWindowOrKeepsItsShapeBetweenBars) {
  nimbus::services().gx_copy_clear = &scene_clear;
  nimbus::InitConfig config{};
  config.appName = "picture fill test";
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = 1280;
  config.windowHeight = 720;
  config.logLevel = 3;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
  ASSERT_EQ(nimbus_api_initialize(&config).backend, 4u) << "the window runs on the software Vulkan driver";
  struct Point {
    uint32_t x, y;
    std::array<int, 4> rgba;
  };
  constexpr std::array<int, 4> kScene{51, 102, 153, 255};
  constexpr std::array<int, 4> kBar{0, 0, 0, 0};
  struct Case {
    int fill;
    uint32_t renderWidth;
    std::vector<Point> points;
  } cases[] = {
      {0, 960, {{0, 360, kBar}, {159, 0, kBar}, {160, 0, kScene}, {640, 360, kScene}, {1119, 719, kScene},
                {1120, 719, kBar}, {1279, 360, kBar}}},
      {1, 1280, {{0, 360, kScene}, {159, 0, kScene}, {640, 360, kScene}, {1120, 719, kScene}, {1279, 360, kScene}}},
      {0, 960, {{0, 360, kBar}, {160, 0, kScene}, {1120, 719, kBar}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    port::gx::set_fill(c.fill);
    // The layer takes the choice at its next event pump and resizes the scene at the one after.
    for (int i = 0; i < 200 && nimbus::gpu::render_width() != c.renderWidth; ++i) frame();
    ASSERT_EQ(nimbus::gpu::render_width(), c.renderWidth);
    ASSERT_EQ(nimbus::gpu::render_height(), 720u);
    Capture capture;
    ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
    for (int i = 0; i < 200; ++i) {
      frame();
      std::lock_guard lock(capture.lock);
      if (capture.calls > 0) break;
    }
    std::lock_guard lock(capture.lock);
    ASSERT_EQ(capture.calls, 1);
    ASSERT_EQ(capture.picture.width, 1280u);
    ASSERT_EQ(capture.picture.height, 720u);
    for (const Point& p : c.points) EXPECT_EQ(capture.picture.at(p.x, p.y), p.rgba) << "at " << p.x << "," << p.y;
  }
  nimbus_api_shutdown();
}

}  // namespace
