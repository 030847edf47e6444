// GX values the graphics core reads, and the depth-copy shader head built at start-up.
#include "nimbus/gfx/static_state.h"

#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/services.h"

namespace nimbus::gfx {
namespace {

// Joins WGSL fragments into one shader head during static construction, and builds a frame's
// starting GX state from constants that optional service hooks overwrite. The head is dynamically
// initialised, so static initialisers in other source files must not read it.
constexpr const char* kDepthDeclarations = R"(@group(0) @binding(0) var src: texture_depth_2d;
struct UVTransform {
  offset: vec2f,
  scale: vec2f,
};
@group(0) @binding(1) var<uniform> uv_xf: UVTransform;
)";

constexpr const char* kGxZ24 = R"(fn gx_z24(uv: vec2f) -> u32 {
  let texSize = vec2i(textureDimensions(src));
  let coord = clamp(vec2i(floor(uv * vec2f(texSize))), vec2i(0, 0), texSize - vec2i(1, 1));
  let depth = textureLoad(src, coord, 0);
  return min(u32(clamp(1.0 - depth, 0.0, 1.0) * 16777215.0 + 0.5), 0x00ffffffu);
}
)";

// Assembled once during static construction.
const std::string g_depth_shader_head =
    kDepthDeclarations + full_screen_vertex_stage("uvs[vi] * uv_xf.scale + uv_xf.offset") + kGxZ24;

}  // namespace

// A null hook leaves its part of the initial state unchanged, independently of the other two.
GxFrameState gx_frame_state() {
  GxFrameState state = kInitialGxState;
  const LayerServices& svc = services();
  if (svc.gx_copy_clear != nullptr) {
    svc.gx_copy_clear(state.clearColor, &state.clearDepth);
  }
  if (svc.gx_viewport_in_target_pixels != nullptr) {
    float v[6];
    svc.gx_viewport_in_target_pixels(v);
    state.viewport = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  if (svc.gx_scissor_in_target_pixels != nullptr) {
    uint32_t s[4];
    svc.gx_scissor_in_target_pixels(s);
    state.scissor = {s[0], s[1], s[2], s[3]};
  }
  return state;
}

const std::string& tex_copy_conv::depth_shader_head() { return g_depth_shader_head; }

}  // namespace nimbus::gfx
