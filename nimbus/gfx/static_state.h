// State of the layer that exists before any code runs: the GX state values a frame starts from
// while the GX path has not changed them, and the common head of the depth-copy shaders.
#pragma once

#include <cstdint>
#include <string>

#include "nimbus/gfx/frame_packet.h"

namespace nimbus::gfx {

// What the first pass of a frame reads from the GX state.
struct GxFrameState {
  float clearColor[4];
  uint32_t clearDepth;  // 24-bit
  detail::Viewport viewport;  // in target pixels
  detail::Scissor scissor;    // in target pixels
};

// The GX state's initial values: black opaque clear, far depth, a 640 x 480 frame buffer.
inline constexpr GxFrameState kInitialGxState{
    {0.0f, 0.0f, 0.0f, 1.0f}, 0xFFFFFF, {0, 0, 640, 480, 0, 1}, {0, 0, 640, 480}};

// Through the GX path's hooks, each falling back to the initial value.
GxFrameState gx_frame_state();

}  // namespace nimbus::gfx

namespace nimbus::gfx::tex_copy_conv {
// Declarations shared by the depth-copy shaders and gx_z24, which turns a reversed depth sample
// into the GX 24-bit depth value; each shader appends its fragment stage.
const std::string& depth_shader_head();
}  // namespace nimbus::gfx::tex_copy_conv
