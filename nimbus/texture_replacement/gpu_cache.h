// Replacement textures on the GPU: made from decoded images (full loads and previews) or from raw
// GX data registered in memory, and the loaded-texture cache of the replacement state (one texture
// per registered key, least recently used out past a 4 GiB budget).
//
// Locks: the loaded-texture functions run with the registry mutex held by their caller. Texture
// creation takes no lock of its own.
#pragma once

#include <cstdint>

#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/texture_image.h"
#include "nimbus/texture_replacement/registry.h"

namespace nimbus::texture_replacement {

inline constexpr uint64_t kLoadedTextureBudget = 0x100000000;  // 4 GiB

// A texture labelled by the request ("TextureReplacement {id}" when its label is empty), its view
// "{label} view", every level of the image written. Empty, with a warning, when the device cannot
// make it: a zero or larger-than-the-device size, a level count of 0 or past the full chain, a
// format without a block size here or a block format of a partial block size, or data shorter
// than the levels need. Without a device: a record of the sizes only.
gfx::TextureRefPtr create_gpu_texture(const LoadRequest& request, const gfx::TextureImage& image);
// Raw GX data of a registration through the GX conversion; empty for missing data or sizes, a
// format the device cannot sample and a partial block size (the last two warned).
gfx::TextureRefPtr upload_raw(const Registration& registration);
// The GPU format the GX conversion gives a raw registration of this GX format.
uint32_t raw_gpu_format(uint32_t gxFormat);

// Registry mutex held.
LoadedTexture* find_loaded(const ReplacementKey& key);
void touch_loaded(LoadedTexture& entry);
void drop_loaded(const ReplacementKey& key);
// Replaces the key's entry (an empty texture only drops it), then trims past the budget, asking
// the GX texture cache to let go of what it made from each trimmed entry.
void put_loaded(const ReplacementKey& key, uint64_t registrationId, gfx::TextureRefPtr texture, bool complete);
// The budget the trim keeps to; kLoadedTextureBudget unless a test sets another.
void set_loaded_budget_for_test(uint64_t bytes);

}  // namespace nimbus::texture_replacement
