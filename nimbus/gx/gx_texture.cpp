// Texture, palette and light objects: their set-up, setters and queries, the texture data size,
// the texture-coordinate scale overrides, and what loading each object sends.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "nimbus/gx/encode.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/shadow.h"
#include "nimbus/log.h"

using namespace nimbus::gx;
using namespace nimbus::gx::api;

namespace {

// Fills texture, palette and light objects in the caller's memory and sends them to the command
// stream on upload. Set-up comes first, since it zeroes a texture or palette object and gives it a
// fresh id; later setters edit the packed register words in place and send nothing. An upload
// sends the register words, and for textures and palettes also a private command with the data
// pointer, id and data generation. Texture uploads record their size and mode words in shadow(),
// where the texture-coordinate scale overrides keep their state too.
constexpr nimbus::Logger kGxTextureLog{"nimbus::gx"};

// Object ids are handed out once per run; 0 is never one. Game thread.
uint32_t g_nextTextureId = 1;
uint32_t g_nextTlutId = 1;

uint32_t take_texture_id() {
  // After 0xFFFFFFFF has been handed out the counter wraps to 0, so the next call stops here
  // instead of repeating ids.
  if (g_nextTextureId == 0) nimbus::log_fatal(kGxTextureLog, "texObj ID overflow");
  return g_nextTextureId++;
}

uint32_t take_tlut_id() {
  if (g_nextTlutId == 0) nimbus::log_fatal(kGxTextureLog, "tlutObj ID overflow");
  return g_nextTlutId++;
}

// The minification filter's code in mode0 bits 5-7; unknown filters sample nearest.
uint32_t min_filter_code(uint32_t filter) {
  // Indexed by the filter number: filter 1 gives code 4 and filter 5 gives code 6, the two codes
  // GXSetupTexObj starts with.
  static constexpr uint8_t kCodes[6] = {0, 4, 1, 5, 2, 6};
  return filter < std::size(kCodes) ? kCodes[filter] : 0;
}

// v clamped to [low, high] (NaN counts as low), times scale, truncated.
int32_t scaled_clamp(float v, float low, float high, float scale) {
  // NaN fails v >= low and so takes the low bound; converting a NaN to an integer would be
  // undefined.
  return static_cast<int32_t>((v >= low ? std::min(v, high) : low) * scale);
}

// Four fraction bits: 2.5 gives 40, and the upper limit of 10 gives 160.
uint32_t lod_byte(float lod) { return static_cast<uint32_t>(scaled_clamp(lod, 0.0f, 10.0f, 16.0f)) & 0xFF; }
uint32_t lod_bias_bits(float bias) { return static_cast<uint32_t>(scaled_clamp(bias, -4.0f, 3.99f, 32.0f)) & 0xFF; }

// Register numbers of map m's texture registers start here (mode0); the others follow in steps
// of 4.
uint32_t map_base(uint32_t map) { return map < 4 ? 0x80 + map : 0xA0 + (map - 4); }

}  // namespace

// Restarts both counters. Values at or below ids already in use lead to duplicates, and 0 makes
// the next set-up of that kind fatal.
void nimbus::gx::api::set_next_object_ids(uint32_t texture, uint32_t tlut) {
  g_nextTextureId = texture;
  g_nextTlutId = tlut;
}

