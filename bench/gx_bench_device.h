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

// GX set up for flat, vertex-coloured quads in 640 x 480 screen units: one colour channel from
// the vertex, one TEV stage passing it through.
inline void gx_flat_colour_state() {
  GXStartup(nullptr, 0);
  static constexpr float kOrtho[4][4] = {
      {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -1.0f, -1.0f}, {0, 0, 0, 1.0f}};
  GXSetProjectionMatrix(kOrtho, 1);
  static constexpr float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXUploadPosMatrix(kIdentity, 3);
  GXSetFaceCulling(0);
  GXSetTexGenCount(0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(4, false, 0, 1, 0, 0, 2);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0xFF, 0xFF, 4);
  GXSetTevColorInputs(0, 15, 15, 15, 10);
  GXSetTevAlphaInputs(0, 7, 7, 7, 5);
}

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
