// Vertex submission: primitives, the vertex descriptor and formats, vertex arrays, texture
// coordinate generation, line and point sizes.
#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/log.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// Turns vertex calls into bytes in the command FIFO, with a shadow copy of the registers behind
// them. Descriptor and format calls only edit shadow words and raise dirty bits; a begin call runs
// the flush first, writes its draw header and opens the shared primitive record. GXEnd measures
// the vertex bytes appended since then and closes the record. Array, matrix, line and point
// settings are appended at once.
constexpr nimbus::Logger kGxVertexLog{"nimbus::gx"};

// Between a begin call and GXEnd. Game thread.
struct Primitive {
  // Set by the begin calls and cleared by GXEnd, which does nothing while it is false, so a stray
  // or repeated GXEnd leaves the stream alone.
  bool inPrimitive = false;
  bool autoSize = false;
  uint16_t vertexCount = 0;
  // Buffer length just after the draw header, and after the index list of an indexed draw, so that
  // GXEnd counts vertex bytes alone.
  uint32_t drawStart = 0;
  uint32_t sizePatchOffset = 0;
};
Primitive g_primitive;

void begin_state(uint16_t count) {
  g_primitive.vertexCount = count;
  g_primitive.drawStart = fifo::detail::g_producer.length;  // buffer_length(), without the call
  g_primitive.inPrimitive = true;
}

void describe(GXShadowState& s, uint32_t attr, uint32_t type) {
  // Normal and NBT share one field of the low word, so only flags and a type are kept here and
  // finish_describe merges them.
  if (attr == kAttrNrm || attr == kAttrNbt) {
    (attr == kAttrNrm ? s.hasNormal : s.hasNbt) = type != kNone;
    // Turning one of the pair off must not erase the type the other still uses: NRM as index 8,
    // then NBT as none, keeps index 8.
    if (type != kNone) s.normalType = type;
  } else {
    encode::vcd_set_attr(s.vcdLo, s.vcdHi, attr, type);
  }
}

void finish_describe(GXShadowState& s) {
  s.vcdLo = set_field(s.vcdLo, 11, 2, s.hasNormal || s.hasNbt ? s.normalType : 0);
  s.dirty |= kDirtyVertexDesc;
}

void define_format(GXShadowState& s, uint32_t format, uint32_t attr, uint32_t count, uint32_t type,
                   uint32_t fraction) {
  if (format >= 8) return;
  uint32_t& a = s.vatA[format];
  uint32_t& b = s.vatB[format];
  uint32_t& c = s.vatC[format];
  // The 2D library switches these two back and forth around each quad; with the attribute a
  // constant the fields fold to fixed masks.
  if (attr == kAttrPos) encode::vat_set_attr(a, b, c, kAttrPos, count, type, fraction);
  else if (attr == kAttrTex0) encode::vat_set_attr(a, b, c, kAttrTex0, count, type, fraction);
  else encode::vat_set_attr(a, b, c, attr, count, type, fraction);
  s.vatDirtyMask |= 1u << format;
  s.dirty |= kDirtyVertexFormat;
}

}  // namespace

void GXBegin(uint8_t primitive, uint8_t format, uint16_t vertexCount) {
  // Has to precede the header, since anything appended after it would land among the vertex data.
  GXFlushPendingState();
  g_primitive.autoSize = vertexCount == GX_AUTO;
  const auto header = static_cast<uint8_t>(primitive | format);
  if (g_primitive.autoSize) {
    if (fifo::is_recording_display_list()) nimbus::log_fatal(kGxVertexLog, "GXBegin: GX_AUTO not supported in display lists");
    write_subcommand(GX_NIMBUS_DRAW_SIZED);
    fifo::write_u8(header);
    // Taken before the placeholder is written, so it points at the four bytes GXEnd overwrites
    // with the real size.
    g_primitive.sizePatchOffset = fifo::buffer_length();
    fifo::write_u32(0);
  } else {
    fifo::append<3>([=](uint8_t* d) {
      d[0] = header;
      fifo::store_be16(d + 1, vertexCount);
    });
  }
  begin_state(vertexCount);
}

void GXBeginIndexed(uint8_t format, uint16_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  GXFlushPendingState();
  if (vertexCount == 0) nimbus::log_fatal(kGxVertexLog, "GXBeginIndexed: vertex count must be nonzero");
  if (indices == nullptr) nimbus::log_fatal(kGxVertexLog, "GXBeginIndexed: indices must not be null");
  if (indexCount == 0) nimbus::log_fatal(kGxVertexLog, "GXBeginIndexed: index count must be nonzero");
  if (indexCount % 3 != 0) nimbus::log_fatal(kGxVertexLog, "GXBeginIndexed: index count must describe whole triangles");
  // From this count on, indexCount * 2 would wrap in 32 bits; 0x80000000 would give 0 bytes.
  if (indexCount >= 0x80000000u) nimbus::log_fatal(kGxVertexLog, "GXBeginIndexed: index data size overflow");
  // Keeps GXEnd from patching a size at an offset left by an earlier GX_AUTO draw.
  g_primitive.autoSize = false;
  write_subcommand(GX_NIMBUS_DRAW_INDEXED);
  fifo::write_u8(static_cast<uint8_t>(GX_TRIANGLES | format));
  fifo::write_u16(vertexCount);
  fifo::write_u32(indexCount);
  fifo::write_bytes(indices, indexCount * 2);  // host order, as they lie in memory
  begin_state(vertexCount);
}

