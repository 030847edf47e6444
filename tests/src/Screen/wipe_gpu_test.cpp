// Wipe frames drawn on the software Vulkan device over a test picture and read back: pixels just
// inside and just outside each shape's edges, at positions worked out by hand from the shapes'
// geometry (iris radius and rings, border-fade bands, tile discs, curtain strips).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "Screen/ScrnFader.h"
#include "Screen/Wipe.h"
#include "nimbus/gx/gx.h"
#include "port/widescreen.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace {

using gxgpu::Image;

struct Rgb {
  int r, g, b;
};

// The test picture: the colour of the screen pixel (x, y) before the wipe draws.
using Picture = std::function<Rgb(int x, int y)>;

// One unit per pixel from the top-left; z 0 lies inside the depth range.
constexpr float kOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};

// The picture as flat quads of `block` pixels, each in the colour of its top-left pixel.
void drawPicture(const Picture& picture, int block) {
  GXSetProjectionMatrix(kOrtho, 1);
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetBlendState(0, 1, 0, 0);
  const int count = ((640 + block - 1) / block) * ((480 + block - 1) / block);
  GXBegin(GX_QUADS, 0, static_cast<std::uint16_t>(count * 4));
  for (int y = 0; y < 480; y += block) {
    for (int x = 0; x < 640; x += block) {
      const Rgb c = picture(x, y);
      const float x1 = float(x), y1 = float(y), x2 = float(x + block), y2 = float(y + block);
      const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
      for (const auto& p : corners) {
        GXVtxPos3f32(p[0], p[1], 0.0f);
        GXVtxClr4u8(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), 255);
      }
    }
  }
  GXEnd();
}

// A channel through an RGB565 texture: 5 or 6 bits, widened by repeating the top bits.
int through565(int value, int bits) {
  const int q = value >> (8 - bits);
  return (q << (8 - bits)) | (q >> (2 * bits - 8));
}
Rgb through565(Rgb c) { return {through565(c.r, 5), through565(c.g, 6), through565(c.b, 5)}; }

::testing::AssertionResult pixelIs(const Image& image, int x, int y, Rgb want, int tolerance) {
  if (image.width == 0) return ::testing::AssertionFailure() << "nothing read back";
  const std::uint8_t* p = image.at(std::uint32_t(x), std::uint32_t(y));
  if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
      std::abs(p[2] - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << image.pixel(std::uint32_t(x), std::uint32_t(y))
                                       << ", expected " << want.r << "," << want.g << "," << want.b;
}

// A pixel that went through a frame-buffer copy: the picture's colour at full precision or
// through RGB565.
::testing::AssertionResult copiedIs(const Image& image, int x, int y, Rgb want) {
  if (pixelIs(image, x, y, want, 1)) return ::testing::AssertionSuccess();
  return pixelIs(image, x, y, through565(want), 1);
}

constexpr Rgb kBlack{0, 0, 0};

class WipeGpuTest : public gxgpu::GxGpuTest {
protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    port::set_widescreen_override_for_test(4.0f / 3.0f, -1);  // a 4:3 display: no widening
  }
  void TearDown() override {
    port::set_widescreen_override_for_test(-1.0f, -1);
    GxGpuTest::TearDown();
  }
  // Starts `kind` on a width x height wipe screen and draws `frames` frames, each over the
  // picture; the last frame read back.
  Image wipeFrame(int kind, std::uint32_t width, std::uint32_t height, int frames, const Picture& picture,
                  int block) {
    wipeInit(width, height);
    wipeStart(kind, 0);
    Image image;
    for (int frame = 1; frame <= frames; ++frame) {
      image = draw_frame([&] {
        drawPicture(picture, block);
        lastState = wipeUpdate(30.0f);
      });
    }
    return image;
  }
  std::uint8_t lastState = kWipeIdle;
};

