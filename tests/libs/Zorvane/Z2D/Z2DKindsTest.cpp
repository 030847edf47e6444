// Pictures, text boxes and windows headless: blend ratios, texture slots, image fitting and the
// texture coordinates it gives, TEV stage counts, full-image draws, connected text boxes, fonts
// and strings, and the window's size limits and content blending.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DLayoutRead.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLResFont.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/layout/layout_samples.h"

namespace {

using kvr::fixtures::LayoutPane;
using z2dtest::Bytes;
using z2dtest::f32At;
using z2dtest::id;
using z2dtest::s16At;
using z2dtest::u16At;
using z2dtest::u32At;

// A texture over its own copy of an RGBA8 image of one colour.
struct ImageTexture {
  // The texture points into this object's own bytes, so a copied ImageTexture would still refer to
  // the original's image. Four bytes a texel: an 8 x 8 image is 256 bytes of 0x80.
  ImageTexture(std::uint16_t w, std::uint16_t h)
      : bytes(kvr::fixtures::rgba8_image(w, h, Bytes(std::size_t{w} * h * 4, 0x80))) {
    texture.setImage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // Declared before the texture, so it is destroyed after it and the image outlives what points to
  // it.
  Bytes bytes;
  ZTLTexture texture;
};

// Each test gets a started GX with the 640 x 480 context applied and an empty draw record. Tests
// set pane fields directly, draw, then read either the recorded vertices or the decoded GX state.
class KindsTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    mOrtho.applyPort();
    GXFlushAndWait();
    // Whatever the setup itself recorded is dropped here, after the flush, so a test's first
    // takeDraws returns only the draws of that test.
    gxtest::recorder().draws.clear();
  }
  // Flushes first, so draws still queued are in the record before it is taken. The clear after the
  // move matters because a moved-from vector has no guaranteed contents; with it, successive calls
  // never return the same draw twice.
  static std::vector<gxtest::RecordedDraw> takeDraws() {
    GXFlushAndWait();
    std::vector<gxtest::RecordedDraw> draws = std::move(gxtest::recorder().draws);
    gxtest::recorder().draws.clear();
    return draws;
  }
  z2dtest::MountedResources mResources;
  Z2DOrthoContext mOrtho{0, 0, 640, 480};
};

TEST_F(KindsTest, BlendRatiosFollowTheWeights) {
  ImageTexture image(8, 8);
  // A texture's ratio is its weight over the sum of the weights up to and including its own, times
  // 255 and cut to a whole number. Weights 3 and 1 give 255 * 1 / 4 = 63.75, so 63; four equal
  // weights give 127, 85 and 63. A sum of zero gives 0 rather than a division by zero.
  const struct {
    std::vector<float> weights;
    std::uint8_t second, third, fourth;
  } cases[] = {
      {{1, 1}, 127, 0, 0},          {{3, 1}, 63, 0, 0},           {{1, 1, 1}, 127, 85, 0},
      {{1, 1, 1, 1}, 127, 85, 63},  {{0, 0}, 0, 0, 0},            {{1, 0}, 0, 0, 0},
      {{0, 1}, 255, 0, 0},          {{1}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Z2DPicturePane picture;
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
      ASSERT_TRUE(picture.insertTexture(&image.texture, static_cast<std::uint8_t>(i), c.weights[i]));
    }
    // The alpha byte holds texture 1's ratio, blue texture 2's, green texture 3's; red is 0.
    const GXColor expected = {0, c.fourth, c.third, c.second};
    EXPECT_EQ(Z2DColorWord(picture.mColorBlendRatios), Z2DColorWord(expected)) << c.weights.size();
    EXPECT_EQ(Z2DColorWord(picture.mAlphaBlendRatios), Z2DColorWord(expected)) << c.weights.size();
  }
  Z2DPicturePane picture;
  picture.insertTexture(&image.texture, 0, 1.0f);
  picture.insertTexture(&image.texture, 1, 1.0f);
  // Writing a weight does not change the ratios by itself; updateAlphaBlend works them out again,
  // here 1 / (3 + 1) of 255. Only the alpha side is updated, which is what the last check relies
  // on.
  picture.mAlphaWeights[0] = 3.0f;
  picture.updateAlphaBlend();
  EXPECT_EQ(picture.mAlphaBlendRatios.a, 63);
  EXPECT_EQ(picture.mColorBlendRatios.a, 127) << "the colour ratios keep their weights";
}