void GXSetupTexObj(GXTextureObject* obj, void* image, uint16_t width, uint16_t height, uint32_t format, uint32_t wrapS,
                   uint32_t wrapT, bool mipmap) {
  std::memset(obj, 0, sizeof(*obj));
  obj->width = width;
  obj->height = height;
  obj->format = format;
  // Flag bit 1 marks a texture without a palette, bit 0 one with mipmaps.
  obj->flags = 2;
  obj->id = take_texture_id();
  obj->dataGeneration = 1;
  // The 0x10 selects linear magnification. The wrap modes are not masked, so both must be 0 to 3.
  obj->mode0 = wrapS | wrapT << 2 | 0x10;
  if (mipmap) {
    obj->flags |= 1;
    obj->mode0 = set_field(obj->mode0, 5, 3, 6);
    const uint32_t larger = std::max<uint32_t>(width, height);
    // The largest level of detail is the whole part of log2 of the larger side, in sixteenths: 64
    // by 32 gives 6 * 16 = 96. The | 1 makes a size of 0 count as 1, which avoids a result of -1.
    obj->mode1 = set_field(obj->mode1, 8, 8, (31 - std::countl_zero(larger | 1u)) * 16);
  } else {
    obj->mode0 = set_field(obj->mode0, 5, 3, 4);
  }
  obj->imageData = image;
  // Sizes are stored less one in ten bits and the format keeps its low four bits, so format 22
  // becomes 6 here. The complete values stay in their own fields, which the queries prefer. The
  // top byte is filled in by GXUploadTexObj.
  obj->image0 = ((width - 1u) & 0x3FF) | ((height - 1u) & 0x3FF) << 10 | (format & 0xF) << 20 | 0xFFu << 24;
}

void GXSetupTexObjWithTlut(GXTextureObject* obj, void* image, uint16_t width, uint16_t height, uint32_t format,
                           uint32_t wrapS, uint32_t wrapT, bool mipmap, uint32_t tlutName) {
  GXSetupTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  // With the bit cleared, GXUploadTexObj also sends the palette register word.
  obj->flags &= ~2;
  obj->tlutName = tlutName;
}

void GXSetupTexObjLOD(GXTextureObject* obj, uint32_t minFilter, uint32_t magFilter, float minLod, float maxLod,
                      float lodBias, bool biasClamp, bool edgeLod, uint32_t maxAniso) {
  // Clears bits 4 to 21, keeping the wrap modes below and the register number above. edgeLod is
  // stored inverted in bit 8.
  uint32_t m = obj->mode0 & ~0x3FFFF0u;
  m |= uint32_t{magFilter == 1} << 4 | min_filter_code(minFilter) << 5 | uint32_t{!edgeLod} << 8 |
       lod_bias_bits(lodBias) << 9 | (maxAniso & 3) << 19 | uint32_t{biasClamp} << 21;
  obj->mode0 = m;
  obj->mode1 = (obj->mode1 & 0xFFFF0000u) | lod_byte(minLod) | lod_byte(maxLod) << 8;
}

void GXSetTexObjFilters(GXTextureObject* obj, uint32_t minFilter, uint32_t magFilter) {
  obj->mode0 = set_field(set_field(obj->mode0, 4, 1, magFilter == 1), 5, 3, min_filter_code(minFilter));
}

void GXSetTexObjMinLOD(GXTextureObject* obj, float lod) { obj->mode1 = set_field(obj->mode1, 0, 8, lod_byte(lod)); }
void GXSetTexObjMaxLOD(GXTextureObject* obj, float lod) { obj->mode1 = set_field(obj->mode1, 8, 8, lod_byte(lod)); }
void GXSetTexObjLODBias(GXTextureObject* obj, float bias) {
  obj->mode0 = set_field(obj->mode0, 9, 8, lod_bias_bits(bias));
}
void GXSetTexObjBiasClamp(GXTextureObject* obj, bool clamp) { obj->mode0 = set_field(obj->mode0, 21, 1, clamp); }
void GXSetTexObjEdgeLOD(GXTextureObject* obj, bool edgeLod) { obj->mode0 = set_field(obj->mode0, 8, 1, !edgeLod); }
void GXSetTexObjMaxAniso(GXTextureObject* obj, uint32_t maxAniso) {
  // maxAniso goes in unmasked and must be 0 to 3; a 4 would land in bit 21, the bias clamp.
  obj->mode0 = (obj->mode0 & ~(3u << 19)) | maxAniso << 19;
}
void GXSetTexObjWrap(GXTextureObject* obj, uint32_t wrapS, uint32_t wrapT) {
  obj->mode0 = (obj->mode0 & ~0xFu) | wrapS | wrapT << 2;
}
void GXSetTexObjTlut(GXTextureObject* obj, uint32_t tlutName) { obj->tlutName = tlutName; }
void GXSetTexObjImage(GXTextureObject* obj, void* image) {
  obj->imageData = image;
  // The new generation goes out with the next upload, so a changed image is visible even when the
  // pointer and id are the same. Texels rewritten in place without this call leave id and
  // generation as they were.
  ++obj->dataGeneration;
}
void GXSetTexObjUserData(GXTextureObject* obj, uint64_t userData) { obj->userData = userData; }
uint64_t GXQueryTexObjUserData(const GXTextureObject* obj) { return obj->userData; }

