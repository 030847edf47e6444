// content_key_of: the runtime key's steps, with the GX API's sizing of level 0 for GX formats.
#include "nimbus/texture_replacement/content_key.h"

#include <cstdint>
#include <span>

#include <xxhash.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx_gpu/texture_cache.h"

namespace nimbus::texture_replacement {
namespace {

// The PC formats keep the runtime rule; everything else is sized as the GX API sizes it.
uint64_t content_level0_size(uint32_t format, uint32_t width, uint32_t height) {
  if (format == 65 || format == 67 || format == 70 || format == 78) return runtime_level0_size(format, width, height);
  // A zero size tells content_key_of that there is nothing to hash.
  if (width == 0 || height == 0) return 0;
  return GXComputeTexDataSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, false, 1);
}

}  // namespace

TextureKey content_key_of(const GXTextureObject& texture, const GXTlutObject* palette) {
  TextureKey key;
  key.width = gfx::effective_width(texture);
  key.height = gfx::effective_height(texture);
  key.format = gfx::effective_format(texture);
  key.hasPalette = is_palette_format(key.format);
  const uint64_t address = reinterpret_cast<uintptr_t>(texture.imageData);
  const uint64_t n = content_level0_size(key.format, key.width, key.height);
  // Size, format and hasPalette are already set, so a texture without usable data still gets a
  // key, with both hashes left as constructed. Addresses up to 0xFFFF are not treated as pointers.
  if (address <= 0xFFFF || n == 0) return key;
  const std::span<const uint8_t> level0 = gfx::binding_bytes(texture.imageData, n);
  key.textureHash = XXH64(level0.data(), level0.size(), 0);

  std::span<const uint8_t> paletteBytes;
  if (palette != nullptr) {
    // Palette entries are two bytes each, so 256 entries make 512 bytes. The count is widened to
    // 64 bits before the multiplication.
    paletteBytes = gfx::binding_bytes(palette->data, uint64_t{palette->entryCount} * 2);
  } else if (texture.tlutName < 20) {
    const gx::TlutBinding& slot = gx::decoded_state().tluts[texture.tlutName];
    if (slot.data != nullptr) paletteBytes = gfx::binding_bytes(slot.data, uint64_t{slot.entryCount} * 2);
  }
  if (!paletteBytes.empty()) {
    // The hash also depends on the index range found from the level 0 texels. Without a range,
    // paletteHash stays as constructed.
    if (const std::optional<IndexRange> range = palette_index_range(key.format, level0)) {
      key.paletteHash = palette_hash(paletteBytes, *range);
    }
  }
  return key;
}

}  // namespace nimbus::texture_replacement
