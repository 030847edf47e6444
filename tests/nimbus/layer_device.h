// Brings the layer's window and WebGPU device up and down for device tests, one per test program.
#pragma once

#include <cstdint>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gpu.h"
#include "nimbus/window.h"

namespace nimbus::test {

struct LayerDevice {
  Backend backend = Backend::Vulkan;
  uint32_t width = 640;
  uint32_t height = 480;
  LogHandler log = nullptr;
  uint32_t logLevel = 1;
  bool vsync = false;
  uint32_t msaa = 1;
};

// False when the window or the device could not be made; the window part failing is fatal to the
// caller's suite, so it is reported the same way.
inline bool bring_up(const LayerDevice& d) {
  InitConfig config{};
  config.windowWidth = d.width;
  config.windowHeight = d.height;
  config.logHandler = d.log;
  config.logLevel = d.logLevel;
  config.vsync = d.vsync;
  config.msaa = d.msaa;
  set_config(config);
  if (!window::initialize() || !window::reserve_user_events() || !window::create_window(d.backend)) return false;
  return gpu::initialize(d.backend, false);
}

inline void shut_down() {
  gpu::shutdown();
  window::shutdown();
}

}  // namespace nimbus::test
