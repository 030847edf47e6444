// The fonts' GX set-up and glyph quads.
#include "Zutil/ZTLFontGX.h"

#include "Zutil/ZTLFontBase.h"
#include "nimbus/gx/gx.h"

namespace {

// Prepares GX for textured glyph quads and sends them. ZTLFontSetGX has to come first, since the
// quad relies on its vertex layout and its stage samples texture map 0, where the sheet must be
// loaded before drawing.
enum : std::uint32_t { kClamp = 0, kLinear = 1, kFontColor0A0 = 4, kModulate = 0 };
enum : std::uint32_t { kBlend = 1, kSrcAlpha = 4, kInvSrcAlpha = 5, kLogicCopy = 3 };

// Red goes in the top byte, so a big-endian write sends r, g, b, a in order: 255, 128, 0, 255
// gives 0xFF8000FF.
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
  // With 15 fraction bits, 0x8000 stands for 1.0 and 0x4000 for the middle of the sheet.
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 15);
  // Clears attributes left by earlier drawing; any extra one would change the vertex size the
  // quad's data must match.
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
}

void ZTLFontDrawQuad(float left, float top, float right, float bottom, const GXColor colours[4], std::uint16_t s0,
                     std::uint16_t t0, std::uint16_t s1, std::uint16_t t1, std::uint32_t restoreType) {
  // Only the position type changes here, and it is put back after the quad for callers that send
  // other positions.
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_QUADS, 0, 4);
  // The four vertices (position, colour, 16-bit s and t) as one append.
  using nimbus::gx::fifo::f32_bits;
  const std::uint32_t x0 = f32_bits(left), x1 = f32_bits(right), y0 = f32_bits(top), y1 = f32_bits(bottom);
  const std::uint32_t z = f32_bits(0.0f);
  const auto st = [](std::uint16_t s, std::uint16_t t) { return std::uint32_t{s} << 16 | t; };
  // Five words a vertex, in the order position, colour, texture coordinate, going round the
  // corners clockwise.
  nimbus::gx::fifo::write_be32s(x0, y0, z, rgba(colours[ZTLFontBase::kTopLeft]), st(s0, t0),
                                x1, y0, z, rgba(colours[ZTLFontBase::kTopRight]), st(s1, t0),
                                x1, y1, z, rgba(colours[ZTLFontBase::kBottomRight]), st(s1, t1),
                                x0, y1, z, rgba(colours[ZTLFontBase::kBottomLeft]), st(s0, t1));
  GXEnd();
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, restoreType, 0);
}

void ZTLFontLoadSheet(GXTextureObject* object, void* image, std::uint16_t width, std::uint16_t height,
                      std::uint32_t format, std::uint32_t slot, bool setup) {
  // Without setup, the object must still hold what an earlier call with setup stored.
  if (setup) {
    GXSetupTexObj(object, image, width, height, format, kClamp, kClamp, false);
    GXSetupTexObjLOD(object, kLinear, kLinear, 0.0f, 0.0f, 0.0f, false, false, 0);
  }
  GXUploadTexObj(object, slot);
}