// Kind 2 at frame 10: the motion has gone 10.526316 + 9 x 21.052632 = 200, so r = 200 around
// (320, 240). Rings inside the rim: ring 1 from 180.45 to 200 at alpha 9 x 384 >> 8 = 13, ring 2
// from 161.08 to 180.45 at alpha 6, ring 3 from 142.25 to 161.08 at alpha 4; inside 142 the
// picture is untouched.
TEST_F(WipeGpuTest, IrisIsBlackOutsideItsRadiusWithASoftRimInside) {
  const Rgb grey{240, 200, 160};
  const Image image = wipeFrame(2, 640, 480, 10, [&](int, int) { return grey; }, 32);
  ASSERT_EQ(lastState, kWipeRunning);
  const auto dim = [&](int alpha) {
    const auto d = [&](int v) { return int(std::lround(v * (255 - alpha) / 255.0)); };
    return Rgb{d(grey.r), d(grey.g), d(grey.b)};
  };
  struct Case {
    const char* name;
    int x, y;
    Rgb want;
    int tolerance;
  } cases[] = {
      {"row 230: left of the circle", 114, 230, kBlack, 0},
      {"row 230: right of the circle", 525, 230, kBlack, 0},
      {"row 230: inside ring 1 on the left", 127, 230, dim(13), 2},
      {"row 230: inside ring 1 on the right", 513, 230, dim(13), 2},
      {"row 230: ring 2", 150, 230, dim(6), 2},
      {"row 230: ring 3", 170, 230, dim(4), 2},
      {"row 230: the untouched centre", 250, 230, grey, 1},
      {"column 320: above the circle", 320, 35, kBlack, 0},
      {"column 320: below the circle", 320, 445, kBlack, 0},
      {"column 320: inside ring 1 at the top", 320, 48, dim(13), 2},
      {"column 320: inside ring 1 at the bottom", 320, 432, dim(13), 2},
      {"column 320: the untouched centre", 320, 150, grey, 1},
      {"the corner", 5, 5, kBlack, 0},
      // 45 degrees: 200 / sqrt(2) = 141.4 from the centre on both axes.
      {"diagonal just outside", 320 - 145, 240 - 145, kBlack, 0},
      {"diagonal just inside", 320 - 136, 240 - 136, dim(13), 2},
  };
  for (const Case& c : cases) EXPECT_TRUE(pixelIs(image, c.x, c.y, c.want, c.tolerance)) << c.name;
  EXPECT_TRUE(gxgpu::GxGpuTest::problems().empty());
}

// Kind 2 on a 640 x 448 wipe screen: its 25th frame closes with r = 0, and the frame after it
// draws the closing kind's black quad over the whole wipe space, which fills the 640 x 480 view.
TEST_F(WipeGpuTest, IrisLastFramesAreAllBlack) {
  const Rgb white{255, 255, 255};
  for (int frames : {25, 26}) {
    const Image image = wipeFrame(2, 640, 448, frames, [&](int, int) { return white; }, 32);
    EXPECT_EQ(lastState, kWipeDone) << frames;
    int lit = 0;
    for (int y = 0; y < 480 && image.width != 0; y += 3)
      for (int x = 0; x < 640; x += 3) lit += image.at(x, y)[0] != 0 || image.at(x, y)[1] != 0 || image.at(x, y)[2] != 0;
    EXPECT_EQ(lit, 0) << "frame " << frames;
    for (const auto& p : {std::pair{0, 0}, {639, 0}, {639, 479}, {0, 479}, {320, 240}})
      EXPECT_TRUE(pixelIs(image, p.first, p.second, kBlack, 0)) << "frame " << frames;
  }
}

// The border fade over (0, 0, 640, 480): after 6 of 12 closing steps the level is 6 x 255 / 13 =
// 117, so the bands stand trunc(320 x 117 / 255) = 146 in from the sides and trunc(240 x 117 /
// 255) = 110 in from the top and bottom: inner rectangle (146, 110) to (494, 370).
TEST_F(WipeGpuTest, BorderFadeBandsStandAtTheirInset) {
  const Rgb teal{40, 180, 200};
  ScrnFader fader(0x000000FF, 30.0f, "fader");
  fader.setFadeState(ScrnFader::kOpen);
  fader.requestWipe(17, 0.4f, 0.0f);
  for (int i = 0; i < 6; ++i) fader.update();
  const Image image = draw_frame([&] {
    drawPicture([&](int, int) { return teal; }, 32);
    GXSetProjectionMatrix(kOrtho, 1);
    fader.draw(0, 0, 640, 480);
  });
  struct Case {
    int x, y;
    Rgb want;
  } cases[] = {
      {144, 240, kBlack}, {148, 240, teal},  // left band
      {496, 240, kBlack}, {492, 240, teal},  // right band
      {320, 108, kBlack}, {320, 112, teal},  // top band
      {320, 372, kBlack}, {320, 368, teal},  // bottom band
      {150, 114, teal},   {490, 366, teal},  // just inside the inner corners
      {140, 104, kBlack}, {500, 376, kBlack},
  };
  for (const Case& c : cases) EXPECT_TRUE(pixelIs(image, c.x, c.y, c.want, 1));
}