TEST_F(KindsTest, TextureSlotsRefuseWhatTheyCannotHold) {
  ImageTexture a(8, 8), b(16, 4);
  Z2DPicturePane picture;
  // A rectangle away from the origin and not of the image's size, so that the first insertion
  // visibly replaces both position and size.
  picture.mRect = {10, 10, 50, 50};
  EXPECT_FALSE(picture.insertTexture(nullptr, 0, 1.0f));
  // Slots have no gaps: an insertion index may be at most the number of textures held, which is 0
  // here.
  EXPECT_FALSE(picture.insertTexture(&a.texture, 1, 1.0f)) << "past the textures held";
  EXPECT_FALSE(picture.removeTexture(0)) << "nothing to remove";
  ASSERT_TRUE(picture.insertTexture(&a.texture, 0, 1.0f));
  EXPECT_EQ(picture.mRect, (ZTLRect{0, 0, 8, 8})) << "the first texture moves the pane to its parent's origin";
  EXPECT_FALSE(picture.removeTexture(0)) << "the last texture stays";
  // Inserting at 0 pushes the first texture, with its weight of 1, up to slot 1. This image is 16
  // x 4, so a rectangle refitted to it would show in the next check.
  ASSERT_TRUE(picture.insertTexture(&b.texture, 0, 2.0f));
  EXPECT_EQ(picture.mRect, (ZTLRect{0, 0, 8, 8})) << "later textures keep the rectangle";
  EXPECT_EQ(picture.mTextures[0], &b.texture);
  EXPECT_EQ(picture.mTextures[1], &a.texture);
  EXPECT_EQ(picture.mColorWeights[1], 1.0f) << "weights move with their texture";
  // An index equal to the count appends. The same texture may fill several slots, and the picture
  // now holds b, a, a, a.
  ASSERT_TRUE(picture.insertTexture(&a.texture, 2, 1.0f));
  ASSERT_TRUE(picture.insertTexture(&a.texture, 3, 1.0f));
  EXPECT_FALSE(picture.insertTexture(&a.texture, 4, 1.0f)) << "slot 4";
  // Slot 0 is a valid index, so this refusal comes from the four textures already held, not from
  // the range of the index.
  EXPECT_FALSE(picture.insertTexture(&a.texture, 0, 1.0f)) << "a full picture";
  EXPECT_FALSE(picture.removeTexture(4));
  // The textures above the removed one move down, leaving a, a, a.
  ASSERT_TRUE(picture.removeTexture(0));
  EXPECT_EQ(picture.mTextureCount, 3);
  EXPECT_EQ(picture.mTextures[0], &a.texture);
  // replaceImage: the slot's texture shows another image, the previous image comes back.
  const void* before = a.texture.mHeader;
  EXPECT_EQ(picture.replaceImage(nullptr, 0), nullptr);
  EXPECT_EQ(picture.replaceImage(b.bytes.data(), 3), nullptr) << "past the textures held";
  Bytes broken = b.bytes;
  EXPECT_EQ(picture.replaceImage(broken.data(), 0, 31), nullptr) << "shorter than an image header";
  EXPECT_EQ(a.texture.mHeader, before);
  // The previous image's address is returned, and the texture object itself is changed. As all
  // three slots share that object, they would all show the new 16 x 4 image.
  EXPECT_EQ(picture.replaceImage(b.bytes.data(), 0, static_cast<std::uint32_t>(b.bytes.size())), before);
  EXPECT_EQ(a.texture.mWidth, 16);
  EXPECT_EQ(picture.mRect, (ZTLRect{0, 0, 8, 8})) << "the rectangle stays";
  // An image of the mounted archive gives its size itself.
  void* quad = ZCOFileLoader::getResourceByName("quad.bti", mResources.archive());
  ASSERT_NE(quad, nullptr);
  // No size is passed for an image from the archive. The returned pointer is the image put in just
  // before, which shows that the texture keeps the caller's bytes and not a copy.
  EXPECT_EQ(picture.replaceImage(quad, 0), b.bytes.data());
  EXPECT_EQ(a.texture.mWidth, 8);
}

