// GX pictures through the whole path on the software Vulkan device: an untextured triangle, TEV
// combiner cases, alpha compare, fog and two-channel lighting against values computed here.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gfx/bind_group_cache.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

using gxgpu::Image;
using gxgpu::kClear;

class GxPictureTest : public gxgpu::GxGpuTest {};

Image filled(const Image& like, const uint8_t rgba[4]) {
  Image image{like.width, like.height, std::vector<uint8_t>(like.rgba.size())};
  for (size_t i = 0; i < image.rgba.size(); i += 4) std::memcpy(&image.rgba[i], rgba, 4);
  return image;
}

TEST_F(GxPictureTest, UntexturedTriangleCoversExactlyItsPixels) {
  // Vertices at quarter-pixel positions: no pixel centre lies on an edge.
  const float a[2] = {100.25f, 60.25f};
  const float b[2] = {500.75f, 200.25f};
  const float c[2] = {180.25f, 400.75f};
  const uint8_t color[4] = {200, 30, 90, 255};
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXBegin(GX_TRIANGLES, 0, 3);
    for (const float* v : {a, b, c}) {
      GXVtxPos3f32(v[0], v[1], -0.5f);
      GXVtxClr4u8(color[0], color[1], color[2], color[3]);
    }
    GXEnd();
  });
  ASSERT_EQ(image.width, 640u);
  Image expected = filled(image, kClear);
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < expected.width; ++x) {
      if (gxgpu::covers(a, b, c, x + 0.5f, y + 0.5f)) std::memcpy(expected.at(x, y), color, 4);
    }
  }
  EXPECT_TRUE(gxgpu::images_match(image, expected, 0, "untextured_triangle"));
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Source-alpha blending with a constant destination alpha: the colour blends by the fragment's
// alpha while the target's alpha becomes the constant (one dual-source pipeline where the device
// offers it, else an alpha pass before the colour pass).
TEST_F(GxPictureTest, ConstantDestinationAlphaWithBlending) {
  const uint8_t color[4] = {200, 100, 0, 128};
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXSetBlendState(1, 4, 5, 0);
    GXEnableAlphaWrite(true);
    GXSetDestAlphaConst(true, 77);
    gxgpu::full_quad(color);
  });
  ASSERT_EQ(image.width, 640u);
  const float a = 128 / 255.0f;
  for (const auto& [x, y] : {std::pair{0u, 0u}, {639u, 479u}}) {
    const uint8_t* p = image.at(x, y);
    EXPECT_NEAR(p[0], 200 * a + 64 * (1 - a), 1.0) << image.pixel(x, y);
    EXPECT_NEAR(p[1], 100 * a + 64 * (1 - a), 1.0) << image.pixel(x, y);
    EXPECT_NEAR(p[2], 64 * (1 - a), 1.0) << image.pixel(x, y);
    EXPECT_EQ(p[3], 77) << image.pixel(x, y);
  }
  EXPECT_EQ(image.pixel(0, 480), "64,64,64,255") << "outside the viewport";
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A texture bind group dropped between recording and encoding (the render targets were recreated):
// the draw is skipped with one warning instead of binding nothing, which WebGPU refuses.
TEST_F(GxPictureTest, DrawWhoseBindGroupIsGoneIsSkippedOnce) {
  const uint8_t color[4] = {255, 255, 255, 255};
  const auto textured = [&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 8, 7, 7, 7, 5);  // the texture's colour
    GXSetTexGenCount(1);
    GXConfigureTexCoordGen(0, 1, 0, 60, false, 125);  // from the position
    GXSetTevStageSources(0, 0, 0, 4);
    gxgpu::full_quad(color);
    GXSetTevKonstColor(0, {1, 2, 3, 4});  // a second draw, not merged
    gxgpu::full_quad(color);
  };
  const Image skipped = draw_frame([&] {
    textured();
    GXFlushAndWait();
    nimbus::gfx::clear_bind_groups();
  });
  ASSERT_EQ(skipped.width, 640u);
  EXPECT_EQ(skipped.pixel(320, 240), "64,64,64,255") << "both draws skipped";
  const auto warnings = problems();
  ASSERT_EQ(warnings.size(), 1u) << "one warning for both";
  EXPECT_NE(warnings[0].find("is no longer cached"), std::string::npos) << warnings[0];
  const Image drawn = draw_frame(textured);
  EXPECT_EQ(drawn.pixel(320, 240), "0,0,0,255") << "the next frame makes the group again: the empty texture";
}