// Tiles of kind 6 over a picture of one colour per 64 x 64 tile. Frame 1: f = 1.51, every disc
// clipped to its tile, so the screen shows the picture. Frame 19: f = 2 / 20 x 1.41 + 0.1 = 0.241,
// a 16-gon of radius 7.71 at each tile's centre shows its tile's colour; the rest was cleared to 0.
// Frame 20 finishes the closing wipe, which covers it all in the same call.
TEST_F(WipeGpuTest, TilesShowTheirOwnPictureInsideTheirDiscs) {
  const auto tileColour = [](int x, int y) { return Rgb{(x / 64) * 24, (y / 64) * 32, 136}; };
  const Image first = wipeFrame(6, 640, 480, 1, tileColour, 64);
  const Image small = wipeFrame(6, 640, 480, 19, tileColour, 64);
  EXPECT_EQ(lastState, kWipeRunning);
  const Image last = wipeFrame(6, 640, 480, 20, tileColour, 64);
  EXPECT_EQ(lastState, kWipeDone);
  for (int ty = 0; ty < 7; ++ty) {
    for (int tx = 0; tx < 10; ++tx) {
      const int cx = tx * 64 + 32, cy = ty * 64 + 32;
      const Rgb want = tileColour(cx, cy);
      const std::string tile = "tile " + std::to_string(tx) + "," + std::to_string(ty);
      EXPECT_TRUE(copiedIs(first, tx * 64 + 2, ty * 64 + 2, want)) << tile << ", frame 1";
      EXPECT_TRUE(copiedIs(first, tx * 64 + 61, ty * 64 + 61, want)) << tile << ", frame 1";
      EXPECT_TRUE(copiedIs(small, cx, cy, want)) << tile << ", frame 19";
      EXPECT_TRUE(copiedIs(small, cx - 3, cy + 2, want)) << tile << ", frame 19";
      for (const auto& d : {std::pair{-10, 0}, {9, 0}, {0, -10}, {0, 9}, {-7, -7}})
        EXPECT_TRUE(pixelIs(small, cx + d.first, cy + d.second, kBlack, 0)) << tile << ", frame 19";
      EXPECT_TRUE(pixelIs(last, cx, cy, kBlack, 0)) << tile << ", frame 20";
    }
  }
}

// Curtains: the first drawn frame is the second call. After three motion steps of 640 / 55 the
// left curtain stands at trunc(69.818) = 69; the strips of (0..160) are squeezed into 69..160, so
// the picture's x = (X - 69) x 160 / 91. Bars of 32 alternate red and blue.
TEST_F(WipeGpuTest, CurtainSqueezesTheLeftQuarterBesideItsBlackEdge) {
  constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255};
  const auto bars = [&](int x, int) { return (x / 32) % 2 == 0 ? kRed : kBlue; };
  const Image image = wipeFrame(11, 640, 480, 4, bars, 32);
  ASSERT_EQ(lastState, kWipeRunning);
  struct Case {
    int x;
    Rgb want;
  } cases[] = {
      {66, kBlack},  {72, kRed},    // the curtain's edge: picture x 5
      {78, kRed},    {96, kBlue},   // picture x 15.8 and 47.5
      {114, kRed},   {132, kBlue},  // 79.1 and 110.8
      {150, kRed},                  // 142.4
      {170, kBlue},  {300, kBlue},  // untouched: bars 5 and 9
      {600, kRed},
  };
  for (int y : {8, 240, 472})
    for (const Case& c : cases) EXPECT_TRUE(copiedIs(image, c.x, y, c.want)) << "row " << y << ", x " << c.x;
}

}  // namespace