uint32_t GXQueryTexObjWidth(const GXTextureObject* obj) {
  if (obj->width != 0) return obj->width;
  // Without a stored width the register field is decoded, 639 giving 640. A word of all ones
  // stands for no image and gives 0.
  return obj->image0 == 0xFFFFFFFF ? 0 : (obj->image0 & 0x3FF) + 1;
}

uint32_t GXQueryTexObjHeight(const GXTextureObject* obj) {
  if (obj->height != 0) return obj->height;
  return obj->image0 == 0xFFFFFFFF ? 0 : ((obj->image0 >> 10) & 0x3FF) + 1;
}

uint32_t GXQueryTexObjFmt(const GXTextureObject* obj) {
  return obj->format != 0xFFFFFFFF ? obj->format : (obj->image0 >> 20) & 0xF;
}

uint32_t GXQueryTexObjWrapS(const GXTextureObject* obj) { return obj->mode0 & 3; }
uint32_t GXQueryTexObjWrapT(const GXTextureObject* obj) { return (obj->mode0 >> 2) & 3; }
bool GXQueryTexObjMipMap(const GXTextureObject* obj) { return (obj->flags & 1) != 0; }
void* GXQueryTexObjData(const GXTextureObject* obj) { return obj->imageData; }
uint32_t GXQueryTexObjTlut(const GXTextureObject* obj) { return obj->tlutName; }

void GXUploadTexObj(GXTextureObject* obj, uint32_t map) {
  if (map >= 8) return;
  const uint32_t base = map_base(map);
  // The top byte of a word names the register, which depends on the map. For map 5 the base is
  // 0xA1, so mode0 goes to 0xA1, mode1 to 0xA5, image0 to 0xA9 and image3 to 0xB5. The words are
  // changed inside the object, which is why it can't be const.
  obj->mode0 = set_field(obj->mode0, 24, 8, base);
  obj->mode1 = set_field(obj->mode1, 24, 8, base + 0x04);
  obj->image0 = set_field(obj->image0, 24, 8, base + 0x08);
  obj->image3 = set_field(obj->image3, 24, 8, base + 0x14);
  GXShadowState& s = shadow();
  s.texMapImage0[map] = obj->image0;
  s.texMapMode0[map] = obj->mode0;
  // Coordinate scales depend on the size of the bound texture.
  s.dirty |= kDirtyTexCoordScale;
  // The register words, then the private load that names the image; one append for all of it.
  const bool paletted = (obj->flags & 2) == 0;
  // The palette word comes last so that a texture without one can drop it by copying six words
  // instead of seven.
  const uint32_t words[7] = {obj->mode0, obj->mode1, obj->image0, (base + 0x0C) << 24, (base + 0x10) << 24,
                             obj->image3, (base + 0x18) << 24 | (obj->tlutName & 0xFFFFFF)};
  const auto image = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(obj->imageData));
  const uint32_t load[6] = {GXQueryTexObjWidth(obj), GXQueryTexObjHeight(obj), GXQueryTexObjFmt(obj), obj->tlutName,
                            obj->id, obj->dataGeneration};
  const uint8_t mipmap = obj->flags & 1;
  const auto fill = [&](uint8_t* d, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i, d += kBpSize) store_bp(d, words[i]);
    d[0] = kOpNimbus;
    fifo::store_be16(d + 1, GX_NIMBUS_LOAD_TEXOBJ);
    d[3] = static_cast<uint8_t>(map);
    fifo::store_be32(d + 4, static_cast<uint32_t>(image >> 32));
    fifo::store_be32(d + 8, static_cast<uint32_t>(image));
    for (uint32_t i = 0; i < 4; ++i) fifo::store_be32(d + 12 + 4 * i, load[i]);
    // This single byte puts the last two words at odd offsets, so they are stored separately from
    // the loop above.
    d[28] = mipmap;
    fifo::store_be32(d + 29, load[4]);
    fifo::store_be32(d + 33, load[5]);
  };
  // Opcode 1, subcommand 2, map 1, image pointer 8, four words 16, mipmap flag 1, id 4 and
  // generation 4 make 37 bytes. Any change to the layout has to change this total.
  constexpr uint32_t kLoadSize = 37;
  // append takes its size as a template argument, so the two lengths need separate calls.
  if (paletted) fifo::append<7 * kBpSize + kLoadSize>([&](uint8_t* d) { fill(d, 7); });
  else fifo::append<6 * kBpSize + kLoadSize>([&](uint8_t* d) { fill(d, 6); });
}

