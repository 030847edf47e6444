// Texture loads into the display list being recorded.
#include "Z3D/Z3DTexture.h"

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"

namespace {

constexpr std::uint8_t kMode0Ids[8] = {0x80, 0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xA3};
constexpr std::uint8_t kMode1Ids[8] = {0x84, 0x85, 0x86, 0x87, 0xA4, 0xA5, 0xA6, 0xA7};

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Minification filters 0-5 as the hardware codes them; others are read as nearest.
std::uint32_t MinFilterCode(std::uint32_t filter) {
  static constexpr std::uint8_t kCodes[6] = {0, 4, 1, 5, 2, 6};
  return filter < 6 ? kCodes[filter] : 0;
}

// LODs in eighths as the 8-bit sixteenths of the mode-1 fields.
std::uint32_t LodField(std::int8_t eighths) {
  return static_cast<std::uint32_t>(Z3DTruncate(static_cast<float>(eighths) / 8.0f * 16.0f)) & 0xFF;
}

}  // namespace

void Z3DLoadTexture(std::uint32_t map, const std::uint16_t* index) {
  const Z3DTextureTable* set = gZ3DSys.mTextureSet;
  if (set == nullptr || set->mHeaders == nullptr || *index >= set->mCount) return;
  map &= 7;
  const ZTLImageHeader& h = set->mHeaders[*index];
  const auto* base = reinterpret_cast<const std::uint8_t*>(&h);
  // A 32-bit displacement: a header pointed at a run-time image may lie after it.
  const std::uint8_t* image = base + static_cast<std::int32_t>(h.imageOffset);
  const std::uint32_t format = h.format & 0xF;
  gZ3DTexSizes[map].mWidth = h.width;
  gZ3DTexSizes[map].mHeight = h.height;

  Z3DWriteTexImage0(map, h.width, h.height, format);
  Z3DWriteTexImage3(map, Address(image));
  const std::uint32_t bias =
      static_cast<std::uint32_t>(Z3DTruncate(static_cast<float>(h.lodBias) / 100.0f * 32.0f)) & 0xFF;
  const std::uint32_t mode0 = (h.wrapS & 3u) | (h.wrapT & 3u) << 2 | std::uint32_t{h.magFilter == 1} << 4 |
                              MinFilterCode(h.minFilter) << 5 | std::uint32_t{h.edgeLod == 0} << 8 | bias << 9 |
                              (h.maxAniso & 3u) << 19 | (h.biasClamp & 1u) << 21;
  const std::uint32_t mode1 = LodField(h.maxLod) << 8 | LodField(h.minLod);
  std::uint8_t* p = Z3DReserveRoom(10);
  Z3DPutBP(Z3DPutBP(p, kMode0Ids[map], mode0), kMode1Ids[map], mode1);

  if (h.paletteFlag == 1) {
    const std::uint8_t* palette = base + h.paletteOffset;
    const std::uint32_t tmem = 0xC0000 + map * 0x8000;
    Z3DWriteLoadTlut(Address(palette), tmem, h.paletteCount >= 17 ? 16 : 1);
    Z3DWriteTexTlut(map, tmem, h.paletteFormat);
    Z3DPort().writeTlutHost(map, palette, h.paletteFormat, h.paletteCount);
  }
  Z3DPort().writeTextureHost(map, image, h.width, h.height, format, h.mipmap != 0 && h.imageCount >= 2, map);
}