// Rounds a value in 0..1 the way the colour target stores it.
uint8_t unorm(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

struct TevCase {
  const char* name;
  std::function<void()> setup;  // after one_stage(): inputs, combine, registers
  uint8_t vertex[4];
  uint8_t expected[4];
};

// Colour stage inputs: 0 prev, 10 rasterised colour, 12 one, 13 half, 14 konst, 15 zero; alpha
// inputs: 5 rasterised alpha, 6 konst, 7 zero. Konst colour 0 is (100, 50, 90, 40), konst colour 1
// (30, 60, 120, 240); stage 0 selects konst colour 0 (K0 = 12) and its alpha (K0_A = 28).
const TevCase kTevCases[] = {
    {"sub: konst - rasterised",
     [] {
       GXSetTevColorInputs(0, 15, 10, 12, 14);
       GXSetTevColorCombine(0, 1, 0, 0, true, 0);
     },
     {60, 20, 40, 255},
     {40, 30, 50, 255}},
    {"add with bias and scale: (rasterised - 0.5) * 2",
     [] {
       GXSetTevColorInputs(0, 15, 15, 15, 10);
       GXSetTevColorCombine(0, 0, 2, 1, true, 0);  // ((d) - 0.5) * 2
     },
     {200, 128, 100, 255},
     {unorm((200 / 255.0f - 0.5f) * 2), unorm((128 / 255.0f - 0.5f) * 2), 0, 255}},
    {"compare R8 greater: rasterised red 200 > konst red 100 gives c",
     [] {
       GXSetTevColorInputs(0, 10, 14, 14, 15);
       GXSetTevColorCombine(0, 8, 0, 0, true, 0);
     },
     {200, 30, 90, 255},
     {100, 50, 90, 255}},
    {"compare R8 equal, false: d alone",
     [] {
       GXSetTevColorInputs(0, 10, 14, 12, 13);
       GXSetTevColorCombine(0, 9, 0, 0, true, 0);
     },
     {200, 30, 90, 255},
     {128, 128, 128, 255}},
    {"compare RGB8 greater, per component",
     [] {
       GXSetTevColorInputs(0, 10, 14, 12, 15);
       GXSetTevColorCombine(0, 14, 0, 0, true, 0);
     },
     {200, 30, 90, 255},
     {255, 0, 0, 255}},
    {"compare BGR24 equal in the alpha combiner reads the colour inputs a and b",
     [] {
       GXSetTevColorInputs(0, 10, 10, 15, 15);
       GXSetTevAlphaInputs(0, 7, 7, 6, 7);  // a, b replaced by colour a, b; c konst alpha 40
       GXSetTevAlphaCombine(0, 13, 0, 0, true, 0);
     },
     {200, 30, 90, 255},
     {200, 30, 90, 40}},
    {"unclamped 2.0 wraps to 254/255",
     [] {
       GXSetTevColorInputs(0, 15, 15, 15, 12);
       GXSetTevColorCombine(0, 0, 0, 1, false, 0);
       GXSetTevAlphaInputs(0, 7, 7, 7, 6);
       GXSelectTevKonstAlpha(0, 16 + 12);  // GX_TEV_KASEL_K0_A... of konst colour 0: 40
       GXSetTevAlphaCombine(0, 0, 0, 1, false, 0);
     },
     {200, 30, 90, 255},
     {254, 254, 254, 80}},
};

// A draw whose vertex array does not fit in what is left of this frame's storage window is left
// out of the frame; the window grows for the next frame, which draws it.
TEST_F(GxPictureTest, DrawWhoseArrayOverflowsTheFrameIsDrawnInTheNextFrame) {
  namespace gfx = nimbus::gfx;
  const uint64_t size = gfx::window_size(gfx::kStorage) + 65536;
  if (size > gfx::window_limit(gfx::kStorage)) GTEST_SKIP() << "the storage window is at its limit";
  std::vector<uint8_t> colors(size, 0);
  const uint8_t color[4] = {20, 200, 40, 255};
  std::memcpy(colors.data(), color, 4);
  const auto calls = [&] {
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDescribeVtxAttr(GX_VA_CLR0, GX_INDEX16);
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetArray(GX_VA_CLR0, colors.data(), static_cast<uint32_t>(size), 4, 0);
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXBegin(GX_QUADS, 0, 4);
    const float corners[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    for (const auto& c : corners) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxClrIndex16(0);
    }
    GXEnd();
  };
  const Image first = draw_frame(calls);
  ASSERT_EQ(first.width, 640u);
  EXPECT_EQ(first.pixel(320, 240), "64,64,64,255");
  const Image second = draw_frame(calls);
  ASSERT_EQ(second.width, 640u);
  EXPECT_EQ(second.pixel(320, 240), "20,200,40,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Large quad draws, each of more index bytes than the frame keeps in reserve, until the index
// window is nearly full: a draw that would overflow it is left out, never written past it. The
// quads have no area, so that only the first, visible one costs pixels.
TEST_F(GxPictureTest, DrawsThatOverflowTheIndexWindowAreLeftOut) {
  namespace gfx = nimbus::gfx;
  constexpr uint16_t kVertices = 65532;  // 98,298 indices of 2 bytes each
  const uint64_t draws = gfx::window_size(gfx::kIndices) / (uint64_t{kVertices} * 3) + 2;
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    const uint8_t color[4] = {30, 60, 90, 255};
    gxgpu::full_quad(color);
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDefineVtxAttrFormat(1, GX_VA_POS, GX_POS_XY, GX_U8, 0);
    for (uint64_t d = 0; d < draws; ++d) {
      GXSetTevKonstColor(0, {static_cast<uint8_t>(d), 0, 0, 0});  // keeps the draws apart
      GXBegin(GX_QUADS, 1, kVertices);
      for (uint32_t v = 0; v < kVertices; ++v) GXVtxPos2u8(1, 1);
      GXEnd();
    }
  });
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(image.pixel(320, 240), "30,60,90,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Draws without a whole primitive (no vertices, three vertices of a quad, one of a line) reach the
// device as nothing at all, without its warnings, and leave the picture as it was.
TEST_F(GxPictureTest, DrawsWithoutAWholePrimitiveDrawNothing) {
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    const std::pair<uint8_t, uint16_t> draws[] = {{GX_TRIANGLES, 0}, {GX_QUADS, 3}, {GX_LINES, 1}};
    for (const auto& [primitive, count] : draws) {
      GXSetTevKonstColor(0, {static_cast<uint8_t>(count), 0, 0, 0});  // keeps the draws apart
      GXBegin(primitive, 0, count);
      for (uint16_t v = 0; v < count; ++v) {
        GXVtxPos3f32(v == 1 ? 640.0f : 0.0f, v == 2 ? 480.0f : 0.0f, -0.5f);
        GXVtxClr4u8(255, 255, 255, 255);
      }
      GXEnd();
    }
  });
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(image.pixel(100, 100), "64,64,64,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A draw between frames has no pass to go to: it is skipped with one warning, before it asks for a
// pipeline of no targets (which the device refuses); the same draw in the next frame draws.
TEST_F(GxPictureTest, DrawOutsideAFrameIsSkipped) {
  const auto calls = [] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    const uint8_t color[4] = {90, 10, 200, 255};
    gxgpu::full_quad(color);
  };
  nimbus::gx::fifo::begin_streaming();
  calls();
  GXFlushAndWait();
  nimbus::gx::fifo::end_streaming();
  const std::vector<std::string> outside = problems();
  ASSERT_EQ(outside.size(), 1u) << outside.back();
  EXPECT_NE(outside[0].find("outside a recorded frame"), std::string::npos) << outside[0];
  const Image image = draw_frame(calls);
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(image.pixel(320, 240), "90,10,200,255");
  EXPECT_EQ(problems().size(), 1u) << problems().back();
}

TEST_F(GxPictureTest, TevCombinerCases) {
  for (const TevCase& c : kTevCases) {
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetTevKonstColor(0, {100, 50, 90, 40});
      GXSetTevKonstColor(1, {30, 60, 120, 240});
      GXSelectTevKonstColor(0, 12);
      GXSelectTevKonstAlpha(0, 28);
      c.setup();
      gxgpu::full_quad(c.vertex);
    });
    ASSERT_EQ(image.width, 640u);
    // Inside the viewport and just outside it (the viewport is 640 x 480 of the 528 rows).
    for (const auto& [x, y] : {std::pair{0u, 0u}, {639u, 479u}, {320u, 240u}}) {
      const uint8_t* p = image.at(x, y);
      for (int ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(p[ch], c.expected[ch], 1) << c.name << " at " << x << "," << y << " channel " << ch << ": "
                                              << image.pixel(x, y);
      }
    }
    EXPECT_EQ(image.pixel(320, 480), "64,64,64,255") << c.name << ": below the viewport";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(GxPictureTest, AlphaCompareDiscardsOnlyFailingFragments) {
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXSetAlphaTest(4, 128, 0, 7, 0);  // alpha > 128 and always
    GXBegin(GX_QUADS, 0, 8);
    const auto quad = [](float x0, float x1, uint8_t alpha) {
      for (const auto& c : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 480.0f}, {x0, 480.0f}}) {
        GXVtxPos3f32(c.first, c.second, -0.5f);
        GXVtxClr4u8(10, 200, 10, alpha);
      }
    };
    quad(0, 320, 200);
    quad(320, 640, 128);
    GXEnd();
  });
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(image.pixel(319, 100), "10,200,10,200") << "alpha 200 passes";
  EXPECT_EQ(image.pixel(320, 100), "64,64,64,255") << "alpha 128 is not greater than 128: discarded";
  EXPECT_EQ(image.pixel(0, 479), "10,200,10,200");
  EXPECT_EQ(image.pixel(639, 0), "64,64,64,255");
}

