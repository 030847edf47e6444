// Textures through the whole GX path on the software Vulkan device: a quad of each GX format,
// paletted textures, a frame-buffer copy sampled by the next draw, copy conversions, a depth peek
// and pass snapshots, each read back and checked on both sides of its edges.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using gxgpu::describe_textured;
using gxgpu::Image;
using nimbus::gfx::ConvertedTexture;
using nimbus::gfx::convert_texture;

class TexturePictureTest : public gxgpu::GxGpuTest {};

// Colours of the four quadrants of the 8 x 8 test texture, and the expected (decoded) texels.
constexpr uint8_t kQuadrants[4][4] = {{250, 40, 20, 255}, {30, 220, 60, 160}, {20, 50, 240, 96}, {200, 200, 60, 255}};

std::vector<uint8_t> quadrant_image() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) std::memcpy(&rgba[(y * 8 + x) * 4], kQuadrants[(y / 4) * 2 + x / 4], 4);
  }
  return rgba;
}

void textured_quad(float z = 0.5f) {
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 480, 1, 1}, {0, 480, 0, 1}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -z);
    GXVtxTex2f32(c[2], c[3]);
  }
  GXEnd();
}

void load_texture(GXTextureObject& obj, void* data, uint32_t width, uint32_t height, uint32_t format,
                  uint32_t tlutName = 0xFFFFFFFF) {
  if (tlutName == 0xFFFFFFFF) {
    GXSetupTexObj(&obj, data, static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, 0, 0, false);
  } else {
    GXSetupTexObjWithTlut(&obj, data, static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, 0, 0,
                          false, tlutName);
  }
  GXSetupTexObjLOD(&obj, 0, 0, 0.0f, 0.0f, 0.0f, false, false, 0);  // nearest
  GXUploadTexObj(&obj, 0);
}

// An 8 x 8 texture stretched over 640 x 480: texel columns are 80 pixels wide, rows 60 high.
Image expected_from_texels(const Image& like, const uint8_t* texels, uint32_t tw, uint32_t th) {
  Image e{like.width, like.height, std::vector<uint8_t>(like.rgba.size())};
  for (uint32_t y = 0; y < e.height; ++y) {
    for (uint32_t x = 0; x < e.width; ++x) {
      // Below the 480-row viewport the EFB keeps its clear colour.
      std::memcpy(e.at(x, y), y < 480 ? texels + ((y * th / 480) * tw + x * tw / 640) * 4 : gxgpu::kClear, 4);
    }
  }
  return e;
}

// The pixels just inside and outside the texel edges at x 320 and y 240 and at the corners.
void expect_edges(const Image& actual, const Image& expected, const char* name) {
  for (uint32_t y : {0u, 239u, 240u, 479u}) {
    for (uint32_t x : {0u, 319u, 320u, 639u}) {
      EXPECT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << name << " at (" << x << ", " << y << ")";
    }
  }
  EXPECT_TRUE(gxgpu::images_match(actual, expected, 1, name));
}

