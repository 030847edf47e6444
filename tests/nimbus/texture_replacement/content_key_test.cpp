// The content key of a bound GX texture: the runtime key's fields from the texture object, the
// palette from a palette object or the texture's palette slot, the GX API's sizing of level 0 for
// formats the runtime rule does not know, and no hash for data at the lowest addresses.
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "nimbus/gx/state.h"
#include "nimbus/texture_replacement/content_key.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace nimbus::texture_replacement;
using fixtures::texture_pack::pattern;

// A texture object over `texels`, sized by the image word (or by the overrides for sizes and
// formats the word cannot hold).
GXTextureObject texture_over(std::vector<uint8_t>& texels, uint32_t format, uint32_t w, uint32_t h, uint32_t slot) {
  GXTextureObject t = nimbus::gx::empty_texture_binding();
  t.image0 = (w - 1) | (h - 1) << 10 | (format & 0xF) << 20;
  if (format > 0xF) t.format = format;
  t.imageData = texels.data();
  t.tlutName = slot;
  return t;
}

class ContentKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = nimbus::gx::decoded_state().tluts[kSlot]; }
  void TearDown() override { nimbus::gx::decoded_state().tluts[kSlot] = saved_; }
  static constexpr uint32_t kSlot = 5;
  nimbus::gx::TlutBinding saved_;
};

TEST_F(ContentKeyTest, AgreesWithTheRuntimeKeyForTheTiledFormats) {
  std::vector<uint8_t> palette = pattern(0x8000, 1);  // 16384 entries: every C14X2 index
  nimbus::gx::decoded_state().tluts[kSlot] = {};
  nimbus::gx::decoded_state().tluts[kSlot].data = palette.data();
  nimbus::gx::decoded_state().tluts[kSlot].entryCount = 0x4000;
  const struct {
    uint32_t format, w, h;
  } cases[] = {{0, 8, 8},  {1, 16, 4}, {2, 9, 5},  {3, 4, 4},  {4, 12, 8}, {5, 64, 32}, {6, 5, 5},
               {8, 8, 8},  {9, 8, 4},  {10, 4, 4}, {14, 1, 1}, {65, 3, 5}, {67, 2, 2},  {70, 3, 3}, {78, 8, 4}};
  for (const auto& c : cases) {
    std::vector<uint8_t> texels = pattern(4096, static_cast<uint8_t>(c.format));
    const GXTextureObject t = texture_over(texels, c.format, c.w, c.h, kSlot);
    const TextureKey key = content_key_of(t, nullptr);
    const TextureKey runtime = runtime_key(c.format, c.w, c.h, texels, palette);
    EXPECT_EQ(key, runtime) << "format " << c.format << ": " << key_text(key) << " vs " << key_text(runtime);
    EXPECT_EQ(key.width, c.w);
    EXPECT_EQ(key.height, c.h);
    EXPECT_EQ(key.hasPalette, c.format == 8 || c.format == 9 || c.format == 10) << c.format;
    if (key.hasPalette) {
      EXPECT_NE(key.paletteHash, 0u) << c.format;
    }
  }
}

TEST_F(ContentKeyTest, PaletteFromTheObjectOrTheSlot) {
  std::vector<uint8_t> texels(32, 0x03);  // C8 8x4 using index 3 only
  std::vector<uint8_t> slotPalette = pattern(32, 2);   // 16 entries
  std::vector<uint8_t> givenPalette = pattern(8, 3);   // 4 entries
  std::vector<uint8_t> shortPalette = pattern(6, 4);   // 3 entries: no entry 3
  nimbus::gx::TlutBinding& slot = nimbus::gx::decoded_state().tluts[kSlot];
  slot = {};
  slot.data = slotPalette.data();
  slot.entryCount = 16;
  GXTextureObject t = texture_over(texels, 9, 8, 4, kSlot);
  EXPECT_EQ(content_key_of(t, nullptr).paletteHash, XXH64(slotPalette.data() + 6, 2, 0));

  GXTlutObject given{};
  given.data = givenPalette.data();
  given.entryCount = 4;
  EXPECT_EQ(content_key_of(t, &given).paletteHash, XXH64(givenPalette.data() + 6, 2, 0));
  given.data = shortPalette.data();
  given.entryCount = 3;
  EXPECT_EQ(content_key_of(t, &given).paletteHash, 0u);

  // No palette: an empty slot, or a slot number past the table.
  slot.data = nullptr;
  EXPECT_EQ(content_key_of(t, nullptr).paletteHash, 0u);
  t.tlutName = 20;
  slot.data = slotPalette.data();
  EXPECT_EQ(content_key_of(t, nullptr).paletteHash, 0u);
  EXPECT_TRUE(content_key_of(t, nullptr).hasPalette);
  EXPECT_EQ(content_key_of(t, nullptr).textureHash, XXH64(texels.data(), 32, 0));
}

TEST_F(ContentKeyTest, FormatsTheRuntimeRuleDoesNotKnowAreSizedByTheGxApi) {
  // Z8 (17) 8 x 8: 8 x 4 tiles of 32 bytes, 64 bytes; the runtime key hashes no bytes at all.
  std::vector<uint8_t> texels = pattern(256, 7);
  const TextureKey depth = content_key_of(texture_over(texels, 17, 8, 8, 20), nullptr);
  EXPECT_EQ(depth.textureHash, XXH64(texels.data(), 64, 0));
  EXPECT_EQ(runtime_key(17, 8, 8, texels, {}).textureHash, XXH64(nullptr, 0, 0));
  EXPECT_NE(depth.textureHash, runtime_key(17, 8, 8, texels, {}).textureHash);
  // Z24X8 (22) 4 x 4: one tile of 64 bytes. An unknown format (7) 2 x 2: 1 x 1 tiles of 32 bytes.
  EXPECT_EQ(content_key_of(texture_over(texels, 22, 4, 4, 20), nullptr).textureHash, XXH64(texels.data(), 64, 0));
  EXPECT_EQ(content_key_of(texture_over(texels, 7, 2, 2, 20), nullptr).textureHash, XXH64(texels.data(), 128, 0));
}

TEST_F(ContentKeyTest, LowAddressesAndOverrides) {
  std::vector<uint8_t> texels(64, 0x01);
  GXTextureObject t = texture_over(texels, 9, 8, 8, kSlot);
  std::vector<uint8_t> palette = pattern(32, 5);
  nimbus::gx::decoded_state().tluts[kSlot] = {};
  nimbus::gx::decoded_state().tluts[kSlot].data = palette.data();
  nimbus::gx::decoded_state().tluts[kSlot].entryCount = 16;
  // Data at 0xFFFF or below is no texture data: hash 0, no palette range, nothing read.
  for (const uintptr_t address : {uintptr_t{0}, uintptr_t{0x10}, uintptr_t{0xFFFF}}) {
    t.imageData = reinterpret_cast<void*>(address);
    const TextureKey key = content_key_of(t, nullptr);
    EXPECT_EQ(key, (TextureKey{0, 0, 8, 8, 9, true})) << address << ": " << key_text(key);
  }
  // Width and height overrides win over the image word.
  t.imageData = texels.data();
  t.width = 4;
  t.height = 2;
  const TextureKey key = content_key_of(t, nullptr);
  EXPECT_EQ(key.width, 4u);
  EXPECT_EQ(key.height, 2u);
  EXPECT_EQ(key.textureHash, XXH64(texels.data(), 32, 0));
  EXPECT_EQ(key.paletteHash, XXH64(palette.data() + 2, 2, 0));
}

}  // namespace