// The quad a picture draws (position s16, colour, f32 texture coordinate: 18 bytes a vertex) for
// image sizes, bindings, wrapping, mirroring and the quarter turn.
TEST_F(KindsTest, ImageFittingAndTextureCoordinates) {
  // In binding, 8 is left and 2 is top, and 4 | 1 is right and bottom. An unbound image is
  // centred: 64 x 32 in 100 x 100 starts at (100 - 64) / 2 = 18 and (100 - 32) / 2 = 34. A larger
  // image is cropped through its coordinates: the middle 64 of 128 texels run from 32 / 128 = 0.25
  // to 0.75. A repeating one covers the pane: 64 / 32 = 2 repeats, centred on 0.5, run from -0.5
  // to 1.5.
  const struct {
    const char* what;
    std::int32_t paneW, paneH;
    std::uint16_t imageW, imageH;
    std::uint32_t binding, wrapS, mirror, rotate;
    std::int16_t x, y, w, h;
    float s[4], t[4];  // top-left, top-right, bottom-right, bottom-left
  } cases[] = {
      {"64x32 in 100x100, binding 0: own size, centred", 100, 100, 64, 32, 0, 0, 0, 0, 18, 34, 64, 32,
       {0, 1, 1, 0}, {0, 0, 1, 1}},
      {"left and top", 100, 100, 64, 32, 8 | 2, 0, 0, 0, 0, 0, 64, 32, {0, 1, 1, 0}, {0, 0, 1, 1}},
      {"all four sides: stretched", 100, 100, 64, 32, 15, 0, 0, 0, 0, 0, 100, 100, {0, 1, 1, 0}, {0, 0, 1, 1}},
      {"right and bottom", 100, 100, 64, 32, 4 | 1, 0, 0, 0, 36, 68, 64, 32, {0, 1, 1, 0}, {0, 0, 1, 1}},
      {"128x128 in 64x64, binding 0: the image's centre", 64, 64, 128, 128, 0, 0, 0, 0, 0, 0, 64, 64,
       {0.25f, 0.75f, 0.75f, 0.25f}, {0.25f, 0.25f, 0.75f, 0.75f}},
      {"its top-left quarter", 64, 64, 128, 128, 8 | 2, 0, 0, 0, 0, 0, 64, 64, {0, 0.5f, 0.5f, 0}, {0, 0, 0.5f, 0.5f}},
      {"its bottom-right quarter", 64, 64, 128, 128, 4 | 1, 0, 0, 0, 0, 0, 64, 64,
       {0.5f, 1, 1, 0.5f}, {0.5f, 0.5f, 1, 1}},
      {"mirrored, pinned left: the image's right half, flipped", 64, 64, 128, 128, 8, 0, 2, 0, 0, 0, 64, 64,
       {1, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.75f, 0.75f}},
      {"a quarter turn: the image's top runs down the right side", 100, 100, 64, 32, 0, 0, 0, 1, 34, 18, 32, 64,
       {0, 0, 1, 1}, {1, 0, 0, 1}},
      {"repeating across: no fit, s beyond 0 to 1", 64, 32, 32, 32, 0, 1, 0, 0, 0, 0, 64, 32,
       {-0.5f, 1.5f, 1.5f, -0.5f}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    ImageTexture image(c.imageW, c.imageH);
    Z2DPicturePane picture;
    picture.insertTexture(&image.texture, 0, 1.0f);
    // Set after insertTexture, because the first texture inserted overwrites the rectangle with
    // the image's size.
    picture.mRect = {0, 0, c.paneW, c.paneH};
    picture.mBinding = c.binding;
    picture.mWrapS = c.wrapS;
    picture.mMirror = c.mirror;
    picture.mRotate90 = static_cast<std::uint8_t>(c.rotate);
    picture.drawSelf(0, 0);
    const auto draws = takeDraws();
    ASSERT_EQ(draws.size(), 1u) << c.what;
    const Bytes& v = draws[0].vertices;
    ASSERT_EQ(draws[0].vertexSize, 18u) << c.what;
    EXPECT_EQ(s16At(v, 0), c.x) << c.what;
    EXPECT_EQ(s16At(v, 2), c.y) << c.what;
    // Vertex 2, the bottom-right corner, starts at byte 2 * 18 = 36, so subtracting vertex 0 gives
    // the width, and the line below the height.
    EXPECT_EQ(s16At(v, 36) - s16At(v, 0), c.w) << c.what;
    EXPECT_EQ(s16At(v, 38) - s16At(v, 2), c.h) << c.what;
    for (int corner = 0; corner < 4; ++corner) {
      // A vertex is 6 bytes of position, 4 of colour and two floats, hence offsets 10 and 14. The
      // expected fractions are exact in binary, so plain equality holds.
      EXPECT_EQ(f32At(v, corner * 18 + 10), c.s[corner]) << c.what << " corner " << corner;
      EXPECT_EQ(f32At(v, corner * 18 + 14), c.t[corner]) << c.what << " corner " << corner;
    }
  }
}

TEST_F(KindsTest, EachOptionalColourStepAddsOneTevStage) {
  ImageTexture image(8, 8);
  // Each texture takes a stage, a black or white mapping adds one, and alpha below 255 or a corner
  // that is not white adds one. The last case is 3 + 1 + 1 = 5.
  const struct {
    const char* what;
    std::uint8_t textures, alpha;
    GXColor black, corner;
    std::uint8_t stages;
  } cases[] = {
      {"one texture, plain", 1, 255, kZ2DClear, kZ2DWhite, 1},
      {"two textures, plain", 2, 255, kZ2DClear, kZ2DWhite, 2},
      {"alpha below 255", 1, 128, kZ2DClear, kZ2DWhite, 2},
      {"a black mapping", 1, 255, GXColor{10, 0, 0, 0}, kZ2DWhite, 2},
      {"a coloured corner", 1, 255, kZ2DClear, GXColor{255, 0, 0, 255}, 2},
      {"mapping and alpha", 3, 200, GXColor{10, 0, 0, 0}, kZ2DWhite, 5},
  };
  for (const auto& c : cases) {
    Z2DPicturePane picture;
    for (std::uint8_t i = 0; i < c.textures; ++i) picture.insertTexture(&image.texture, i, 1.0f);
    // All colours are set explicitly, so that only the values of the case can add a stage.
    picture.mBlackColor = c.black;
    picture.mWhiteColor = kZ2DWhite;
    for (GXColor& corner : picture.mCornerColors) corner = kZ2DWhite;
    picture.mCornerColors[3] = c.corner;
    picture.mWorldAlpha = c.alpha;
    picture.drawSelf(0, 0);
    // The decoded state reflects the draw only once the queued commands have been processed, so
    // the flush has to come before the checks.
    GXFlushAndWait();
    EXPECT_EQ(nimbus::gx::decoded_state().tevStageCount, c.stages) << c.what;
    EXPECT_EQ(nimbus::gx::decoded_state().texGenCount, c.textures) << c.what;
    // Blending is on in every case, the fully opaque one included; a window's content, tested
    // further down, behaves differently.
    EXPECT_EQ(nimbus::gx::decoded_state().blendMode, 1u) << c.what;
  }
}

// drawFull's corners (position s16, colour, u16 texture coordinates where 0x8000 is 1: 14 bytes a
// vertex) for each mirroring and the quarter turn.
TEST_F(KindsTest, DrawFullMirrorsAndTurnsTheWholeImage) {
  ImageTexture image(8, 8);
  // The flags combine. The turn alone gives s 0, 0, 1, 1 and t 1, 0, 0, 1; flipping both then
  // gives s 1, 1, 0, 0 and t 0, 1, 1, 0, the last row.
  const struct {
    bool e, f, g;
    int s[4], t[4];  // top-left, top-right, bottom-right, bottom-left, as 0 or 1
  } cases[] = {
      {false, false, false, {0, 1, 1, 0}, {0, 0, 1, 1}}, {true, false, false, {1, 0, 0, 1}, {0, 0, 1, 1}},
      {false, true, false, {0, 1, 1, 0}, {1, 1, 0, 0}},  {false, false, true, {0, 0, 1, 1}, {1, 0, 0, 1}},
      {true, true, true, {1, 1, 0, 0}, {0, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    Z2DPicturePane picture;
    picture.insertTexture(&image.texture, 0, 1.0f);
    picture.drawFull(30, 40, 20, 10, c.e, c.f, c.g);
    const auto draws = takeDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertexSize, 14u);
    const Bytes& v = draws[0].vertices;
    // Byte 28 is vertex 2. Its x is 20 and not 50, so the vertices are relative to the pane and
    // the position 30, 40 is not part of them.
    EXPECT_EQ(s16At(v, 28), 20) << "the quad spans the size asked for";
    EXPECT_EQ(s16At(v, 30), 10);
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(u16At(v, corner * 14 + 10), c.s[corner] * 0x8000) << c.e << c.f << c.g << " corner " << corner;
      EXPECT_EQ(u16At(v, corner * 14 + 12), c.t[corner] * 0x8000) << c.e << c.f << c.g << " corner " << corner;
    }
    EXPECT_EQ(nimbus::gx::decoded_state().texGenCount, 0) << "drawFull puts the 2D state back";
  }
  // It has a texture and a size that is not zero, so only the cleared visibility can be what stops
  // the draw.
  Z2DPicturePane hidden;
  hidden.insertTexture(&image.texture, 0, 1.0f);
  hidden.mVisible = 0;
  hidden.drawFull(0, 0, 8, 8, false, false, false);
  EXPECT_TRUE(takeDraws().empty());
}

// A window with a connected text box, read from a layout: growing the box grows the window, its
// content area and the box by the same amount.
TEST_F(KindsTest, AConnectedTextBoxGrowsItsWindow) {
  // The box covers exactly the window's content area, 180 x 80 at (10, 10), so both must end with
  // the same rectangle after the resize.
  LayoutPane window;
  window.kind = kvr::fixtures::kLayoutWindow;
  window.id = id("wind");
  window.width = 200;
  window.height = 100;
  window.contentX = window.contentY = 10;
  window.contentWidth = 180;
  window.contentHeight = 80;
  LayoutPane text;
  text.kind = kvr::fixtures::kLayoutTextBox;
  text.id = id("text");
  text.x = text.y = 10;
  text.width = 180;
  text.height = 80;
  text.font = kvr::fixtures::byType("solid.bfn");
  text.connect = true;
  // The children list takes a copy of the text pane, so its fields have to be complete before this
  // line.
  window.children = {text};
  auto screen = z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, {window}));
  auto* win = dynamic_cast<Z2DWindowPane*>(screen->search(id("wind")));
  auto* box = dynamic_cast<Z2DTextBoxPane*>(screen->search(id("text")));
  ASSERT_NE(win, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->mConnected, 1);
  // The box grows by 200 - 180 = 20 and 90 - 80 = 10. The window goes from 200 x 100 to 220 x 110,
  // and the content's right and bottom edges from 190, 90 to 210, 100; the top-left corners stay.
  box->resize(200, 90);
  EXPECT_EQ(win->mRect, (ZTLRect{0, 0, 220, 110}));
  EXPECT_EQ(win->mContentRect, (ZTLRect{10, 10, 210, 100}));
  EXPECT_EQ(box->mRect, (ZTLRect{10, 10, 210, 100}));
  // Not connected: the box alone.
  box->mConnected = 0;
  // Resizing keeps the top-left corner, so 100 x 50 at (10, 10) ends at 110, 60, while the window
  // keeps its earlier growth.
  box->resize(100, 50);
  EXPECT_EQ(box->mRect, (ZTLRect{10, 10, 110, 60}));
  EXPECT_EQ(win->mRect, (ZTLRect{0, 0, 220, 110}));
  // Only a window takes a connection.
  auto* loose = new Z2DTextBoxPane(nullptr, "x");
  screen->mChildren.append(&loose->mParentLink);
  // The box hangs directly under the screen, which is not a window, so the request is refused and
  // the flag stays 0.
  EXPECT_FALSE(loose->setConnectParent(true));
  EXPECT_EQ(loose->mConnected, 0);
}

