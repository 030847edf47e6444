// The fonts' GX set-up and glyph quads.
#include "Zutil/ZTLFontGX.h"

#include "Zutil/ZTLFontBase.h"
#include "nimbus/gx/gx.h"

namespace {

enum : std::uint32_t { kClamp = 0, kLinear = 1, kFontColor0A0 = 4, kModulate = 0 };
enum : std::uint32_t { kBlend = 1, kSrcAlpha = 4, kInvSrcAlpha = 5, kLogicCopy = 3 };

std::uint32_t rgba(GXColor c) {
  return std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a;
}

}  // namespace

void ZTLFontSetGX(std::uint32_t positionType) {
  GXSetColorChannelCount(1);
  GXSetTevStageCount(1);
  GXSetTexGenCount(1);
  GXSetTevStageSources(0, 0, 0, kFontColor0A0);
  GXSetTevStagePreset(0, kModulate);
  GXSetBlendState(kBlend, kSrcAlpha, kInvSrcAlpha, kLogicCopy);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, positionType, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
}

void ZTLFontDrawQuad(float left, float top, float right, float bottom, const GXColor colours[4], std::uint16_t s0,
                     std::uint16_t t0, std::uint16_t s1, std::uint16_t t1, std::uint32_t restoreType) {
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_QUADS, 0, 4);
  GXVtxPos3f32(left, top, 0.0f);
  GXVtxClr1u32(rgba(colours[ZTLFontBase::kTopLeft]));
  GXVtxTex2u16(s0, t0);
  GXVtxPos3f32(right, top, 0.0f);
  GXVtxClr1u32(rgba(colours[ZTLFontBase::kTopRight]));
  GXVtxTex2u16(s1, t0);
  GXVtxPos3f32(right, bottom, 0.0f);
  GXVtxClr1u32(rgba(colours[ZTLFontBase::kBottomRight]));
  GXVtxTex2u16(s1, t1);
  GXVtxPos3f32(left, bottom, 0.0f);
  GXVtxClr1u32(rgba(colours[ZTLFontBase::kBottomLeft]));
  GXVtxTex2u16(s0, t1);
  GXEnd();
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, restoreType, 0);
}

void ZTLFontLoadSheet(GXTextureObject* object, void* image, std::uint16_t width, std::uint16_t height,
                      std::uint32_t format, std::uint32_t slot, bool setup) {
  if (setup) {
    GXSetupTexObj(object, image, width, height, format, kClamp, kClamp, false);
    GXSetupTexObjLOD(object, kLinear, kLinear, 0.0f, 0.0f, 0.0f, false, false, 0);
  }
  GXUploadTexObj(object, slot);
}
