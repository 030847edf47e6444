// State queries: the vertex descriptor and formats, line and point sizes, FIFO objects and status.
#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

// Recovers individual settings by unpacking the register words kept in the shadow, with no read
// from the GPU. The single-attribute queries do the bit work, and the list forms call them in
// attribute order and close with a GX_VA_NULL entry. ShapeScope relies on those lists to put a
// caller's state back.
void GXQueryVtxDesc(uint32_t attr, uint32_t* type) {
  const GXShadowState& s = shadow();
  // NRM and NBT share this one field, so the hasNormal and hasNbt flags decide which of them
  // reports it.
  const uint32_t normal = (s.vcdLo >> 11) & 3;
  if (attr <= 8) {
    *type = (s.vcdLo >> attr) & 1;
  } else if (attr == kAttrPos) {
    *type = (s.vcdLo >> 9) & 3;
  } else if (attr == kAttrNrm) {
    *type = s.hasNormal ? normal : 0;
  } else if (attr == kAttrNbt) {
    *type = s.hasNbt ? normal : 0;
  } else if (attr == kAttrClr0 || attr == kAttrClr1) {
    *type = (s.vcdLo >> (13 + 2 * (attr - kAttrClr0))) & 3;
  } else if (attr >= kAttrTex0 && attr <= kAttrTex7) {
    *type = (s.vcdHi >> (2 * (attr - kAttrTex0))) & 3;
  } else {
    *type = 0;
  }
}

// The caller supplies room for 23 entries: attributes 0 to 20, NBT and the terminator.
void GXQueryVtxDescList(GXVtxDescList* list) {
  for (uint32_t attr = 0; attr <= kAttrTex7; ++attr, ++list) {
    list->attr = attr;
    GXQueryVtxDesc(attr, &list->type);
  }
  list->attr = kAttrNbt;
  GXQueryVtxDesc(kAttrNbt, &list->type);
  ++list;
  list->attr = GX_VA_NULL;
  list->type = 0;
}

void GXQueryVtxAttrFmt(uint32_t format, uint32_t attr, uint32_t* count, uint32_t* type, uint8_t* fraction) {
  // An out-of-range format reads format 0 rather than past the arrays.
  if (format >= 8) format = 0;
  const GXShadowState& s = shadow();
  const uint32_t vat[3] = {s.vatA[format], s.vatB[format], s.vatC[format]};
  uint32_t frac;
  encode::vat_get_attr(vat, attr, *count, *type, frac);
  if (attr == kAttrNrm || attr == kAttrNbt) {
    // The top bit of the first word turns a count of 1 into 2.
    if (*count == 1 && (vat[0] >> 31) != 0) *count = 2;
    frac = GXQueryNormalFraction(*type);
  }
  *fraction = static_cast<uint8_t>(frac);
}

// Needs 13 entries, twelve attributes plus the terminator; NBT has none.
void GXQueryVtxAttrFmtList(uint32_t format, GXVtxAttrFmtList* list) {
  for (uint32_t attr = kAttrPos; attr <= kAttrTex7; ++attr, ++list) {
    *list = {};
    list->attr = attr;
    GXQueryVtxAttrFmt(format, attr, &list->count, &list->type, &list->fraction);
  }
  *list = {};
  list->attr = GX_VA_NULL;
}

void GXQueryLineWidth(uint8_t* width, uint32_t* texOffset) {
  *width = shadow().lpSize & 0xFF;
  *texOffset = (shadow().lpSize >> 16) & 7;
}

void GXQueryPointSize(uint8_t* size, uint32_t* texOffset) {
  *size = (shadow().lpSize >> 8) & 0xFF;
  *texOffset = (shadow().lpSize >> 19) & 7;
}

void GXQueryGPStatus(uint8_t* overflow, uint8_t* underflow, uint8_t* readIdle, uint8_t* commandIdle,
                     uint8_t* breakpoint) {
  *overflow = 0;
  *underflow = 0;
  *readIdle = 1;
  *commandIdle = 0;
  *breakpoint = 0;
}

uint32_t GXQueryTexModeWrapS(uint32_t mode0) { return mode0 & 3; }
uint32_t GXQueryTexModeWrapT(uint32_t mode0) { return (mode0 >> 2) & 3; }
// Normals have a fixed scale: with 6 fraction bits, 64 means 1.0.
uint32_t GXQueryNormalFraction(uint32_t type) { return type == GX_S8 ? 6 : type == GX_S16 ? 14 : 0; }
void GXNoOp() {}
