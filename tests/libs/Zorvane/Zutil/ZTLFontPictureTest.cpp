// A resource font drawn through the whole GX path on the software Vulkan device: "HELLO 123" in a
// font whose glyph sheet carries the frame print's 5x7 glyphs, read back and checked pixel by pixel
// against the glyph bitmap, filtered and blended here as the GPU should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Zutil/ZTLFramePrint.h"
#include "Zutil/ZTLResFont.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using gxgpu::Image;

// 8 x 8 cells, eight a row on a 64 x 64 I8 sheet; ' ' to 'Z' map linearly onto glyphs 0 to 58.
constexpr int kCell = 8, kSheet = 64, kAscent = 7, kDescent = 1, kAdvance = 6;
constexpr std::uint16_t kFirstCode = 0x20, kLastCode = 0x5A;

// Intensity of the sheet at texel (u, v): the frame print's 6 x 7 cell of the character that the
// glyph stands for, at the top left of its 8 x 8 cell; everything else dark.
bool sheet_texel(int u, int v) {
  const int glyph = (v / kCell) * (kSheet / kCell) + u / kCell;
  const int printGlyph = ZTLFramePrint::glyphOf(static_cast<unsigned char>(kFirstCode + glyph));
  return glyph <= kLastCode - kFirstCode && printGlyph >= 0 && ZTLFramePrint::glyphPixel(printGlyph, u % kCell, v % kCell);
}

Bytes frame_print_font() {
  Bytes rgba(kSheet * kSheet * 4);
  for (int v = 0; v < kSheet; ++v) {
    for (int u = 0; u < kSheet; ++u) std::memset(&rgba[(v * kSheet + u) * 4], sheet_texel(u, v) ? 255 : 0, 4);
  }
  const Bytes sheet = fixtures::encode_gx_texels(GX_TF_I8, kSheet, kSheet, rgba);
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> widths(kLastCode - kFirstCode + 1, {0, kAdvance});
  return kvr::fixtures::FontBuilder()
      .info(0, kAscent, kDescent, kCell, 10, 0)
      .widths(0, widths)
      .linearMap(kFirstCode, kLastCode)
      .glyphs(0, kLastCode - kFirstCode, kCell, kCell, GX_TF_I8, kSheet / kCell, kSheet / kCell, kSheet, kSheet,
              static_cast<std::uint32_t>(sheet.size()), sheet)
      .build();
}

// The sheet's intensity (0..1) at texel coordinates (u, v), bilinear with clamped edges.
float sample(float u, float v) {
  const auto texel = [](int a, int b) {
    return sheet_texel(std::clamp(a, 0, kSheet - 1), std::clamp(b, 0, kSheet - 1)) ? 1.0f : 0.0f;
  };
  const float x = u - 0.5f, y = v - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
  const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

struct TextCase {
  const char* name;
  float x, y, scale;
  GXColor top, bottom;
};

// The scene after a black background and the text: each glyph quad (its cell from the baseline
// up by the ascent, advance 6 a character) modulates the vertex colour, interpolated from top to
// bottom, by the sheet, and blends by its alpha, one character after the other.
Image expected_text(const Image& like, const TextCase& c, const char* text) {
  Image e{like.width, like.height, std::vector<std::uint8_t>(like.rgba.size())};
  std::vector<float> rgb(size_t{e.width} * e.height * 3, 0.0f);
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const int glyph = text[i] - kFirstCode;
    const float left = c.x + static_cast<float>(i) * kAdvance * c.scale;
    const float top = c.y - kAscent * c.scale, bottom = c.y + kDescent * c.scale;
    const float cellU = static_cast<float>(glyph % (kSheet / kCell) * kCell);
    const float cellV = static_cast<float>(glyph / (kSheet / kCell) * kCell);
    for (auto py = static_cast<std::uint32_t>(top); py < static_cast<std::uint32_t>(bottom); ++py) {
      const float fy = (static_cast<float>(py) + 0.5f - top) / (bottom - top);
      const float colour[4] = {(c.top.r + (c.bottom.r - c.top.r) * fy) / 255.0f,
                               (c.top.g + (c.bottom.g - c.top.g) * fy) / 255.0f,
                               (c.top.b + (c.bottom.b - c.top.b) * fy) / 255.0f,
                               (c.top.a + (c.bottom.a - c.top.a) * fy) / 255.0f};
      for (auto px = static_cast<std::uint32_t>(left); px < static_cast<std::uint32_t>(left + kCell * c.scale); ++px) {
        const float fx = (static_cast<float>(px) + 0.5f - left) / (kCell * c.scale);
        const float intensity = sample(cellU + fx * kCell, cellV + fy * kCell);
        const float alpha = intensity * colour[3];
        float* d = &rgb[(size_t{py} * e.width + px) * 3];
        for (int k = 0; k < 3; ++k) d[k] = intensity * colour[k] * alpha + d[k] * (1 - alpha);
      }
    }
  }
  for (std::uint32_t py = 0; py < e.height; ++py) {
    for (std::uint32_t px = 0; px < e.width; ++px) {
      std::uint8_t* p = e.at(px, py);
      if (py >= 480) {
        std::memcpy(p, gxgpu::kClear, 4);  // below the viewport
        continue;
      }
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(rgb[(size_t{py} * e.width + px) * 3 + k] * 255.0f));
      p[3] = 255;
    }
  }
  return e;
}

class FontPictureTest : public gxgpu::GxGpuTest {};

TEST_F(FontPictureTest, HelloLineDrawsTheGlyphBitmaps) {
  const char* text = "HELLO 123";
  const TextCase cases[] = {
      {"white, one texel a pixel", 100, 50, 1, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"gradient, doubled", 37, 301, 2, {255, 200, 40, 255}, {40, 120, 255, 160}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = frame_print_font();
    ZTLResFont font(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(font.data().valid());
    font.setGradientColours(c.top, c.bottom);
    float advance = 0;
    const Image image = draw_frame([&] {
      GXSetPixelFmt(0, 0);
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      const std::uint8_t black[4] = {0, 0, 0, 255};
      gxgpu::full_quad(black);
      font.setGX();
      advance = font.drawString(c.x, c.y, kCell * c.scale, kCell * c.scale, text, 9, true);
    });
    ASSERT_EQ(image.width, 640u);
    EXPECT_EQ(advance, 9 * kAdvance * c.scale);
    const Image expected = expected_text(image, c, text);
    // Both sides of every glyph edge along the rows at one texel a pixel: lit is the colour, dark
    // is black.
    if (c.scale == 1) {
      int edges = 0;
      for (std::uint32_t py = 0; py < 480; ++py) {
        for (std::uint32_t px = 1; px < 640; ++px) {
          if (expected.at(px, py)[0] == expected.at(px - 1, py)[0]) continue;
          ++edges;
          EXPECT_EQ(image.pixel(px - 1, py), expected.pixel(px - 1, py)) << "left of an edge at (" << px << ", " << py << ")";
          EXPECT_EQ(image.pixel(px, py), expected.pixel(px, py)) << "right of an edge at (" << px << ", " << py << ")";
        }
      }
      EXPECT_GT(edges, 100) << "the text shows";
    }
    // Filtered edges and blended colours within 3 of 255.
    EXPECT_TRUE(gxgpu::images_match(image, expected, 3, std::string("hello_") + (c.scale == 1 ? "1x" : "2x")));
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