struct FogCase {
  const char* name;
  uint32_t type;
  float depth;
};

TEST_F(GxPictureTest, FogMixesTowardsTheFogColourByDepth) {
  const FogCase cases[] = {{"orthographic linear", 10, 0.5f}, {"orthographic exponential", 12, 0.25f},
                           {"perspective linear", 2, 0.98f}, {"perspective reverse exponential squared", 7, 0.95f}};
  const uint8_t surface[4] = {20, 40, 200, 255};
  const uint8_t fog[3] = {250, 120, 10};
  for (const FogCase& c : cases) {
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      GXSetFogParams(c.type, 0.1f, 0.9f, 0.05f, 1.0f, {fog[0], fog[1], fog[2], 255});
      gxgpu::full_quad(surface, c.depth);
    });
    ASSERT_EQ(image.width, 640u);
    const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
    const float base = (c.type & 8) != 0 ? s.fogParamA * c.depth : s.fogParamA / (s.fogParamB - c.depth);
    float f = std::clamp(base - s.fogParamC, 0.0f, 1.0f);
    float z = f;
    if ((c.type & 7) == 4) z = 1.0f - std::exp2(-8.0f * f);
    if ((c.type & 7) == 7) {
      f = 1.0f - f;
      z = std::exp2(-8.0f * f * f);
    }
    z = std::clamp(z, 0.0f, 1.0f);
    for (int ch = 0; ch < 3; ++ch) {
      const float expected = (surface[ch] / 255.0f) * (1.0f - z) + (fog[ch] / 255.0f) * z;
      EXPECT_NEAR(image.at(320, 240)[ch], expected * 255.0f, 1.5f) << c.name << " channel " << ch << " (fog " << z << ")";
    }
    EXPECT_GT(z, 0.05f) << c.name << ": the case shows fog";
    EXPECT_LT(z, 0.95f) << c.name << ": the case shows the surface";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The vertex stage's lighting of one record, as the shader computes it.
