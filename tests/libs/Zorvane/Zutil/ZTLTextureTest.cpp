// Name tables, texture images and palettes, rectangles.
#include <gtest/gtest.h>

#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLRect.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/fifo.h"
#include "tools/fixtures/font/texture_image.h"
#include "tools/fixtures/scene/tables_writer.h"

namespace {

using kvr::fixtures::texture_image;
using kvr::fixtures::TextureImageSpec;
using Bytes = std::vector<std::uint8_t>;

// The GX calls of the set-ups only fill the FIFO block; nothing decodes them here.
class TextureTest : public ::testing::Test {
protected:
  // Without this the commands of one test would stay in the block and pile up in front of the next
  // test's.
  void TearDown() override { nimbus::gx::fifo::clear_buffer(); }
};

// A lookup needs both the key and the text to match. "leg" is stored with key 0x1234 but hashes to
// (108 * 3 + 101) * 3 + 103 = 1378, so it is not found although its text is there.
TEST(ZTLNameTable, FindsNamesByKeyAndText) {
  const char* high = "\xE9t\xE9";
  const Bytes block = kvr::fixtures::name_table({{ZTLNameTable::hashName("head"), "head"},
                                 {ZTLNameTable::hashName("arm"), "arm"},
                                 {ZTLNameTable::hashName(high), high},
                                 {0x1234, "leg"}});
  ZTLNameTable table(block.data(), static_cast<std::uint32_t>(block.size()));
  EXPECT_EQ(table.indexOf("arm"), 1);
  EXPECT_EQ(table.indexOf(high), 2);
  EXPECT_EQ(table.indexOf("leg"), -1) << "a stored key that does not match the name";
  EXPECT_EQ(table.indexOf("tail"), -1);
  EXPECT_STREQ(table.nameAt(0), "head");
  EXPECT_EQ(table.nameAt(4), nullptr);
  // Bytes from 0x80 count as negative: 0xE9 is -23.
  EXPECT_EQ(ZTLNameTable::hashName("\xE9"), static_cast<std::uint16_t>(-23));
  EXPECT_EQ(ZTLNameTable::hashName("ab"), 97 * 3 + 98);

  // A table whose entries do not fit its size ends up empty, so later lookups have nothing to
  // read.
  Bytes cut(block.begin(), block.begin() + 10);
  ZTLNameTable refused(cut.data(), static_cast<std::uint32_t>(cut.size()));
  EXPECT_EQ(refused.mCount, 0) << "4 entries do not fit in 10 bytes";
  Bytes unterminated = kvr::fixtures::name_table({{ZTLNameTable::hashName("x"), "x"}});
  // This removes the zero that ends "x". The name then runs to the end of the block, and nameAt
  // gives null instead of a string that continues past it.
  unterminated.pop_back();
  EXPECT_EQ(ZTLNameTable(unterminated.data(), static_cast<std::uint32_t>(unterminated.size())).nameAt(0), nullptr);
}

TEST_F(TextureTest, HeaderFieldsPaletteSlotsAndImageOffset) {
  const struct {
    const char* what;
    TextureImageSpec spec;
    std::uint32_t imageOffset;
    std::uint32_t tlutId;
  } cases[] = {
      {"image offset 0 means right behind the header", {.imageOffsetZero = true}, 32, 0},
      {"256 entries: the small palette slot", {.format = GX_TF_PAL8, .paletteFlag = 1, .paletteCount = 256}, 32 + 512, 0},
      {"300 entries: the first large slot", {.format = GX_TF_PAL8, .paletteFlag = 1, .paletteCount = 300}, 32 + 600, 16},
  };
  for (const auto& c : cases) {
    Bytes image = texture_image(c.spec);
    ZTLTexture texture(image.data(), static_cast<std::uint32_t>(image.size()));
    // The image is used where it lies, so the pointer leads into the caller's buffer, which must
    // outlive the texture.
    EXPECT_EQ(static_cast<std::uint8_t*>(texture.mImage) - image.data(), c.imageOffset) << c.what;
    EXPECT_EQ(texture.mTlutId, c.tlutId) << c.what;
    EXPECT_EQ(texture.mWidth, 8) << c.what;
    EXPECT_EQ(image[25], 0x5A) << c.what;
    if (c.spec.paletteCount != 0) {
      ASSERT_NE(texture.mPalette, nullptr) << c.what;
      EXPECT_EQ(texture.mPalette->mCount, c.spec.paletteCount) << c.what;
    }
  }
}

TEST_F(TextureTest, ConvertedHeaderIsNotConvertedAgain) {
  Bytes image = texture_image({.width = 16, .height = 4, .imageBytes = 64});
  ZTLTexture first(image.data(), static_cast<std::uint32_t>(image.size()));
  const Bytes once = image;
  ZTLTexture second(image.data(), static_cast<std::uint32_t>(image.size()));
  // Swapping again would turn the width 0x0010 into 0x1000, so the second texture would read 4096
  // instead of 16.
  EXPECT_EQ(image, once);
  EXPECT_EQ(second.mWidth, 16);
}

TEST_F(TextureTest, ImageOrPaletteOutsideTheResourceIsRefused) {
  const struct {
    const char* what;
    TextureImageSpec spec;
    std::size_t cut;
  } cases[] = {
      {"image cut short", {.width = 8, .height = 8, .imageBytes = 64}, 1},
      {"palette past the end", {.format = GX_TF_PAL8, .paletteFlag = 1, .paletteCount = 300, .imageBytes = 0}, 2},
      {"mipmaps past the end", {.width = 8, .height = 8, .mipmap = 1, .imageCount = 4, .imageBytes = 64}, 0},
  };
  for (const auto& c : cases) {
    Bytes image = texture_image(c.spec);
    image.resize(image.size() - c.cut);
    // An empty texture is used so that the refusal shows in setImage's result; the header must
    // then stay null and not point at a rejected resource.
    ZTLTexture texture;
    EXPECT_FALSE(texture.setImage(image.data(), static_cast<std::uint32_t>(image.size()))) << c.what;
    EXPECT_EQ(texture.mHeader, nullptr) << c.what;
  }
}

TEST_F(TextureTest, PaletteBindsOnlyToAHeaderThatTakesOne) {
  // The format is indexed in both halves of the test; only the palette flag in the header differs,
  // and it alone decides whether the palette is taken along with its slot 3.
  Bytes plain = texture_image({.format = GX_TF_PAL8, .paletteFlag = 0});
  ZTLTexture texture(plain.data(), static_cast<std::uint32_t>(plain.size()));
  ZTLPalette palette;
  static const std::uint8_t entries[32] = {};
  palette.storeTLUT(3, 1, 0, 16, entries);
  texture.bindPalette(&palette);
  EXPECT_EQ(texture.mPalette, nullptr);
  EXPECT_EQ(texture.mTlutId, 0u);
  Bytes indexed = texture_image({.format = GX_TF_PAL8, .paletteFlag = 1});
  ZTLTexture other(indexed.data(), static_cast<std::uint32_t>(indexed.size()));
  other.bindPalette(&palette);
  EXPECT_EQ(other.mPalette, &palette);
  EXPECT_EQ(other.mTlutId, 3u);
}

// A palette resource straight from its archive (nothing swaps it): format, transparency and a
// big-endian count, entries from byte 32.
TEST_F(TextureTest, PaletteFromAResourceHeaderReadsItsCountInFileOrder) {
  struct Case {
    std::uint8_t hi, lo;
    std::uint16_t count;
  } cases[] = {{0x00, 0x10, 16}, {0x01, 0x00, 256}, {0x40, 0x00, 16384}, {0x12, 0x34, 0x1234}};
  // 0x1234 gives a different value in either byte order. Only the header fields and the data
  // pointer are checked, so the 64 bytes need not hold as many entries as the count says.
  for (const Case& c : cases) {
    std::uint8_t resource[64] = {2, 1, c.hi, c.lo};
    ZTLPalette palette;
    palette.storeTLUT(16, resource);
    EXPECT_EQ(palette.mCount, c.count) << int(c.hi) << " " << int(c.lo);
    EXPECT_EQ(palette.mFormat, 2u);
    EXPECT_EQ(palette.mTransparency, 1u);
    EXPECT_EQ(palette.mTlutId, 16u);
    EXPECT_EQ(palette.mData, resource + 32);
  }
}

// A texture that owns its image: the header it writes is read back as any image's, and the image
// goes with the texture.
TEST_F(TextureTest, AnOwnedImageIsSetUpAndGoesWithTheTexture) {
  // The formats take 1, 4 and 2 bytes a texel, so the 48 x 16 image needs 768, 3072 and 1536 bytes
  // behind its header.
  for (const std::uint32_t format : {GX_TF_I8, GX_TF_RGBA8, GX_TF_RGB565}) {
    SCOPED_TRACE(format);
    auto* texture = new ZTLTexture(48, 16, format);
    ASSERT_NE(texture->mOwnedImage, nullptr);
    ASSERT_NE(texture->mHeader, nullptr);
    // The block starts with the 32-byte header the texture wrote, and the texels follow it in the
    // same allocation.
    EXPECT_EQ(texture->mImage, texture->mOwnedImage + 32);
    EXPECT_EQ(texture->mWidth, 48);
    EXPECT_EQ(texture->mHeight, 16);
    EXPECT_EQ(texture->mFormat, format);
    delete texture;
  }
}

TEST(ZTLRect, Operations) {
  ZTLRect a{0, 0, 10, 10};
  // Edges that only touch share no area: the left edge becomes 10 and so does the right. The
  // result is false, yet the rectangle is still changed to the empty overlap.
  EXPECT_FALSE(a.intersect({10, 0, 20, 10}));
  EXPECT_EQ(a, (ZTLRect{10, 0, 10, 10}));
  ZTLRect b{0, 0, 10, 10};
  EXPECT_TRUE(b.intersect({5, -5, 20, 8}));
  EXPECT_EQ(b, (ZTLRect{5, 0, 10, 8}));
  ZTLRect c{8, 9, 2, 3};
  // Left and right are swapped when out of order, and so are top and bottom. The 6 x 6 size that
  // comes out is kept by moveTo, while setSize keeps the top-left corner.
  c.normalize();
  EXPECT_EQ(c, (ZTLRect{2, 3, 8, 9}));
  c.moveTo(100, 200);
  EXPECT_EQ(c, (ZTLRect{100, 200, 106, 206}));
  c.setSize(1, 2);
  EXPECT_EQ(c, (ZTLRect{100, 200, 101, 202}));
}

}  // namespace
