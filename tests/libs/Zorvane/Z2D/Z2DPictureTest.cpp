// 2D screens drawn through the whole GX path on the software Vulkan device, each scene saved as a
// PNG in the test folder and checked at chosen pixels against values worked out by hand: picture
// fitting, mirroring, the quarter turn and palettes; blend ratios of several textures; the nine
// pieces of window frames; a text box that grows its window; the 640 x 480 context's scissor.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/support/png_file.h"
#include "tools/fixtures/layout/layout_samples.h"

namespace {

using gxgpu::Image;
using kvr::fixtures::byType;
using kvr::fixtures::LayoutPane;
using z2dtest::Bytes;
using z2dtest::id;
using Rgb = std::array<int, 3>;

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kYellow = {255, 255, 0};
constexpr Rgb kWhite = {255, 255, 255}, kCyan = {0, 255, 255};
constexpr Rgb kContent = {0, 0, 128};

// The scene as an RGBA PNG in the test folder, for a person to look at.
void savePng(const Image& image, const std::string& name) {
  std::string error;
  EXPECT_TRUE(kvr::test::write_png(kvr::test::picture_folder() + "/z2d_" + name + ".png", image.width, image.height,
                                   image.rgba.data(), &error))
      << error;
}

struct Probe {
  int x, y;
  Rgb rgb;
  const char* what;
};

void expectPixels(const Image& image, const std::vector<Probe>& probes, int tolerance = 0) {
  for (const Probe& p : probes) {
    const std::uint8_t* px = image.at(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
    bool close = true;
    for (int c = 0; c < 3; ++c) close = close && std::abs(px[c] - p.rgb[c]) <= tolerance;
    EXPECT_TRUE(close) << p.what << " at (" << p.x << ", " << p.y << "): " << image.pixel(p.x, p.y) << ", expected "
                       << p.rgb[0] << "," << p.rgb[1] << "," << p.rgb[2];
  }
}

LayoutPane pane(std::uint16_t kind, const char (&name)[5], int16_t x, int16_t y, int16_t w, int16_t h) {
  LayoutPane p;
  p.kind = kind;
  p.id = id(name);
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  return p;
}

LayoutPane picture(const char (&name)[5], int16_t x, int16_t y, int16_t size, const char* image, uint8_t binding) {
  LayoutPane p = pane(kvr::fixtures::kLayoutPicture, name, x, y, size, size);
  p.image = byType(image);
  p.binding = binding;
  return p;
}

LayoutPane window(const char (&name)[5], int16_t x, int16_t y, int16_t w, int16_t h, uint8_t mirror) {
  LayoutPane p = pane(kvr::fixtures::kLayoutWindow, name, x, y, w, h);
  for (auto& frame : p.frames) frame = byType("corner.bti");
  p.frameMirror = mirror;
  p.contentX = p.contentY = 8;
  p.contentWidth = static_cast<uint16_t>(w - 16);
  p.contentHeight = static_cast<uint16_t>(h - 16);
  for (auto& c : p.contentColors) c = 0x000080FF;
  return p;
}

Bytes solidImage(const std::uint8_t rgba[4]) {
  Bytes texels(8 * 8 * 4);
  for (std::size_t i = 0; i < texels.size(); i += 4) std::memcpy(&texels[i], rgba, 4);
  return kvr::fixtures::rgba8_image(8, 8, texels);
}

// 16 x 16 in four 8 x 8 quadrants: red, green above blue, yellow.
Bytes quadrantImage() {
  Bytes texels(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) std::memcpy(&texels[(y * 16 + x) * 4], kvr::fixtures::kQuadColours[(y / 8) * 2 + x / 8], 4);
  }
  return kvr::fixtures::rgba8_image(16, 16, texels);
}

class PictureTest : public gxgpu::GxGpuTest {
protected:
  // The screen on an opaque black background, drawn through its own 640 x 480 context.
  Image drawScreen(Z2DScreen& screen) {
    screen.mColor = GXColor{0, 0, 0, 255};
    return draw_frame([&] { screen.drawScreen(0, 0, nullptr); });
  }
  z2dtest::MountedResources mResources{{
      {"timg", "red.bti", solidImage(kvr::fixtures::kQuadColours[0])},
      {"timg", "green.bti", solidImage(kvr::fixtures::kQuadColours[1])},
      {"timg", "blue.bti", solidImage(kvr::fixtures::kQuadColours[2])},
      {"timg", "quad.bti", quadrantImage()},
  }};
};

TEST_F(PictureTest, PicturesFitMirrorTurnAndTakeTheirPalettes) {
  LayoutPane centred = picture("cent", 40, 40, 40, "quad.bti", 0);   // 8 x 8 at (56, 56)
  LayoutPane stretched = picture("strt", 100, 40, 40, "quad.bti", 15);
  LayoutPane turned = picture("turn", 160, 40, 40, "quad.bti", 15);
  turned.rotate90 = 1;
  LayoutPane mirrored = picture("mirr", 220, 40, 40, "quad.bti", 15);
  mirrored.mirror = 2;
  LayoutPane warm = picture("warm", 280, 40, 40, "index.bti", 15);
  warm.palette = byType("warm.tlut");
  LayoutPane cool = picture("cool", 340, 40, 40, "index.bti", 15);
  cool.palette = byType("cool.tlut");
  LayoutPane faded = picture("fade", 400, 40, 40, "quad.bti", 15);
  faded.alpha = 128;
  auto screen = z2dtest::readScreen(
      kvr::fixtures::blockLayout(640, 480, 0, {centred, stretched, turned, mirrored, warm, cool, faded}));
  const Image image = drawScreen(*screen);
  ASSERT_EQ(image.width, 640u);
  savePng(image, "pictures");
  // Quarters of the 8 x 8 image are 4 x 4 at its own size and 20 x 20 stretched over 40 x 40.
  expectPixels(image, {
      {56, 56, kRed, "own size: top-left quarter"}, {63, 56, kGreen, "top-right"},
      {56, 63, kBlue, "bottom-left"}, {63, 63, kYellow, "bottom-right"},
      {55, 60, kBlack, "left of the image"}, {64, 60, kBlack, "right of it"}, {60, 55, kBlack, "above it"},
      {119, 59, kRed, "stretched: last red pixel"}, {120, 59, kGreen, "first green"},
      {119, 60, kBlue, "first blue row"}, {120, 60, kYellow, "first yellow"}, {140, 60, kBlack, "past the pane"},
      // A quarter turn clockwise: the image's top-left quarter goes to the top right.
      {165, 45, kBlue, "turned: top-left"}, {195, 45, kRed, "top-right"}, {165, 75, kYellow, "bottom-left"},
      {195, 75, kGreen, "bottom-right"},
      {225, 45, kGreen, "mirrored: top-left"}, {255, 45, kRed, "top-right"}, {225, 75, kYellow, "bottom-left"},
      {255, 75, kBlue, "bottom-right"},
      {299, 60, kRed, "warm palette: index 1"}, {300, 60, kYellow, "index 2"},
      {359, 60, kBlue, "cool palette: index 1"}, {360, 60, kCyan, "index 2"},
  });
  // Alpha 128 over black: half of each colour.
  expectPixels(image, {{405, 45, {128, 0, 0}, "faded red"}, {435, 75, {128, 128, 0}, "faded yellow"}}, 1);
}

TEST_F(PictureTest, BlendRatiosMixTheTextures) {
  LayoutPane thirds = picture("thrd", 40, 120, 40, "red.bti", 15);
  LayoutPane quarter = picture("qrtr", 100, 120, 40, "red.bti", 15);
  auto screen = z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, {thirds, quarter}));
  auto* three = dynamic_cast<Z2DPicturePane*>(screen->search(id("thrd")));
  auto* two = dynamic_cast<Z2DPicturePane*>(screen->search(id("qrtr")));
  ASSERT_NE(three, nullptr);
  ASSERT_NE(two, nullptr);
  const Bytes greenBytes = solidImage(kvr::fixtures::kQuadColours[1]);
  const Bytes blueBytes = solidImage(kvr::fixtures::kQuadColours[2]);
  Bytes greenCopy = greenBytes, blueCopy = blueBytes, blueCopy2 = blueBytes;
  ZTLTexture green, blue, blue2;
  ASSERT_TRUE(green.setImage(greenCopy.data(), static_cast<std::uint32_t>(greenCopy.size())));
  ASSERT_TRUE(blue.setImage(blueCopy.data(), static_cast<std::uint32_t>(blueCopy.size())));
  ASSERT_TRUE(blue2.setImage(blueCopy2.data(), static_cast<std::uint32_t>(blueCopy2.size())));
  // Equal weights: a third each. Weights 3 and 1: three quarters red, a quarter blue.
  ASSERT_TRUE(three->insertTexture(&green, 1, 1.0f));
  ASSERT_TRUE(three->insertTexture(&blue, 2, 1.0f));
  two->mColorWeights[0] = two->mAlphaWeights[0] = 3.0f;
  ASSERT_TRUE(two->insertTexture(&blue2, 1, 1.0f));
  EXPECT_EQ(two->mColorBlendRatios.a, 63);
  const Image image = drawScreen(*screen);
  ASSERT_EQ(image.width, 640u);
  savePng(image, "blend_ratios");
  // Red, then green by 127/255, then blue by 85/255: each channel near 85.
  expectPixels(image, {{60, 140, {85, 85, 85}, "thirds"}}, 2);
  // Red, then blue by 63/255: 192 red, 63 blue.
  expectPixels(image, {{120, 140, {192, 0, 63}, "three to one"}}, 2);
}