struct Vec3 {
  float x, y, z;
};
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

std::array<float, 4> lit(const nimbus::gx::DecodedGXState& s, uint32_t record, Vec3 pos, Vec3 normal) {
  const nimbus::gx::ColorChannel& c = s.channels[record];
  const nimbus::gx::ChannelColors& colors = s.channelColors[record];
  std::array<float, 4> light{colors.ambient[0], colors.ambient[1], colors.ambient[2], colors.ambient[3]};
  for (uint32_t i = 0; i < 8; ++i) {
    if ((colors.lightMask & (1u << i)) == 0) continue;
    const nimbus::gx::Light& l = s.lights[i];
    Vec3 dir = sub({l.position[0], l.position[1], l.position[2]}, pos);
    const float dist2 = dot(dir, dir);
    const float dist = std::sqrt(dist2);
    dir = scale(dir, 1.0f / dist);
    float attn = 1.0f;
    if (c.attenuationFunction == 1) {
      const float cosine = std::max(0.0f, dot(dir, {l.direction[0], l.direction[1], l.direction[2]}));
      const float ca = l.angleAtt[0] + l.angleAtt[1] * cosine + l.angleAtt[2] * cosine * cosine;
      const float da = l.distAtt[0] + l.distAtt[1] * dist + l.distAtt[2] * dist2;
      attn = std::max(0.0f, ca / da);
    }
    float diffuse = dot(dir, normal);
    if (c.diffuseFunction == 2) diffuse = std::max(0.0f, diffuse);
    for (int k = 0; k < 4; ++k) light[k] += attn * diffuse * l.color[k];
  }
  std::array<float, 4> out;
  for (int k = 0; k < 4; ++k) out[k] = colors.material[k] * std::clamp(light[k], 0.0f, 1.0f);
  return out;
}

