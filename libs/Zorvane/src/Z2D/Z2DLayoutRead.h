// What only the 2D library uses: the layout readers' field and resource helpers and the GX codes
// its kinds share.
#pragma once

#include <cstdint>

#include "Z2D/Z2DPaneNode.h"
#include "nimbus/gx/objects.h"
#include "platform/float_int.h"

class ZSPInputStream;
class ZSPRandomInputStream;
class ZTLPalette;
class ZTLResFont;
class ZTLTexture;

// Tags of the resource types a layout refers to.
inline constexpr std::uint32_t kZ2DTypeTimg = Z2DFourCC("TIMG");
inline constexpr std::uint32_t kZ2DTypeTlut = Z2DFourCC("TLUT");
inline constexpr std::uint32_t kZ2DTypeFont = Z2DFourCC("FONT");

// Big-endian fields; a field the stream cannot deliver in full reads as 0.
std::uint8_t Z2DReadU8(ZSPInputStream& stream);
std::uint16_t Z2DReadU16(ZSPInputStream& stream);
std::int16_t Z2DReadS16(ZSPInputStream& stream);
std::uint32_t Z2DReadU32(ZSPInputStream& stream);
GXColor Z2DReadColor(ZSPInputStream& stream);

// A resource found through a layout's reference, with its size; empty when the reference names
// nothing, finds nothing, or finds a resource whose size no volume knows.
struct Z2DResource {
  void* data = nullptr;
  std::uint32_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};
Z2DResource Z2DReadResource(ZSPInputStream& stream, std::uint32_t type);
// The size of a resource that the mounted volumes hold; 0 for anything else.
std::uint32_t Z2DResourceSize(const void* resource);

// Objects over found resources; null when the resource is refused (the report print says why).
ZTLTexture* Z2DNewTexture(const Z2DResource& image);
ZTLPalette* Z2DNewPalette(const Z2DResource& tlut);
ZTLResFont* Z2DNewFont(const Z2DResource& font);

// Whether an optional field is read: the kind's parameter count m leaves out the fields from the
// one after `last` on, for m from `first` to `last`; other counts read everything.
inline bool Z2DFieldPresent(std::uint8_t m, std::uint8_t first, std::uint8_t last) { return m < first || m > last; }

// (int)v as the console converts: truncated toward 0, saturating outside the 32-bit integers, 0 for
// NaN. Cursor and size arithmetic can reach such values through layout or escape arguments.
inline std::int32_t Z2DTruncToInt(float v) {
  return kvr::trunc_saturate<std::int32_t>(v);
}
inline std::int32_t Z2DClampToInt(std::int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

// TEV and channel codes of the GX calls shared by the kinds.
enum : std::uint32_t {
  kZ2DCPrev = 0, kZ2DC0 = 2, kZ2DC1 = 4, kZ2DTexC = 8, kZ2DRasC = 10, kZ2DKonst = 14, kZ2DCZero = 15,
};
enum : std::uint32_t {
  kZ2DAPrev = 0, kZ2DA0 = 1, kZ2DA1 = 2, kZ2DA2 = 3, kZ2DTexA = 4, kZ2DRasA = 5, kZ2DAKonst = 6, kZ2DAZero = 7,
};
enum : std::uint32_t {
  kZ2DNone = 255, kZ2DColor0A0 = 4, kZ2DPresetReplace = 3, kZ2DPresetPassColour = 4, kZ2DIdentityTex = 60,
  kZ2DTexMtx2x4 = 1, kZ2DFromTex0 = 4, kZ2DPostIdentity = 125, kZ2DAttnNone = 2, kZ2DLogicSet = 15,
};
// One TEV stage's combine: add, no bias, scale 1, clamped, into the previous register.
void Z2DCombineToPrev(std::uint32_t stage);
void Z2DBlendAlpha();
void Z2DBlendNone();
// The 2D default GX state other 2D drawing expects afterwards: no texture generators, one stage
// passing the vertex colour of channel 0, no texture coordinate in the vertex.
void Z2DPassVertexColour();
