// The app tests' start on the Vulkan back end (lavapipe here): a window of the asked size, settings
// and caches in the test's scratch folder, warnings and worse logged; and their frames until a
// present capture has come back.
#pragma once

#include <cstdint>
#include <cstdlib>

#include <mutex>

#include <gtest/gtest.h>

#include "nimbus/api.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/render_worker.h"
#include "tests/nimbus/app/captured_picture.h"

namespace nimbus::test {

// True when the app came up on Vulkan.
inline bool start_app_on_vulkan(const char* name, uint32_t width, uint32_t height) {
  nimbus::InitConfig config{};
  config.appName = name;
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = width;
  config.windowHeight = height;
  config.logLevel = 2;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
  return nimbus_api_initialize(&config).backend == static_cast<uint32_t>(nimbus::Backend::Vulkan);
}

// Frames, each drawing the test's picture through an encoder task of `drawType`, until `shot` has
// a capture (at most 200 frames). Any shot with a `lock` and a count of `calls`.
template <typename Shot = CaptureShot>
inline void frames_until_captured(Shot& shot, uint64_t drawType) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(shot.lock);
      if (shot.calls != 0) return;
    }
    nimbus_api_update();
    if (nimbus_api_begin_frame()) {
      const uint32_t none = 0;
      EXPECT_TRUE(nimbus::gfx::push_encoder_task(drawType, &none, sizeof(none)));
      nimbus_api_end_frame();
    }
    nimbus::gfx::render_worker::wait_until_idle();
  }
}

}  // namespace nimbus::test
