// The layer's window, WebGPU device and GX path brought up for a GX benchmark, one GX frame
// streamed, submitted and waited for, and the orderly shut-down: every GX benchmark starts and
// frames the same way.
#pragma once

#include <cstdio>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx_gpu/layer.h"
#include "nimbus/window.h"
#include "tests/nimbus/gpu_readback.h"

namespace kvr::bench {

// A 640 x 480 window on Vulkan (the software adapter allowed), the layer's services and the FIFO;
// false, with one line naming `program`, when there is no device.
inline bool gx_bring_up(const char* program) {
  nimbus::InitConfig config{};
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  nimbus::set_config(config);
  if (!nimbus::window::initialize() || !nimbus::window::reserve_user_events() ||
      !nimbus::window::create_window(nimbus::Backend::Vulkan) ||
      !nimbus::gpu::initialize(nimbus::Backend::Vulkan, true)) {
    std::fprintf(stderr, "%s: no WebGPU device (run under xvfb-run with lavapipe)\n", program);
    return false;
  }
  nimbus::gx::install_layer_services();
  nimbus::gfx::initialize();
  nimbus::gx::fifo::init();
  return true;
}

// One frame around `calls`, flushed through the FIFO and waited for on the render worker; false
// when no frame could begin.
template <class Calls>
bool gx_frame(Calls&& calls) {
  const bool began = nimbus::gfx::begin_frame();
  if (began) {
    nimbus::gx::fifo::begin_streaming();
    calls();
    GXFlushAndWait();
    nimbus::gx::fifo::end_streaming();
    nimbus::gfx::finish();
    nimbus::gfx::end_frame(&nimbus::test::submit_frame);
  }
  nimbus::gfx::wait_for_render_worker();
  return began;
}

inline void gx_shut_down() {
  nimbus::gx::fifo::shutdown();
  nimbus::gfx::shutdown();
  nimbus::gpu::shutdown();
  nimbus::window::shutdown();
}

}  // namespace kvr::bench
