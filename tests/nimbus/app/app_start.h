// The app tests' start on the Vulkan back end (lavapipe here): a window of the asked size, settings
// and caches in the test's scratch folder, warnings and worse logged.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "nimbus/api.h"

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

}  // namespace nimbus::test
