// A pipeline for custom draws in tests and benchmarks: triangles from vec2f positions in a vertex
// buffer, filled with opaque green, on a pass of the given layout (depth always passes, unwritten).
#pragma once

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"
#include "nimbus/gfx/ref.h"

namespace nimbus::gfx::test {

Ref<WGPURenderPipeline> make_triangle_pipeline(WGPUDevice device, const RenderTargetLayout& layout);

}  // namespace nimbus::gfx::test