// A font that adds one to an outside counter when it is destroyed, which shows whether a text box
// deleted a font it was only lent. The counter and the bytes both have to outlive the font.
struct CountedFont : ZTLResFont {
  CountedFont(Bytes& bytes, int* deaths)
      : ZTLResFont(bytes.data(), static_cast<std::uint32_t>(bytes.size())), mDeaths(deaths) {}
  // The override compiles only because the base destructor is virtual, so a delete through a base
  // pointer is counted too.
  ~CountedFont() override { ++*mDeaths; }
  int* mDeaths;
};

TEST_F(KindsTest, TextBoxFontsAndStrings) {
  void* fontResource = ZCOFileLoader::getResourceByName("solid.bfn", mResources.archive());
  ASSERT_NE(fontResource, nullptr);
  int deaths = 0;
  Bytes bytes = kvr::fixtures::solid_font({});
  CountedFont font(bytes, &deaths);
  {
    // The box lives in an inner block so that its destructor has run before the death count is
    // checked. The string holds a format specifier with no argument behind it, so formatting it
    // would read a value that was never passed.
    Z2DTextBoxPane box(fontResource, "%d");
    EXPECT_EQ(box.mHAlign, 2u) << "left";
    EXPECT_EQ(box.mVAlign, 2u) << "top";
    EXPECT_EQ(box.mLineSpacing, 20) << "the font's leading";
    EXPECT_EQ(box.mFontSizeX, 16);
    EXPECT_EQ(box.mFontSizeY, 16);
    EXPECT_EQ(box.mOwnsFont, 1);
    EXPECT_STREQ(box.text(), "%d") << "stored literally";
    EXPECT_EQ(box.setText("%s%d"), 4);
    EXPECT_STREQ(box.text(), "%s%d");
    box.mRect = {0, 0, 200, 40};
    box.drawSelf(0, 0);
    std::size_t glyphs = 0;
    // Glyph quads are recognised by their 20-byte vertices; draws of other layouts are not
    // counted. The four characters of "%s%d" must give four quads.
    for (const auto& d : takeDraws()) glyphs += d.vertexSize == 20 ? 1 : 0;
    EXPECT_EQ(glyphs, 4u) << "drawn literally";
    const ZTLFontBase* own = box.mFont;
    // A null font is ignored and the box keeps the one it has.
    box.useFont(nullptr);
    EXPECT_EQ(box.mFont, own);
    // Switching to a caller's font clears the ownership flag, so the box's destructor must leave
    // this font alone.
    box.useFont(&font);
    EXPECT_EQ(box.mFont, &font);
    EXPECT_EQ(box.mOwnsFont, 0);
  }
  EXPECT_EQ(deaths, 0) << "a font given with useFont stays the caller's";
  // Without a font the glyph size is 0 and drawing must do nothing, although there are text and a
  // large enough rectangle.
  Z2DTextBoxPane noFont(nullptr, "AB");
  EXPECT_EQ(noFont.mFont, nullptr);
  EXPECT_EQ(noFont.mFontSizeX, 0);
  noFont.mRect = {0, 0, 100, 100};
  noFont.drawSelf(0, 0);
  EXPECT_TRUE(takeDraws().empty());
}

