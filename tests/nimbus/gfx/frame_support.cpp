// Read-backs and the triangle draw of the whole-frame tests.
#include "tests/nimbus/gfx/frame_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "tests/nimbus/gfx/triangle_pipeline.h"

namespace nimbus::gfx::test {

// Collects logged warnings, draws one triangle in a whole frame and examines pixels that were read
// back. triangle_frame() pushes the vertices and passes their offset as the payload of the custom
// draw, from which draw_triangle() binds them. Tests then compare the result as text made by
// pixel().
std::vector<std::string>& logged_problems() {
  // Made on the first call, so another source file can bind a reference to it during static
  // initialisation.
  static std::vector<std::string> lines;
  return lines;
}

void capture_problems(uint32_t level, const char*, const char* message, uint32_t length) {
  if (level >= 2) {
    logged_problems().emplace_back(message, length);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(length), message);
  }
}

std::string pixel(const std::vector<uint8_t>& bytes, uint32_t rowBytes, uint32_t x, uint32_t y, bool bgra) {
  const uint8_t* p = &bytes[size_t(y) * rowBytes + size_t(x) * 4];
  return bgra ? fmt::format("{},{},{},{}", p[2], p[1], p[0], p[3]) : fmt::format("{},{},{},{}", p[0], p[1], p[2], p[3]);
}

void draw_triangle(const DrawContext& context, WGPURenderPassEncoder pass, const void* payload, uint32_t,
                   void* user) {
  auto* state = static_cast<TriangleDraw*>(user);
  // The target layout is known only from the draw's context, so the pipeline is made at the first
  // draw and kept in the user data for later frames.
  if (!state->pipeline) {
    state->pipeline = make_triangle_pipeline(context.device, context.layout);
  }
  uint32_t offset;
  std::memcpy(&offset, payload, 4);
  wgpuRenderPassEncoderSetPipeline(pass, state->pipeline.get());
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, context.vertexBuffer, offset, 24);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

void triangle_frame(uint64_t drawType, const std::function<void(WGPUCommandEncoder)>& encode) {
  if (!begin_frame()) {
    return;
  }
  const Range range = push_verts(kTriangle, sizeof(kTriangle), 8);
  push_custom_draw(drawType, &range.offset, 4);
  finish();
  end_frame([&encode](WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
    encode(encoder);
    nimbus::test::submit_frame(encoder, std::move(callbacks));
  });
  // encode is captured by reference and runs on the worker, so this function may not return before
  // the worker is done.
  wait_for_render_worker();
}

int blended_on_left_edge(const std::vector<uint8_t>& bytes, uint32_t rowBytes, bool bgra, const std::string& clear) {
  int blended = 0;
  for (uint32_t y = 130; y <= 350; ++y) {
    // The edge moves 160 columns over 240 rows and is taken at pixel centres: row 240 gives 160 +
    // 119.5 * 160 / 240 = 239.67, rounded to 240, so columns 237 to 243 are looked at.
    const auto edge = static_cast<int>(std::lround(160.0 + (360.0 - (y + 0.5)) * 160.0 / 240.0));
    for (int x = edge - 3; x <= edge + 3; ++x) {
      const std::string p = pixel(bytes, rowBytes, static_cast<uint32_t>(x), y, bgra);
      if (p != clear && p != "0,255,0,255") {
        ++blended;
      }
    }
  }
  return blended;
}

}  // namespace nimbus::gfx::test
