// GX pictures on the software Vulkan device through the whole path: GX calls, the FIFO, the
// decoder, draw submission, pipelines, the graphics core's pass, and a read-back of the scene.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webgpu/webgpu.h>

namespace gxgpu {

// RGBA8 pixels, rows packed.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;

  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
  uint8_t* at(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
  std::string pixel(uint32_t x, uint32_t y) const;
};

// Compares within `tolerance` per channel; on a difference saves "<name>.actual.bmp" and
// "<name>.expected.bmp" in the test folder and returns a failure naming the first bad pixel.
::testing::AssertionResult images_match(const Image& actual, const Image& expected, int tolerance,
                                        const std::string& name);
void save_bmp(const Image& image, const std::string& path);

// Level 0 of a texture of 4-byte texels, rows packed; empty when the read-back failed.
std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height);

// Pixel centres inside the triangle (a, b, c) in target pixels; no centre lies on an edge for the
// vertices the tests use.
bool covers(const float a[2], const float b[2], const float c[2], float x, float y);

class GxGpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Fresh decoded and draw state, then the start-up GX state (grey clear, 640 x 480 viewport)
  // and the tests' common state: an orthographic projection of 640 x 480 pixels with depth 0..1,
  // no culling, depth test off, a frame buffer with alpha.
  void SetUp() override;
  void TearDown() override;

  // One frame with the given GX calls; the scene read back.
  Image draw_frame(const std::function<void()>& calls);
  // Warnings and errors logged since SetUp.
  static std::vector<std::string> problems();
};

// The clear colour of the start-up state.
inline constexpr uint8_t kClear[4] = {64, 64, 64, 255};

// Vertex format 0: position F32 xyz and colour RGBA8 direct.
void describe_position_color();
// One TEV stage: colour from (a, b, c, d) and alpha from (aa, ab, ac, ad) with clamp, into prev,
// rasterised channel 0.
void one_stage(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad);
// Vertex format 0: position F32 xyz and texture coordinate F32 st direct; one TEV stage that
// outputs the colour and alpha of texture map 0 through coordinate 0 (identity matrix).
void describe_textured();
// Two triangles over the 640 x 480 viewport at depth z (0 near .. 1 far) in one colour.
void full_quad(const uint8_t rgba[4], float z = 0.5f);

}  // namespace gxgpu
