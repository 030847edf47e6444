// Text forms of the stream's enumerations, for diagnostics.
#include "nimbus/gx/stream.h"

#include <iterator>

#include <fmt/format.h>

namespace nimbus::gx {

// Turns raw numeric values from the command stream into readable names, by range test, switch or
// table lookup. The functions keep no state between calls and do not call one another. An unknown
// value is no error: it comes back wrapped with its number, so a diagnostic still shows what was
// read.
std::string attr_text(uint32_t attr) {
  if (attr == kAttrPosNrmMtxIdx) return "GX_VA_PNMTXIDX";
  // The names count from 0 while the values start at 1: 3 gives GX_VA_TEX2MTXIDX.
  if (attr >= 1 && attr <= 8) return fmt::format("GX_VA_TEX{}MTXIDX", attr - 1);
  // 13 to 20 map to 0 to 7, so 15 gives GX_VA_TEX2.
  if (attr >= kAttrTex0 && attr <= kAttrTex7) return fmt::format("GX_VA_TEX{}", attr - kAttrTex0);
  switch (attr) {
    case kAttrPos: return "GX_VA_POS";
    case kAttrNrm: return "GX_VA_NRM";
    case kAttrClr0: return "GX_VA_CLR0";
    case kAttrClr1: return "GX_VA_CLR1";
    case kAttrPosMtxArray: return "GX_POS_MTX_ARRAY";
    case kAttrNrmMtxArray: return "GX_NRM_MTX_ARRAY";
    case kAttrTexMtxArray: return "GX_TEX_MTX_ARRAY";
    case kAttrLightArray: return "GX_LIGHT_ARRAY";
    case kAttrNbt: return "GX_VA_NBT";
    case kAttrNull: return "GX_VA_NULL";
    default: return fmt::format("GXAttr({})", attr);
  }
}

std::string channel_text(uint32_t channel) {
  // The position in the table is the channel value, so the order must not change.
  static constexpr const char* kNames[] = {"GX_COLOR0",   "GX_COLOR1",    "GX_ALPHA0",
                                           "GX_ALPHA1",   "GX_COLOR0A0",  "GX_COLOR1A1",
                                           "GX_COLOR_ZERO", "GX_ALPHA_BUMP", "GX_ALPHA_BUMPN"};
  if (channel < std::size(kNames)) return kNames[channel];
  // 255 lies far outside the table and needs its own test; 9 falls through to "GXChannelID(9)".
  if (channel == 255) return "GX_COLOR_NULL";
  return fmt::format("GXChannelID({})", channel);
}

std::string comp_cnt_text(uint32_t count) {
  // What a count means depends on the attribute, which is not passed in, so the possible readings
  // are joined with "|".
  switch (count) {
    case 0: return "GX_POS_XY|GX_NRM_XYZ|GX_CLR_RGB|GX_TEX_S";
    case 1: return "GX_POS_XYZ|GX_NRM_NBT|GX_CLR_RGBA|GX_TEX_ST";
    case 2: return "GX_NRM_NBT3";
    default: return fmt::format("GXCompCnt({})", count);
  }
}

std::string comp_type_text(uint32_t type) {
  // Indexed by the type value. Numeric and colour formats share the numbers; 5 has a colour
  // reading only.
  static constexpr const char* kNames[] = {"GX_U8|GX_RGB565",  "GX_S8|GX_RGB8",  "GX_U16|GX_RGBX8",
                                           "GX_S16|GX_RGBA4", "GX_F32|GX_RGBA6", "GX_RGBA8"};
  if (type < std::size(kNames)) return kNames[type];
  return fmt::format("GXCompType({})", type);
}

}  // namespace nimbus::gx