uint32_t GXComputeTexDataSize(uint16_t width, uint16_t height, uint32_t format, bool mipmap, uint8_t levels) {
  uint32_t tileW = 1;
  uint32_t tileH = 1;
  switch (format) {
    case 0: case 8: case 14: case 32: case 48:
      tileW = 8;
      tileH = 8;
      break;
    case 1: case 2: case 9: case 17: case 34: case 39: case 40: case 41: case 42: case 57: case 58:
      tileW = 8;
      tileH = 4;
      break;
    case 3: case 4: case 5: case 6: case 10: case 19: case 22: case 35: case 43: case 44: case 60:
      tileW = 4;
      tileH = 4;
      break;
    default: break;
  }
  const uint32_t tileBytes = format == 6 || format == 22 ? 64 : 32;
  const auto level_size = [&](uint32_t w, uint32_t h) {
    // Partial tiles count as whole ones. A 20 by 10 image in format 5 takes 5 * 3 tiles of 32
    // bytes, 480 in total.
    return ((w + tileW - 1) / tileW) * ((h + tileH - 1) / tileH) * tileBytes;
  };
  if (!mipmap) return level_size(width, height);
  uint32_t total = 0;
  uint32_t w = width;
  uint32_t h = height;
  // Sides halve down to 1, and the loop ends after the 1 by 1 level even if more levels were asked
  // for. A 16 by 8 image in format 1 with three levels takes 128 + 32 + 32 = 192 bytes; zero
  // levels give 0.
  for (uint32_t level = 0; level < levels; ++level) {
    total += level_size(w, h);
    if (w == 1 && h == 1) break;
    w = w <= 1 ? 1 : w / 2;
    h = h >= 2 ? h / 2 : 1;
  }
  return total;
}

void GXDiscardTexCache() {}

void GXSetupTlutObj(GXTlutObject* obj, void* data, uint32_t format, uint16_t entryCount) {
  std::memset(obj, 0, sizeof(*obj));
  obj->data = data;
  obj->format = format;
  obj->entryCount = entryCount;
  obj->tlutWord = format << 10;
  obj->loadWord = bp::kTlutLoadSource << 24;
  obj->id = take_tlut_id();
  obj->dataGeneration = 1;
}

void GXSetTlutObjData(GXTlutObject* obj, void* data) {
  obj->data = data;
  // Marks the palette data as changed for the next GXUploadTlut, as GXSetTexObjImage does for
  // textures.
  ++obj->dataGeneration;
}