// Game screens rewrite a box's string where it lies; the next draw lays the new string out.
TEST_F(KindsTest, ATextBoxLaysOutItsStringAgainAfterAnEditInPlace) {
  void* fontResource = ZCOFileLoader::getResourceByName("solid.bfn", mResources.archive());
  ASSERT_NE(fontResource, nullptr);
  Z2DTextBoxPane box(fontResource, "AAAA");
  box.mRect = {0, 0, 100, 40};
  box.mHAlign = Z2DTextBoxPane::kAlignCentre;
  // Draws the box and returns the x of the first glyph's first vertex, or -1 when no glyph was
  // drawn, which matches none of the expected positions.
  const auto firstLeft = [&] {
    box.drawSelf(0, 0);
    for (const auto& d : takeDraws()) {
      if (d.vertexSize == 20) return z2dtest::f32At(d.vertices, 0);
    }
    return -1.0f;
  };
  // 16 wide glyphs centred in 100: four start at 18, two at 34, three at 26.
  EXPECT_EQ(firstLeft(), 18.0f);
  // The second draw, with nothing changed, must place the text exactly as the first did, whether
  // or not the box reuses its earlier measure.
  EXPECT_EQ(firstLeft(), 18.0f);
  // This goes round setText, so the box gets no notice and has to find the change when it draws.
  // The shorter string fits in the memory of the old one.
  std::strcpy(box.mText, "AA");
  EXPECT_EQ(firstLeft(), 34.0f);
  box.setText("AAA");
  EXPECT_EQ(firstLeft(), 26.0f);
  // The size is written directly too, so a kept layout must also depend on the font size: (100 - 3
  // * 8) / 2 = 38.
  box.mFontSizeX = 8;  // 8 wide: three start at 38
  EXPECT_EQ(firstLeft(), 38.0f);
}

