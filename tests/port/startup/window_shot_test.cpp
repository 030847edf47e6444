// The window screenshot's file names are asked for on the game thread, whose engine heap a stage
// change may reset before the graphics layer saves the picture: they must live elsewhere.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Zcore/ZCOExpHeap.h"
#include "nimbus/api.h"
#include "nimbus/gfx/render_worker.h"
#include "port/window_shot.h"
#include "tests/platform/test_support.h"

namespace {

bool frame() {
  nimbus_api_update();
  if (!nimbus_api_begin_frame()) return false;
  nimbus_api_end_frame();
  return true;
}

TEST(WindowShot, TheNameOutlivesTheEngineHeapItWasAskedFrom) {
  nimbus::InitConfig config{};
  config.appName = "window shot test";
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
  const nimbus::InitResult started = nimbus_api_initialize(&config);
  ASSERT_EQ(started.backend, 4u) << "the window runs on the software Vulkan driver";
  ASSERT_TRUE(frame());
  const platform::test::ScratchDir dir;
  const std::string path = dir / "a_window_shot_with_a_long_name.bmp";

  // A stage heap over a block of the root, current while the shot is asked for.
  ::testing::internal::CaptureStdout();
  ZCOExpHeap* root = ZCOExpHeap::buildRootHeap(1, false);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(root, nullptr);
  constexpr std::uint32_t kStageBytes = 0x10000;
  void* block = root->alloc(kStageBytes, 32);
  ASSERT_NE(block, nullptr);
  ZCOExpHeap* stage = ZCOExpHeap::createOver(block, kStageBytes, root, false);
  ASSERT_NE(stage, nullptr);
  ZCOHeap* const system = ZCOHeap::systemHeap();
  ZCOHeap::makeCurrentHeap(stage);
  {
    const std::string file = path;  // the caller's copy lives on the stage heap
    ASSERT_EQ(ZCOHeap::findOwnerHeap(file.data()), stage);
    port::request_window_screenshot(file);
  }
  // The stage ends: its heap goes and its memory is written over before the picture is saved.
  ZCOHeap::makeCurrentHeap(nullptr);
  stage->destroy();
  ZCOHeap::makeSystemHeap(system);
  std::memset(block, 0x5A, kStageBytes);

  port::close_window_screenshots();
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) {
    frame();
    nimbus::gfx::render_worker::wait_until_idle();
  }
  // A 24-bit BMP of the 640 x 480 window under the name asked for.
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "BM");
  EXPECT_EQ(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0u, 54u + 640u * 480u * 3u);
  nimbus_api_shutdown();
}

// The recorder's capture shares the frame with the screenshots: alone it comes at the small size it
// asked for; with a screenshot asked for later in the same frame, the file still gets the whole
// window (and the recorder the full picture, which it samples itself).
struct RecorderShot {
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> width{0}, height{0};
  std::atomic<bool> saved{false}, fileDone{false};
};
void on_saved(void* user, bool saved) {
  auto* shot = static_cast<RecorderShot*>(user);
  shot->saved = saved;
  shot->fileDone = true;
}
void on_recorder(void* user, const std::uint8_t*, std::uint32_t width, std::uint32_t height, std::uint32_t,
                 std::uint32_t) {
  auto* shot = static_cast<RecorderShot*>(user);
  shot->width = width;
  shot->height = height;
  ++shot->calls;
}

TEST(WindowShot, AScreenshotWidensTheRecordersSmallCapture) {
  nimbus::InitConfig config{};
  config.appName = "window shot test";
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
  const nimbus::InitResult started = nimbus_api_initialize(&config);
  ASSERT_EQ(started.backend, 4u) << "the window runs on the software Vulkan driver";
  ASSERT_TRUE(frame());
  const platform::test::ScratchDir dir;
  const std::string path = dir / "with_the_recorder.bmp";
  const auto wait_for = [](const RecorderShot& shot, bool file) {
    for (int i = 0; i < 200 && (shot.calls.load() == 0 || (file && !shot.fileDone.load())); ++i) {
      frame();
      nimbus::gfx::render_worker::wait_until_idle();
    }
  };

  RecorderShot alone;
  ASSERT_TRUE(port::request_recorder_capture(on_recorder, &alone, 320, 240));
  port::close_window_screenshots();
  wait_for(alone, false);
  EXPECT_EQ(alone.calls.load(), 1);
  EXPECT_EQ(alone.width.load(), 320u);
  EXPECT_EQ(alone.height.load(), 240u);

  RecorderShot shared;
  ASSERT_TRUE(port::request_recorder_capture(on_recorder, &shared, 320, 240));
  port::request_window_screenshot(path, on_saved, &shared);
  port::close_window_screenshots();
  wait_for(shared, true);
  EXPECT_EQ(shared.calls.load(), 1);
  EXPECT_EQ(shared.width.load(), 640u);
  EXPECT_EQ(shared.height.load(), 480u);
  EXPECT_TRUE(shared.saved.load());
  EXPECT_EQ(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0u, 54u + 640u * 480u * 3u);
  nimbus_api_shutdown();
}

}  // namespace