// Sends the stored word unchanged, so it alters no state; GXUploadTlut and GXSetInterlaceFieldMode
// put it before and after their register writes.
void GXResendIndMask() { write_bp(shadow().indMask); }

void GXUploadTlut(GXTlutObject* obj, uint32_t name) {
  GXResendIndMask();
  write_bp(obj->loadWord);
  write_bp(bp::kTlutLoad << 24 | ((obj->entryCount - 1u) & 0x3FFF) << 10 | (name & 0xF003FF));
  GXResendIndMask();
  // The fields below have no tags, so a reader depends on their exact order and widths. The
  // pointer is widened to 64 bits whatever the platform.
  write_subcommand(GX_NIMBUS_LOAD_TLUT);
  fifo::write_u8(static_cast<uint8_t>(name));
  fifo::write_u64(reinterpret_cast<uintptr_t>(obj->data));
  fifo::write_u32(obj->format);
  fifo::write_u16(obj->entryCount);
  fifo::write_u32(obj->id);
  fifo::write_u32(obj->dataGeneration);
}

void GXOverrideTexCoordScale(uint32_t texCoord, bool enable, uint16_t sSize, uint16_t tSize) {
  if (texCoord >= 8) return;
  GXShadowState& s = shadow();
  s.texCoordScaleFixed = static_cast<uint8_t>(set_field(s.texCoordScaleFixed, texCoord, 1, enable));
  // Turning the override off clears the flag but leaves the last sizes in the shadow words, and
  // nothing is sent.
  if (!enable) return;
  // Sizes are stored less one, 256 as 255, in the low 16 bits. Bits 16 and 17 keep the range bias
  // and cylinder wrap set through set_scale_flag.
  s.suSSize[texCoord] = set_field(s.suSSize[texCoord], 0, 16, sSize - 1u);
  s.suTSize[texCoord] = set_field(s.suTSize[texCoord], 0, 16, tSize - 1u);
  write_bp(s.suSSize[texCoord]);
  write_bp(s.suTSize[texCoord]);
}

namespace {
void set_scale_flag(uint32_t texCoord, uint32_t bit, bool s, bool t) {
  if (texCoord >= 8) return;
  GXShadowState& sh = shadow();
  sh.suSSize[texCoord] = set_field(sh.suSSize[texCoord], bit, 1, s);
  sh.suTSize[texCoord] = set_field(sh.suTSize[texCoord], bit, 1, t);
  // Without an override the new flag just waits in the shadow words; with one, the words are sent
  // at once.
  if ((sh.texCoordScaleFixed >> texCoord) & 1) {
    write_bp(sh.suSSize[texCoord]);
    write_bp(sh.suTSize[texCoord]);
  }
}
}  // namespace

void GXSetTexCoordWrapCyl(uint32_t texCoord, bool s, bool t) { set_scale_flag(texCoord, 17, s, t); }
void GXSetTexCoordRangeBias(uint32_t texCoord, bool s, bool t) { set_scale_flag(texCoord, 16, s, t); }

void GXSetupLightColor(GXLightObject* obj, GXColor color) {
  obj->color[0] = color.r;
  obj->color[1] = color.g;
  obj->color[2] = color.b;
  obj->color[3] = color.a;
}

void GXSetupLightPos(GXLightObject* obj, float x, float y, float z) {
  obj->position[0] = x;
  obj->position[1] = y;
  obj->position[2] = z;
}

void GXSetupLightDir(GXLightObject* obj, float x, float y, float z) {
  // Stored negated; GXQueryLightDir negates again, so callers get back what they passed.
  obj->direction[0] = -x;
  obj->direction[1] = -y;
  obj->direction[2] = -z;
}

void GXSetupLightAttn(GXLightObject* obj, float a0, float a1, float a2, float k0, float k1, float k2) {
  GXSetupLightAttnA(obj, a0, a1, a2);
  GXSetupLightAttnK(obj, k0, k1, k2);
}

