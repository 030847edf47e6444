// Fuzz target: the GX texel and palette decoders over any format, size, level count and data. The
// data is copied into a buffer of its exact size, so the sanitizer sees any read past it; a short
// source must decode as zero bytes, never be read past. Every result must have the size of its
// levels in its GPU format: a wrong level walk or texel size traps.
#include <webgpu/webgpu.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nimbus/gx_gpu/texture_convert.h"
#include "tests/fuzz/gx_texels_input.h"

namespace {

// Texels of all levels, level n being max(1, w >> n) x max(1, h >> n).
uint64_t texel_total(uint32_t width, uint32_t height, uint32_t levels) {
  uint64_t n = 0;
  for (uint32_t l = 0; l < levels; ++l) n += uint64_t{std::max(1u, width >> l)} * std::max(1u, height >> l);
  return n;
}

// A converted texture is unconverted source bytes (host formats the device samples as they are),
// palette indices (R16Sint) or RGBA8, with all its levels.
bool well_formed(const nimbus::gfx::ConvertedTexture& t, uint32_t width, uint32_t height, uint32_t levels,
                 bool native) {
  if (t.width != width || t.height != height || t.mipCount != levels) return false;
  if (t.data.empty()) return native;
  const uint64_t texels = texel_total(width, height, levels);
  if (t.format == WGPUTextureFormat_R16Sint) return t.data.size() == texels * 2;
  return t.format == WGPUTextureFormat_RGBA8Unorm && t.data.size() == texels * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nimbus::gfx;
  fuzz_texels::Header h{};
  if (size < sizeof(h)) return 0;
  std::memcpy(&h, data, sizeof(h));
  const std::vector<uint8_t> texels(data + sizeof(h), data + size);
  const uint32_t format = fuzz_texels::kFormats[h.format % fuzz_texels::kFormatCount];
  const uint32_t width = h.width + 1u;
  const uint32_t height = h.height + 1u;
  const uint32_t mips = h.mipCount % 12 + 1u;
  set_texture_device_features((h.features & 1) != 0, (h.features & 2) != 0);
  const ConvertedTexture t = convert_texture(format, width, height, mips, texels);
  if (!well_formed(t, width, height, mips, host_format_is_native(format, width, height))) __builtin_trap();
  const uint32_t tlutFormat = h.tlutFormat % 3;
  const uint16_t entries = static_cast<uint16_t>(h.entries % 4096);
  const ConvertedTexture palette = convert_tlut(tlut_texture_format(tlutFormat), entries, texels);
  if (palette.format != WGPUTextureFormat_RGBA8Unorm || palette.data.size() != uint64_t{entries} * 4) __builtin_trap();
  if (is_palette_format(format)) {
    const ConvertedTexture p =
        convert_texture_with_palette(format, width, height, mips, texels, tlutFormat, entries, texels);
    if (!(p.data.empty() && p.format == 0) &&
        (p.format != WGPUTextureFormat_RGBA8Unorm || !well_formed(p, width, height, mips, false))) {
      __builtin_trap();
    }
  }
  return 0;
}
