// Fuzz target: the GX texel and palette decoders over any format, size, level count and data. The
// data is copied into a buffer of its exact size, so the sanitizer sees any read past it; a short
// source must decode as zero bytes, never be read past.
#include <cstdint>
#include <cstring>
#include <vector>

#include "nimbus/gx_gpu/texture_convert.h"
#include "tests/fuzz/gx_texels_input.h"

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
  if (!t.data.empty() && t.data.size() % 2 != 0) __builtin_trap();
  const uint32_t tlutFormat = h.tlutFormat % 3;
  const uint16_t entries = static_cast<uint16_t>(h.entries % 4096);
  (void)convert_tlut(tlut_texture_format(tlutFormat), entries, texels);
  if (is_palette_format(format)) {
    const ConvertedTexture p =
        convert_texture_with_palette(format, width, height, mips, texels, tlutFormat, entries, texels);
    if (!p.data.empty() && p.data.size() != t.data.size() * 2) __builtin_trap();
  }
  return 0;
}