void GXEnd() {
  if (!g_primitive.inPrimitive) return;
  const uint32_t size = fifo::buffer_length() - g_primitive.drawStart;
  if (g_primitive.autoSize) {
    fifo::patch_u32(g_primitive.sizePatchOffset, size);
    g_primitive.autoSize = false;
  } else if (g_primitive.vertexCount != 0 && size != 0 && size % g_primitive.vertexCount != 0) {
    // Reached only for draws with a stated count: 100 bytes for 3 vertices leaves 1 over. It
    // warns, and the draw is still closed below.
    nimbus::log(kGxVertexLog, nimbus::LogLevel::Warning, "GXEnd: vertex data not evenly divisible: {} bytes for {} vertices",
                size, g_primitive.vertexCount);
  }
  g_primitive.inPrimitive = false;
  fifo::note_draw_end();
}

void GXDescribeVtxAttr(uint32_t attr, uint32_t type) {
  GXShadowState& s = shadow();
  describe(s, attr, type);
  finish_describe(s);
}

void GXDescribeVtxAttrList(const GXVtxDescList* list) {
  GXShadowState& s = shadow();
  for (; list->attr != GX_VA_NULL; ++list) {
    if (list->attr <= kAttrNbt) describe(s, list->attr, list->type);
  }
  finish_describe(s);
}

void GXResetVtxDescriptor() {
  GXShadowState& s = shadow();
  s.vcdLo = 0x200;
  s.vcdHi = 0;
  s.hasNormal = false;
  s.hasNbt = false;
  s.dirty |= kDirtyVertexDesc;
}

void GXDefineVtxAttrFormat(uint32_t format, uint32_t attr, uint32_t count, uint32_t type, uint8_t fraction) {
  define_format(shadow(), format, attr, count, type, fraction);
}

void GXDefineVtxAttrFormatList(uint32_t format, const GXVtxAttrFmtList* list) {
  for (; list->attr != GX_VA_NULL; ++list) {
    define_format(shadow(), format, list->attr, list->count, list->type, list->fraction);
  }
}

void GXSetArray(uint32_t attr, const void* base, uint32_t size, uint8_t stride, uint8_t littleEndian) {
  // NBT shares the normal's slot 1. An attribute below the position wraps to a huge unsigned
  // value, so the one test below rejects both ends.
  const uint32_t n = attr == kAttrNbt ? 1 : attr - kAttrPos;
  if (n > 15) return;  // not an array slot
  // The private base load and the stride register as one append.
  const uint64_t address = reinterpret_cast<uintptr_t>(base);
  fifo::append<3 + 8 + 4 + 1 + kCpSize>([=](uint8_t* d) {
    d[0] = kOpNimbus;
    fifo::store_be16(d + 1, static_cast<uint16_t>(GX_NIMBUS_LOAD_ARRAYBASE | n));
    fifo::store_be32(d + 3, static_cast<uint32_t>(address >> 32));
    fifo::store_be32(d + 7, static_cast<uint32_t>(address));
    fifo::store_be32(d + 11, size);
    d[15] = littleEndian;
    store_cp(d + 16, static_cast<uint8_t>(cp::kArrayStride | n), stride);
  });
}

void GXDiscardVtxCache() { fifo::write_u8(kOpInvalidateVertexCache); }

void GXSetTexGenCount(uint32_t count) {
  GXShadowState& s = shadow();
  const auto n = static_cast<uint8_t>(count);
  s.genMode = set_field(s.genMode, 0, 4, n);
  write_xf(xf::kTexGenCount, n);
  s.dirty |= kDirtyGenMode;
}

void GXConfigureTexCoordGen(uint32_t texGen, uint32_t kind, uint32_t source, uint32_t matrix, bool normalize,
                            uint32_t postMatrix) {
  write_xf(xf::kTexGen0 + texGen, encode::texgen_word(kind, source, encode::Rule::Api));
  // Post matrices count from 64: 125 with normalize set gives 0x100 | 0x3D = 0x13D. The mask keeps
  // the difference out of the normalize bit.
  write_xf(xf::kPostTexGen0 + texGen, uint32_t{normalize} << 8 | ((postMatrix - 64) & ~0x100u));
  GXShadowState& s = shadow();
  // Six bits each: generators 0-3 sit at bits 6, 12, 18 and 24 of the first word, 4-7 at 0, 6, 12
  // and 18 of the second.
  const bool indexB = texGen >= 4;
  if (texGen < 4) {
    s.matIndexA = set_field(s.matIndexA, 6 + 6 * texGen, 6, matrix);
  } else {
    s.matIndexB = set_field(s.matIndexB, texGen <= 6 ? 6 * (texGen - 4) : 18, 6, matrix);
  }
  write_matrix_index(indexB);
}

void GXConfigureTexCoordGenDefault(uint32_t texGen, uint32_t kind, uint32_t source, uint32_t matrix) {
  GXConfigureTexCoordGen(texGen, kind, source, matrix, false, 125);
}

void GXSetLineThickness(uint8_t width, uint32_t texOffset) {
  GXShadowState& s = shadow();
  // Line and point settings share this word and it is sent whole, so each call changes only its
  // own fields of the shadow: lines bits 0-7 and 16-18, points 8-15 and 19-21.
  s.lpSize = set_field(set_field(s.lpSize, 0, 8, width), 16, 3, texOffset);
  write_bp(s.lpSize);
}

void GXSetPointDiameter(uint8_t size, uint32_t texOffset) {
  GXShadowState& s = shadow();
  s.lpSize = set_field(set_field(s.lpSize, 8, 8, size), 19, 3, texOffset);
  write_bp(s.lpSize);
}

void GXSetTexCoordOffsets(uint32_t texCoord, bool lineOffset, bool pointOffset) {
  if (texCoord >= 8) return;
  GXShadowState& s = shadow();
  s.suSSize[texCoord] = set_field(set_field(s.suSSize[texCoord], 18, 1, lineOffset), 19, 1, pointOffset);
  write_bp(s.suSSize[texCoord]);
}
