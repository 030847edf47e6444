// Layout field readers, resource look-ups with sizes, and the GX helpers the pane kinds share.
#include "Z2D/Z2DLayoutRead.h"

#include <new>

#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLReport.h"
#include "Zutil/ZTLResFont.h"
#include "Zutil/ZTLResourceRef.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"

// Reads layout fields from a stream, pairs resources with their sizes and builds textures,
// palettes and fonts from them. Z2DReadResource yields the data and size that the Z2DNew functions
// check first; they return null when the resource is empty or unusable, and otherwise an object
// the caller must delete. The helpers at the end change global GX state, which lasts until
// something else sets it.
std::uint8_t Z2DReadU8(ZSPInputStream& stream) { return ZSGReadU8(stream); }
std::uint16_t Z2DReadU16(ZSPInputStream& stream) { return ZSGReadU16(stream); }
std::int16_t Z2DReadS16(ZSPInputStream& stream) { return static_cast<std::int16_t>(ZSGReadU16(stream)); }
std::uint32_t Z2DReadU32(ZSPInputStream& stream) { return ZSGReadU32(stream); }
// The word holds red in its top byte and alpha in its lowest: 0x11223380 has red 0x11 and alpha
// 0x80.
GXColor Z2DReadColor(ZSPInputStream& stream) {
  const std::uint32_t word = ZSGReadU32(stream);
  return GXColor{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                 static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

std::uint32_t Z2DResourceSize(const void* resource) {
  if (resource == nullptr) return 0;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(resource, nullptr);
  // The loader's all-ones result becomes 0, so callers have one value to test for no usable size.
  return size == 0xFFFFFFFFu ? 0 : size;
}

Z2DResource Z2DReadResource(ZSPInputStream& stream, std::uint32_t type) {
  std::uint8_t buffer[ZTLResourceRef::kBufferSize];
  void* data = ZTLResourceRef::load(buffer, stream, type, nullptr);
  const std::uint32_t size = Z2DResourceSize(data);
  // Data without a size counts as no resource, since the builders need the size to check bounds.
  if (data == nullptr || size == 0) return {};
  return {data, size};
}

ZTLTexture* Z2DNewTexture(const Z2DResource& image) {
  if (!image) return nullptr;
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture == nullptr) return nullptr;
  if (!texture->setImage(image.data, image.size)) {
    delete texture;
    return nullptr;
  }
  return texture;
}

ZTLPalette* Z2DNewPalette(const Z2DResource& tlut) {
  if (!tlut) return nullptr;
  // Palette resources stay big-endian: format, alpha flag, entry count, entries from byte 32.
  const auto* bytes = static_cast<const std::uint8_t*>(tlut.data);
  // Bytes 2 and 3 are read only if the resource holds them; 01 00 gives 256 entries.
  const std::uint16_t count = tlut.size >= 4 ? static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]) : 0;
  // Each entry takes two bytes after the 32-byte header, so 256 entries need 32 + 512 = 544 bytes.
  if (tlut.size < 32 || 32u + 2u * count > tlut.size) {
    ZTLReportPrintf("Z2D: a palette of %u entries needs 0x%X bytes, the resource has 0x%X\n", count,
                    32u + 2u * count, tlut.size);
    return nullptr;
  }
  auto* palette = new (std::nothrow) ZTLPalette();
  if (palette != nullptr) palette->storeTLUT(0, bytes[0], bytes[1], count, bytes + 32);
  return palette;
}

ZTLResFont* Z2DNewFont(const Z2DResource& font) {
  if (!font) return nullptr;
  auto* resFont = new (std::nothrow) ZTLResFont();
  if (resFont == nullptr) return nullptr;
  // A font that fails to initiate is deleted here, so callers get a usable font or null.
  if (!resFont->initiate(font.data, font.size)) {
    delete resFont;
    return nullptr;
  }
  return resFont;
}

void Z2DCombineToPrev(std::uint32_t stage) {
  GXSetTevColorCombine(stage, 0, 0, 0, true, 0);
  GXSetTevAlphaCombine(stage, 0, 0, 0, true, 0);
}

// These two use the same types and factors as the draw context's kAlphaBlend and kNoBlend.
void Z2DBlendAlpha() { GXSetBlendState(1, 4, 5, kZ2DLogicSet); }
void Z2DBlendNone() { GXSetBlendState(0, 1, 0, kZ2DLogicSet); }

// Restores the untextured set-up of Z2DDrawContext::prepareGX without touching the position and
// colour descriptors, which must already be in place. Vertices sent afterwards must carry no
// texture coordinate 0.
void Z2DPassVertexColour() {
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStagePreset(0, kZ2DPresetPassColour);
  GXSetTevStageSources(0, kZ2DNone, kZ2DNone, kZ2DColor0A0);
  GXConfigureColorChannel(kZ2DColor0A0, false, 0, 1, 0, 0, kZ2DAttnNone);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_NONE);
}