// Game screens are not unmade: they go with the heap they were made in, released whole once a
// director ends. What a box keeps of its text's measure outside that heap must go with it.
TEST_F(KindsTest, ATextBoxsKeptMeasureGoesWithTheHeapTheBoxLivesIn) {
  void* fontResource = ZCOFileLoader::getResourceByName("solid.bfn", mResources.archive());
  ASSERT_NE(fontResource, nullptr);
  ZTLResFont font(fontResource, Z2DResourceSize(fontResource));
  // A root heap with its memory and its heap object inside one allocation. Member order matters:
  // memory and record come before heap, whose initialiser builds the object in them.
  struct RootHeap {
    RootHeap() : heap(::new (record) ZCOExpHeap(memory, sizeof memory, nullptr, false)) { ZCOHeap::makeRootHeap(heap); }
    ~RootHeap() {
      // Built with placement new, the heap needs its destructor called by hand. The root, current
      // and system pointers are then cleared, because they could otherwise lead to storage that is
      // about to be freed.
      heap->~ZCOExpHeap();
      ZCOHeap::makeRootHeap(nullptr);
      ZCOHeap::makeCurrentHeap(nullptr);
      ZCOHeap::makeSystemHeap(nullptr);
    }
    alignas(32) std::uint8_t memory[0x20000];
    alignas(ZCOExpHeap) std::uint8_t record[sizeof(ZCOExpHeap)];
    ZCOExpHeap* heap;
  };
  // The writers' shared buffer is made once a process, from the system heap of its first writer:
  // made here before this test's own root heap, which goes at the test's end.
  { const Z2DTextWriter first(&font, 0); }
  auto root = std::make_unique<RootHeap>();
  ZCOExpHeap* screenHeap = ZCOExpHeap::create(0x8000, root->heap, false);
  ASSERT_NE(screenHeap, nullptr);
  // At 16 wide, 6 glyphs fit in a box of 100, so 1000 characters wrap into 167 lines and make a
  // measure large enough to notice.
  const std::string text(1000, 'A');
  constexpr int kScreens = 50;
  std::size_t before = 0;
  // The first screens also grow what drawing and recording keep for good.
  for (int i = -kScreens; i < kScreens; ++i) {
    // The baseline is taken after 50 warm-up rounds, for i from -50 to -1; the 50 rounds that
    // follow are the ones measured.
    if (i == 0) before = mallinfo2().uordblks;
    // As a screen's load step makes it: the box and its string in the heap, the font shared.
    auto* box = ::new (screenHeap->alloc(sizeof(Z2DTextBoxPane), 4)) Z2DTextBoxPane();
    // The font lies outside the screen's heap, so releasing that heap leaves it intact for the
    // next round.
    box->useFont(&font);
    box->mText = static_cast<char*>(screenHeap->alloc(static_cast<std::uint32_t>(text.size() + 1), 1));
    std::memcpy(box->mText, text.c_str(), text.size() + 1);
    box->mRect = {0, 0, 100, 40};
    box->mFontSizeX = box->mFontSizeY = 16;
    box->drawSelf(0, 0);
    GXFlushAndWait();
    // Recorded draws live in ordinary process memory and would pile up over the rounds, so they
    // are dropped to keep them out of the measurement.
    gxtest::recorder().draws.clear();
    // The box goes without its destructor being called, so anything it kept outside this heap has
    // to be let go by the release itself.
    screenHeap->releaseAll();
  }
  // If each box left just its 1000 bytes of text behind, 50 would leave 50000, well over the limit
  // of 16384. The min in the check turns a fall in memory use into 0 instead of a huge unsigned
  // difference.
  const std::size_t after = mallinfo2().uordblks;
  // Kept, each measure holds the 1000 bytes of text and the widths of its 167 lines.
  EXPECT_LT(after - std::min(after, before), 16u * 1024) << kScreens << " boxes released with their heap";
}