// Windows of 64 x 48 with 8 x 8 corners whose texel (0, 0) is red, the rest of column 0 green and
// of row 0 blue: the corners show the texture, each edge stretches the first texel column or row
// of its neighbouring corner, mirrored by the window's bits.
TEST_F(PictureTest, WindowFramesAreNinePieces) {
  auto screen = z2dtest::readScreen(
      kvr::fixtures::blockLayout(640, 480, 0, {window("plan", 300, 150, 64, 48, 0), window("flip", 400, 150, 64, 48, 0xFF)}));
  const Image image = drawScreen(*screen);
  ASSERT_EQ(image.width, 640u);
  savePng(image, "window_frames");
  const int x = 300, y = 150;
  expectPixels(image, {
      {x, y, kRed, "top-left corner: origin"}, {x, y + 1, kGreen, "its column 0"}, {x + 1, y, kBlue, "its row 0"},
      {x + 7, y + 7, kWhite, "its inside"},
      {x + 56, y, kRed, "top-right corner at 64 - 8"}, {x + 57, y + 3, kWhite, "its inside"},
      {x, y + 40, kRed, "bottom-left corner at 48 - 8"}, {x + 56, y + 40, kRed, "bottom-right corner"},
      {x + 8, y, kRed, "top edge: row 0 of column 0"}, {x + 55, y + 1, kGreen, "top edge: column 0 below"},
      {x + 30, y + 41, kGreen, "bottom edge"}, {x + 30, y + 40, kRed, "bottom edge's first row"},
      {x, y + 8, kRed, "left edge: column 0 of row 0"}, {x + 7, y + 39, kBlue, "left edge: row 0 to its right"},
      {x + 56, y + 20, kRed, "right edge"}, {x + 60, y + 20, kBlue, "right edge inside"},
      {x + 8, y + 8, kContent, "content's corner"}, {x + 55, y + 39, kContent, "content's far corner"},
      {x + 64, y + 20, kBlack, "right of the window"}, {x + 20, y + 48, kBlack, "below it"},
  });
  const int f = 400;
  expectPixels(image, {
      {f + 7, y + 7, kRed, "all mirrored: origin at the top-left corner's far corner"}, {f, y, kWhite, "its inside"},
      {f + 63, y + 7, kRed, "top-right corner"}, {f + 7, y + 47, kRed, "bottom-left corner"},
      {f + 63, y + 47, kRed, "bottom-right corner"},
      {f + 30, y + 7, kBlue, "top edge: its last row shows row 0 of column 7"}, {f + 30, y + 6, kWhite, "above it"},
      {f + 30, y + 47, kBlue, "bottom edge's last row"},
      {f + 7, y + 20, kGreen, "left edge: its last column shows column 0 of row 7"}, {f + 6, y + 20, kWhite, "left of it"},
      {f + 63, y + 20, kGreen, "right edge's last column"},
      {f + 30, y + 20, kContent, "content"},
  });
}