void GXSetupLightAttnA(GXLightObject* obj, float a0, float a1, float a2) {
  obj->a0 = a0;
  obj->a1 = a1;
  obj->a2 = a2;
}

void GXSetupLightAttnK(GXLightObject* obj, float k0, float k1, float k2) {
  obj->k0 = k0;
  obj->k1 = k1;
  obj->k2 = k2;
}

void GXSetupLightSpot(GXLightObject* obj, float cutoffDegrees, uint32_t function) {
  const encode::Coefficients a = encode::light_spot(cutoffDegrees, function, encode::Rule::Api);
  // Touches the angle coefficients alone, so it can be combined in either order with
  // GXSetupLightDistAttn, which sets the distance ones.
  GXSetupLightAttnA(obj, a.c0, a.c1, a.c2);
}

void GXSetupLightDistAttn(GXLightObject* obj, float refDistance, float refBrightness, uint32_t function) {
  const encode::Coefficients k = encode::light_distance(refDistance, refBrightness, function);
  GXSetupLightAttnK(obj, k.c0, k.c1, k.c2);
}

// A specular light sits infinitely far along the normal.
constexpr float kSpecularDistance = -1048576.0f;

void GXSetupSpecularDir(GXLightObject* obj, float nx, float ny, float nz) {
  const encode::Coefficients h = encode::specular_half_angle(nx, ny, nz, encode::Rule::Api);
  GXSetupSpecularDirHA(obj, nx, ny, nz, h.c0, h.c1, h.c2);
}

void GXSetupSpecularDirHA(GXLightObject* obj, float nx, float ny, float nz, float hx, float hy, float hz) {
  // The factor is negative, so the light lies opposite to the given vector: (0, 0, -1) puts it at
  // z = 1048576. This replaces any earlier position.
  GXSetupLightPos(obj, nx * kSpecularDistance, ny * kSpecularDistance, nz * kSpecularDistance);
  // The half-angle takes the place of the direction and, unlike in GXSetupLightDir, is not
  // negated.
  obj->direction[0] = hx;
  obj->direction[1] = hy;
  obj->direction[2] = hz;
}

void GXQueryLightColor(const GXLightObject* obj, GXColor* color) {
  *color = {obj->color[0], obj->color[1], obj->color[2], obj->color[3]};
}

void GXQueryLightPos(const GXLightObject* obj, float* x, float* y, float* z) {
  *x = obj->position[0];
  *y = obj->position[1];
  *z = obj->position[2];
}

void GXQueryLightDir(const GXLightObject* obj, float* x, float* y, float* z) {
  *x = -obj->direction[0];
  *y = -obj->direction[1];
  *z = -obj->direction[2];
}

void GXQueryLightAttnA(const GXLightObject* obj, float* a0, float* a1, float* a2) {
  *a0 = obj->a0;
  *a1 = obj->a1;
  *a2 = obj->a2;
}

void GXQueryLightAttnK(const GXLightObject* obj, float* k0, float* k1, float* k2) {
  *k0 = obj->k0;
  *k1 = obj->k1;
  *k2 = obj->k2;
}

void GXUploadLightObj(const GXLightObject* obj, uint32_t lightMask) {
  // A light takes 16 words, so slot 2 starts 32 past the first. The writes below must add up to
  // that count: three zeros, the colour, six coefficients, three of position and three of
  // direction.
  write_xf_header(xf::kLights + 16 * encode::light_slot(lightMask, encode::Rule::Api), 16);
  for (int i = 0; i < 3; ++i) fifo::write_u32(0);
  fifo::write_u32(rgba_word(obj->color[0], obj->color[1], obj->color[2], obj->color[3]));
  for (float v : {obj->a0, obj->a1, obj->a2, obj->k0, obj->k1, obj->k2}) fifo::write_f32(v);
  for (float v : obj->position) fifo::write_f32(v);
  for (float v : obj->direction) fifo::write_f32(v);
}