TEST_F(KindsTest, AWindowSmallerThanItsCornersDrawsNothing) {
  LayoutPane window;
  window.kind = kvr::fixtures::kLayoutWindow;
  window.id = id("wind");
  // One less than the 16 that the left and right corners need together; the height is ample, so
  // the width alone stops the drawing.
  window.width = 15;
  window.height = 40;
  window.contentWidth = 15;
  window.contentHeight = 40;
  for (auto& frame : window.frames) frame = kvr::fixtures::byType("corner.bti");
  auto screen = z2dtest::readScreen(kvr::fixtures::blockLayout(640, 480, 0, {window}));
  // A clear screen colour keeps the screen's own fill out of the record, so the counts below are
  // the window's alone.
  screen->mColor = kZ2DClear;
  auto* win = dynamic_cast<Z2DWindowPane*>(screen->search(id("wind")));
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->mMinWidth, 16);
  EXPECT_EQ(win->mMinHeight, 16);
  screen->drawScreen(0, 0, nullptr);
  EXPECT_TRUE(takeDraws().empty()) << "not even the content colours";
  // The limit is inclusive: at exactly 16 wide the window draws again, with its content, four
  // corners and four edges.
  win->resize(16, 40);
  screen->drawScreen(0, 0, nullptr);
  EXPECT_EQ(takeDraws().size(), 9u) << "the content and eight frame pieces";
}