// A window whose content texture has the content's own size: drawn once, unscaled and unmirrored,
// each quadrant of the texture in the same quadrant of the content.
TEST_F(PictureTest, AWindowsContentTextureFillsItsContentUpright) {
  LayoutPane w = window("cont", 200, 300, 32, 32, 0);
  w.contentTexture = byType("quad.bti");
  auto screen = z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, {w}));
  const Image image = drawScreen(*screen);
  ASSERT_EQ(image.width, 640u);
  savePng(image, "window_content");
  const int x = 208, y = 308;  // the content's corner
  expectPixels(image, {
      {x + 2, y + 2, kRed, "top-left quadrant"}, {x + 13, y + 2, kGreen, "top-right quadrant"},
      {x + 2, y + 13, kBlue, "bottom-left quadrant"}, {x + 13, y + 13, kYellow, "bottom-right quadrant"},
  });
}

// A window of 80 x 40 with a connected text box of 64 x 24 printing "AB" in a 16 x 16 solid font:
// the text grows to "ABCDEF" (96 wide) and the box with it, and the window grows by the same 32.
TEST_F(PictureTest, ATextBoxGrowsItsWindow) {
  LayoutPane frame = window("grow", 100, 300, 80, 40, 0);
  LayoutPane text = pane(kvr::fixtures::kLayoutTextBox, "text", 8, 8, 64, 24);
  text.font = byType("solid.bfn");
  text.fontSizeX = text.fontSizeY = 16;
  text.lineSpacing = 20;
  text.text = "AB";
  text.connect = true;
  frame.children = {text};
  auto screen = z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, {frame}));
  auto* box = dynamic_cast<Z2DTextBoxPane*>(screen->search(id("text")));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->mConnected, 1);
  const Image before = drawScreen(*screen);
  ASSERT_EQ(before.width, 640u);
  savePng(before, "text_box_before");
  // Glyphs from the box's left, 16 wide; baseline 16 below the box's top, glyphs from 12 above it to
  // 4 below: rows 312 to 327 from the box at (108, 308).
  expectPixels(before, {
      {108, 312, kWhite, "A's top-left"}, {139, 327, kWhite, "B's bottom-right"}, {140, 320, kContent, "after B"},
      {120, 311, kContent, "above the glyphs"}, {120, 328, kContent, "below them"},
      {172, 320, kRed, "the right edge at 80 - 8"}, {180, 320, kBlack, "right of the window"},
  });
  box->setText("ABCDEF");
  box->resize(96, 24);
  const Image after = drawScreen(*screen);
  ASSERT_EQ(after.width, 640u);
  savePng(after, "text_box_after");
  expectPixels(after, {
      {188, 312, kWhite, "F's top-left"}, {203, 327, kWhite, "F's bottom-right"},
      {175, 320, kWhite, "E where the old edge was"},
      {204, 320, kRed, "the right edge at 112 - 8"}, {205, 320, kBlue, "inside it"}, {212, 320, kBlack, "past it"},
      {204, 300, kRed, "the top-right corner moved"},
  });
}

TEST_F(PictureTest, The640x480ContextLeavesTheLastRowToTheScissor) {
  Z2DScreen screen;
  const Image image = drawScreen(screen);
  ASSERT_GE(image.height, 481u);
  savePng(image, "screen_fill");
  // The scissor moved up a pixel: rows 0 to 478 take the fill, row 479 and the rows below the
  // screen keep the clear colour.
  const Rgb clear = {gxgpu::kClear[0], gxgpu::kClear[1], gxgpu::kClear[2]};
  expectPixels(image, {{0, 0, kBlack, "top-left"}, {639, 478, kBlack, "row 478"}, {320, 479, clear, "row 479"},
                       {320, 480, clear, "below the screen"}});
}

}  // namespace