TEST_F(GxPictureTest, TwoLitChannelsMatchTheLightingComputedHere) {
  const Vec3 positions[4] = {{0, 0, -0.5f}, {640, 0, -0.5f}, {640, 480, -0.5f}, {0, 480, -0.5f}};
  const Vec3 normals[4] = {{-0.5f, -0.3f, 0.8f}, {0.6f, -0.2f, 0.7f}, {0.1f, 0.7f, 0.6f}, {-0.2f, 0.1f, 1.0f}};
  const Image image = draw_frame([&] {
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    GXDescribeVtxAttr(GX_VA_NRM, GX_DIRECT);
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXDefineVtxAttrFormat(0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXLightObject light0{};
    GXSetupLightColor(&light0, {255, 200, 150, 255});
    GXSetupLightPos(&light0, 100, 50, 400);
    GXUploadLightObj(&light0, 1);
    GXLightObject light1{};
    GXSetupLightColor(&light1, {90, 255, 200, 255});
    GXSetupLightPos(&light1, 500, 400, 300);
    GXSetupLightDir(&light1, 0.2f, 0.1f, 1.0f);
    GXSetupLightAttn(&light1, 0.2f, 0.8f, 0.0f, 1.0f, 0.001f, 0.0f);
    GXUploadLightObj(&light1, 2);
    GXSetColorChannelCount(2);
    // Channel 0: clamped diffuse, no attenuation; channel 1: signed diffuse with spot and distance
    // attenuation; both alphas unlit from the material register.
    GXConfigureColorChannel(0, true, 0, 0, 1, 2, 2);
    GXConfigureColorChannel(2, false, 0, 0, 0, 0, 2);
    GXConfigureColorChannel(1, true, 0, 0, 2, 1, 1);
    GXConfigureColorChannel(3, false, 0, 0, 0, 0, 2);
    GXSetChannelAmbient(4, {20, 30, 40, 255});
    GXSetChannelMaterial(4, {200, 180, 160, 255});
    GXSetChannelAmbient(5, {10, 0, 5, 255});
    GXSetChannelMaterial(5, {100, 120, 140, 128});
    GXSetTevStageCount(2);
    GXSetTevStageSources(0, 0xFF, 0xFF, 4);
    GXSetTevColorInputs(0, 15, 15, 15, 10);
    GXSetTevAlphaInputs(0, 7, 7, 7, 5);
    GXSetTevColorCombine(0, 0, 0, 0, true, 0);
    GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
    GXSetTevStageSources(1, 0xFF, 0xFF, 5);
    GXSetTevColorInputs(1, 0, 15, 15, 10);  // prev + channel 1
    GXSetTevAlphaInputs(1, 7, 7, 7, 5);     // channel 1's alpha
    GXSetTevColorCombine(1, 0, 0, 0, true, 0);
    GXSetTevAlphaCombine(1, 0, 0, 0, true, 0);
    GXBegin(GX_QUADS, 0, 4);
    for (int v = 0; v < 4; ++v) {
      GXVtxPos3f32(positions[v].x, positions[v].y, positions[v].z);
      GXVtxNrm3f32(normals[v].x, normals[v].y, normals[v].z);
    }
    GXEnd();
  });
  ASSERT_EQ(image.width, 640u);
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
  std::array<float, 4> vertex[4];
  for (int v = 0; v < 4; ++v) {
    const Vec3 n = scale(normals[v], 1.0f / std::sqrt(dot(normals[v], normals[v])));
    const auto c0 = lit(s, 0, positions[v], n);
    const auto c1 = lit(s, 1, positions[v], n);
    const auto a1 = lit(s, 3, positions[v], n);
    for (int k = 0; k < 3; ++k) vertex[v][k] = c0[k] + c1[k];
    vertex[v][3] = a1[3];
  }
  EXPECT_GT(std::abs(vertex[0][0] - vertex[2][0]), 0.1f) << "the lighting varies across the quad";
  // The quad is drawn as the triangles (0, 1, 2) and (2, 3, 0); colours interpolate linearly.
  Image expected{image.width, image.height, image.rgba};
  const int tris[2][3] = {{0, 1, 2}, {2, 3, 0}};
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      const float px = x + 0.5f;
      const float py = y + 0.5f;
      for (const auto& t : tris) {
        const Vec3& a = positions[t[0]];
        const Vec3& b = positions[t[1]];
        const Vec3& c = positions[t[2]];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const float wb = ((px - a.x) * (c.y - a.y) - (py - a.y) * (c.x - a.x)) / area;
        const float wc = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / area;
        const float wa = 1.0f - wb - wc;
        if (wa < 0 || wb < 0 || wc < 0) continue;
        for (int k = 0; k < 4; ++k) {
          expected.at(x, y)[k] = unorm(wa * vertex[t[0]][k] + wb * vertex[t[1]][k] + wc * vertex[t[2]][k]);
        }
        break;
      }
    }
  }
  EXPECT_TRUE(gxgpu::images_match(image, expected, 2, "two_channel_lighting")) << "tolerance 2 of 255";
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