TEST_F(KindsTest, WindowContentBlendsUnlessEverythingIsOpaque) {
  // The vertex alpha is the corner's alpha times the pane's over 255, cut to a whole number: 200 *
  // 128 / 255 = 100.4, so 100. Blending stays off only when all of these are 255.
  const struct {
    const char* what;
    std::uint8_t contentAlpha, worldAlpha;
    std::uint32_t blend;
    std::uint8_t vertexAlpha;  // of the translucent corner (bottom-left)
  } cases[] = {
      {"all opaque", 255, 255, 0, 255},
      {"one corner at 254", 254, 255, 1, 254},
      {"the pane at 128", 255, 128, 1, 128},
      {"both", 200, 128, 1, 100},
  };
  for (const auto& c : cases) {
    Z2DWindowPane window;
    window.mRect = {0, 0, 100, 100};
    window.mContentRect = {0, 0, 100, 100};
    for (GXColor& colour : window.mContentColors) colour = kZ2DWhite;
    // Index 2 of the content colours is the bottom-left corner, but the quad draws that corner as
    // vertex 3, which is why the check below reads the fourth vertex.
    window.mContentColors[2].a = c.contentAlpha;
    window.mWorldAlpha = c.worldAlpha;
    // drawSelf is called directly on a window that is in no screen, so the world rectangle and the
    // world alpha are filled in by hand.
    window.mWorldRect = window.mRect;
    window.drawSelf(0, 0);
    GXFlushAndWait();
    EXPECT_EQ(nimbus::gx::decoded_state().blendMode, c.blend) << c.what;
    const auto draws = takeDraws();
    // With no frame textures set, the content is the only piece drawn.
    ASSERT_EQ(draws.size(), 1u) << c.what;
    // Vertex order top-left, top-right, bottom-right, bottom-left; position s16, then RGBA8.
    EXPECT_EQ(u32At(draws[0].vertices, 3 * 10 + 6) & 0xFF, c.vertexAlpha) << c.what;
    // The top-left corner is opaque white, so its alpha must equal the pane's own: the translucent
    // corner does not affect the others.
    EXPECT_EQ(u32At(draws[0].vertices, 6) & 0xFF, c.worldAlpha) << c.what;
  }
}

}  // namespace
