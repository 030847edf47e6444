// Helpers of the whole-frame tests on lavapipe: read-backs of textures and buffers, pixel texts,
// and the custom draw of a green triangle from pushed vertices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/registry.h"
#include "tests/nimbus/gpu_readback.h"

namespace nimbus::gfx::test {

using nimbus::test::copy_to_buffer;
using nimbus::test::map_read;
using nimbus::test::read_texture;
using nimbus::test::readback_buffer;

// The frame tests' log handler: warnings and errors go to logged_problems() and to stderr.
void capture_problems(uint32_t level, const char* module, const char* message, uint32_t length);
// What capture_problems() kept since the caller last cleared it.
std::vector<std::string>& logged_problems();

// "r,g,b,a" of the pixel at x, y of 4-byte pixels rowBytes apart.
std::string pixel(const std::vector<uint8_t>& bytes, uint32_t rowBytes, uint32_t x, uint32_t y, bool bgra);

// The custom draw's user data; the payload is the u32 offset of three vec2f in the vertex buffer.
struct TriangleDraw {
  Ref<WGPURenderPipeline> pipeline;
};
void draw_triangle(const DrawContext& context, WGPURenderPassEncoder pass, const void* payload, uint32_t size,
                   void* user);

// Vertices of the test triangle in clip space; in the 640 x 480 viewport of a frame its left edge
// runs from (160, 360) to (320, 120).
inline constexpr float kTriangle[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};

// One whole frame: the scene cleared at frame begin, the triangle drawn with `drawType` (a type
// registered with draw_triangle). `encode` runs on the render worker after the frame's passes,
// with the frame's encoder, before the submission. Returns when the worker is idle again.
void triangle_frame(uint64_t drawType, const std::function<void(WGPUCommandEncoder)>& encode);

// Pixels within 3 of the triangle's left edge, rows 130 to 350, that are neither the clear colour
// nor the triangle's green: what anti-aliasing leaves on a hard edge.
int blended_on_left_edge(const std::vector<uint8_t>& bytes, uint32_t rowBytes, bool bgra, const std::string& clear);

}  // namespace nimbus::gfx::test