TEST_F(TexturePictureTest, QuadOfEachFormat) {
  const std::vector<uint8_t> rgba = quadrant_image();
  std::vector<uint8_t> cmprIndices(64);
  for (uint32_t i = 0; i < 64; ++i) cmprIndices[i] = static_cast<uint8_t>((i % 8) / 2);
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"i4", GX_TF_I4, fixtures::encode_gx_texels(GX_TF_I4, 8, 8, rgba)},
      {"i8", GX_TF_I8, fixtures::encode_gx_texels(GX_TF_I8, 8, 8, rgba)},
      {"ia4", GX_TF_IA4, fixtures::encode_gx_texels(GX_TF_IA4, 8, 8, rgba)},
      {"ia8", GX_TF_IA8, fixtures::encode_gx_texels(GX_TF_IA8, 8, 8, rgba)},
      {"rgb565", GX_TF_RGB565, fixtures::encode_gx_texels(GX_TF_RGB565, 8, 8, rgba)},
      {"rgb5a3", GX_TF_RGB5A3, fixtures::encode_gx_texels(GX_TF_RGB5A3, 8, 8, rgba)},
      {"rgba8", GX_TF_RGBA8, fixtures::encode_gx_texels(GX_TF_RGBA8, 8, 8, rgba)},
      {"cmpr", GX_TF_CMPR, fixtures::encode_gx_cmpr(8, 8, 0xF800, 0x001F, cmprIndices)},
      {"z8", GX_TF_Z8, fixtures::encode_gx_texels(GX_TF_Z8, 8, 8, rgba)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = c.data;
    GXTextureObject obj;
    const Image image = draw_frame([&] {
      describe_textured();
      load_texture(obj, data.data(), 8, 8, c.format);
      textured_quad();
    });
    ASSERT_EQ(image.width, 640u);
    const ConvertedTexture texels = convert_texture(c.format, 8, 8, 1, data);
    expect_edges(image, expected_from_texels(image, texels.data.data(), 8, 8), c.name);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(TexturePictureTest, PalettedTextures) {
  std::vector<uint16_t> indices(64);
  for (uint32_t i = 0; i < 64; ++i) indices[i] = static_cast<uint16_t>(((i / 8) / 4) * 2 + (i % 8) / 4);
  indices[63] = 9;  // past the four-entry palette: transparent black
  std::vector<uint8_t> palette = fixtures::encode_gx_palette({0xFC00, 0x83E0, 0x801F, 0x3F0F});
  for (uint32_t format : {GX_TF_PAL4, GX_TF_PAL8, GX_TF_PAL14X2}) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> data = fixtures::encode_gx_indices(format, 8, 8, indices);
    GXTextureObject obj;
    GXTlutObject tlut;
    const Image image = draw_frame([&] {
      describe_textured();
      GXSetupTlutObj(&tlut, palette.data(), 2, 4);  // RGB5A3
      GXUploadTlut(&tlut, 1);
      load_texture(obj, data.data(), 8, 8, format, 1);
      textured_quad();
    });
    ASSERT_EQ(image.width, 640u);
    const ConvertedTexture texels =
        nimbus::gfx::convert_texture_with_palette(format, 8, 8, 1, data, 2, 4, palette);
    EXPECT_EQ(image.pixel(639, 479), "0,0,0,0");
    expect_edges(image, expected_from_texels(image, texels.data.data(), 8, 8), "paletted");
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// Red left, blue right, copied into a texture (clearing the EFB), then drawn again from the copy
// shifted by a quarter: the copy's edge lands at x 160.
TEST_F(TexturePictureTest, FrameBufferCopyIsSampledByTheNextDraw) {
  alignas(32) static uint8_t destination[64 * 1024];
  const Image image = draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    const uint8_t red[4] = {255, 0, 0, 255};
    gxgpu::full_quad(red);
    GXBegin(GX_QUADS, 0, 4);
    const float right[4][2] = {{320, 0}, {640, 0}, {640, 480}, {320, 480}};
    for (const auto& c : right) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxClr4u8(0, 0, 255, 255);
    }
    GXEnd();
    GXSetTexCopySource(0, 0, 640, 480);
    GXSetTexCopyTarget(640, 480, GX_TF_RGBA8, 0);
    GXCopyTex(destination, 1);
    GXTextureObject obj;
    describe_textured();
    load_texture(obj, destination, 640, 480, GX_TF_RGBA8);
    GXBegin(GX_QUADS, 0, 4);
    const float corners[4][4] = {{0, 0, 0.25f, 0}, {640, 0, 1.25f, 0}, {640, 480, 1.25f, 1}, {0, 480, 0.25f, 1}};
    for (const auto& c : corners) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxTex2f32(c[2], c[3]);
    }
    GXEnd();
  });
  ASSERT_EQ(image.width, 640u);
  EXPECT_EQ(image.pixel(0, 240), "255,0,0,255");
  EXPECT_EQ(image.pixel(159, 240), "255,0,0,255");
  EXPECT_EQ(image.pixel(160, 240), "0,0,255,255");
  EXPECT_EQ(image.pixel(400, 240), "0,0,255,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A copy made between frames reads the frame buffer as the last frame left it; the next frame still
// begins cleared, with the clear colour of its own begin.
TEST_F(TexturePictureTest, CopyBetweenFramesReadsTheLastFrame) {
  alignas(32) static uint8_t destination[64 * 1024];
  draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    const uint8_t red[4] = {255, 0, 0, 255};
    gxgpu::full_quad(red);
    GXBegin(GX_QUADS, 0, 4);
    const float right[4][2] = {{320, 0}, {640, 0}, {640, 480}, {320, 480}};
    for (const auto& c : right) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxClr4u8(0, 0, 255, 255);
    }
    GXEnd();
  });
  GXSetTexCopySource(0, 0, 640, 480);
  GXSetTexCopyTarget(640, 480, GX_TF_RGBA8, 0);
  GXCopyTex(destination, 1);
  GXSetEfbClearValues({0, 255, 0, 255}, 0xFFFFFF);
  GXFlushAndWait();
  const Image image = draw_frame([&] {
    GXTextureObject obj;
    describe_textured();
    load_texture(obj, destination, 640, 480, GX_TF_RGBA8);
    GXBegin(GX_QUADS, 0, 4);
    const float corners[4][4] = {{0, 0, 0.25f, 0}, {640, 0, 1.25f, 0}, {640, 480, 1.25f, 1}, {0, 480, 0.25f, 1}};
    for (const auto& c : corners) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxTex2f32(c[2], c[3]);
    }
    GXEnd();
  });
  ASSERT_GT(image.height, 480u);
  EXPECT_EQ(image.pixel(0, 240), "255,0,0,255");
  EXPECT_EQ(image.pixel(159, 240), "255,0,0,255");
  EXPECT_EQ(image.pixel(160, 240), "0,0,255,255");
  EXPECT_EQ(image.pixel(0, image.height - 1), "0,255,0,255") << "below the viewport: the new frame's clear";
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The EFB filled with one colour and copied in each converted format, then drawn from the copy.
TEST_F(TexturePictureTest, CopyConversionFormats) {
  struct Case {
    uint32_t format;
    const char* expected;
  } cases[] = {
      {GX_TF_I8, "123,123,123,123"},   {GX_TF_I4, "119,119,119,119"},  {GX_TF_IA8, "123,123,123,255"},
      {GX_TF_RGB565, "200,100,50,255"}, {0x28, "200,200,200,200"},      {0x29, "100,100,100,100"},
      {0x2B, "200,200,200,100"},        {0x27, "255,255,255,255"},
  };
  alignas(32) static uint8_t destination[64 * 1024];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      const uint8_t color[4] = {200, 100, 50, 255};
      gxgpu::full_quad(color);
      GXSetTexCopySource(0, 0, 640, 480);
      GXSetTexCopyTarget(640, 480, c.format, 0);
      GXCopyTex(destination, 1);
      GXTextureObject obj;
      describe_textured();
      load_texture(obj, destination, 640, 480, GX_TF_RGBA8);
      textured_quad();
    });
    ASSERT_EQ(image.width, 640u);
    // Away from the bottom row, where the start-up copy filter blends in the row below the viewport.
    EXPECT_EQ(image.pixel(0, 0), c.expected);
    EXPECT_EQ(image.pixel(639, 240), c.expected);
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The EFB depth cleared to GX depth 0x123456, copied as Z8 (its high byte in all four channels) and
// as Z16 (bits 16-23 in red, green and blue, bits 8-15 in alpha), then drawn from the copy.
TEST_F(TexturePictureTest, DepthCopiesToZ8AndZ16) {
  ASSERT_TRUE(nimbus::gpu::has_core_features()) << "lavapipe converts depth copies";
  struct Case {
    uint32_t format;
    const char* expected;
  } cases[] = {{GX_TF_Z8, "18,18,18,18"}, {GX_TF_Z16, "18,18,18,52"}};
  draw_frame([] { GXSetEfbClearValues(GXColor{64, 64, 64, 255}, 0x123456); });
  alignas(32) static uint8_t destination[64 * 1024];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Image image = draw_frame([&] {
      GXSetTexCopySource(0, 0, 640, 480);
      GXSetTexCopyTarget(640, 480, c.format, 0);
      GXCopyTex(destination, 0);
      GXTextureObject obj;
      describe_textured();
      load_texture(obj, destination, 640, 480, GX_TF_RGBA8);
      textured_quad();
    });
    ASSERT_EQ(image.width, 640u);
    EXPECT_EQ(image.pixel(0, 0), c.expected);
    EXPECT_EQ(image.pixel(639, 479), c.expected);
  }
  draw_frame([] { GXSetEfbClearValues(GXColor{64, 64, 64, 255}, 0xFFFFFF); });
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A paletted texture over a frame-buffer copy: its indices exist only on the GPU, so the palette is
// looked up there. The left half copied as R8 reads 1.0, the right half 0.0: C8 takes entries 255
// and 0, C4 entries 15 and 0.
TEST_F(TexturePictureTest, PalettedTextureOverACopyIsConvertedOnTheGpu) {
  std::vector<uint16_t> entries(256, 0xF800);  // red: an index nothing should read
  entries[0] = 0x07E0;                         // green
  entries[15] = 0x001F;                        // blue
  entries[255] = 0xFFFF;                       // white
  const std::vector<uint8_t> palette = fixtures::encode_gx_palette(entries);
  struct Case {
    uint32_t format;
    const char* left;
  } cases[] = {{GX_TF_PAL8, "255,255,255,255"}, {GX_TF_PAL4, "0,0,255,255"}};
  alignas(32) static uint8_t destination[64 * 1024];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    GXTextureObject obj;
    GXTlutObject tlut;
    const Image image = draw_frame([&] {
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      const uint8_t white[4] = {255, 255, 255, 255};
      gxgpu::full_quad(white);
      GXBegin(GX_QUADS, 0, 4);
      const float right[4][2] = {{320, 0}, {640, 0}, {640, 480}, {320, 480}};
      for (const auto& v : right) {
        GXVtxPos3f32(v[0], v[1], -0.5f);
        GXVtxClr4u8(0, 0, 0, 255);
      }
      GXEnd();
      GXSetTexCopySource(0, 0, 640, 480);
      GXSetTexCopyTarget(640, 480, GX_CTF_R8, 0);
      GXCopyTex(destination, 0);
      describe_textured();
      GXSetupTlutObj(&tlut, const_cast<uint8_t*>(palette.data()), GX_TL_RGB565, 256);
      GXUploadTlut(&tlut, 2);
      load_texture(obj, destination, 640, 480, c.format, 2);
      textured_quad();
    });
    ASSERT_EQ(image.width, 640u);
    // Not the bottom row, where the start-up copy filter blends in the clear rows below the viewport.
    for (uint32_t y : {0u, 240u, 478u}) {
      EXPECT_EQ(image.pixel(0, y), c.left) << y;
      EXPECT_EQ(image.pixel(319, y), c.left) << y;
      EXPECT_EQ(image.pixel(320, y), "0,255,0,255") << y;
      EXPECT_EQ(image.pixel(639, y), "0,255,0,255") << y;
    }
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A pass resolved with colour and depth snapshots: the colour copy shows the scene as it was at the
// resolve (the quad drawn after it is missing), the depth snapshot holds the cleared host depth.
TEST_F(TexturePictureTest, ColourAndDepthSnapshots) {
  if (!nimbus::gpu::has_core_features()) GTEST_SKIP() << "depth snapshots need the core feature level";
  nimbus::gfx::ResolvedPass resolved;
  bool ok = false;
  constexpr uint32_t kDepth = 0x400000;
  draw_frame([&] { GXSetEfbClearValues(GXColor{64, 64, 64, 255}, kDepth); });
  draw_frame([&] {
    gxgpu::describe_position_color();
    gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
    GXBegin(GX_QUADS, 0, 4);
    const float left[4][2] = {{0, 0}, {320, 0}, {320, 480}, {0, 480}};
    for (const auto& c : left) {
      GXVtxPos3f32(c[0], c[1], -0.5f);
      GXVtxClr4u8(0, 255, 0, 255);
    }
    GXEnd();
    ok = nimbus::gfx::resolve_pass({.color = true, .depth = true}, resolved);
    const uint8_t red[4] = {255, 0, 0, 255};
    gxgpu::full_quad(red);
  });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(resolved.colorTexture);
  ASSERT_TRUE(resolved.depthTexture);
  const bool bgra = resolved.colorFormat == WGPUTextureFormat_BGRA8Unorm;
  const std::vector<uint8_t> colour = gxgpu::read_texture(resolved.colorTexture.get(), resolved.width, resolved.height);
  ASSERT_FALSE(colour.empty());
  const auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &colour[(size_t{y} * resolved.width + x) * 4];
    return std::to_string(bgra ? p[2] : p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(bgra ? p[0] : p[2]);
  };
  EXPECT_EQ(pixel(319, 240), "0,255,0");
  EXPECT_EQ(pixel(320, 240), "64,64,64");
  const std::vector<uint8_t> depth = gxgpu::read_texture(resolved.depthTexture.get(), resolved.width, resolved.height);
  ASSERT_FALSE(depth.empty());
  float d[4];
  std::memcpy(d, &depth[(size_t{240} * resolved.width + 320) * 4], 4);
  std::memcpy(d + 1, &depth[(size_t{240} * resolved.width + 319) * 4], 4);
  EXPECT_NEAR(d[0], 1.0f - static_cast<float>(kDepth) / 16777215.0f, 1e-6f);
  EXPECT_EQ(d[1], d[0]) << "depth writes are off in these tests";
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
