// The eight texture binding slots a GX draw samples, filled from the decoded texture-map bindings
// through the texture cache or straight from frame-buffer copies; the copy tables that frame-buffer
// copies fill; and the texture-handle commands (object and palette releases, invalidated copy
// destinations).
//
// Threads: FIFO processor thread only, or a caller that holds the processor idle (render-target
// reconfiguration, shutdown); nothing is locked.
#pragma once

#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx/objects.h"

namespace nimbus::gfx {

struct BoundTexture {
  TextureRefPtr texture;  // empty: the bind group uses the placeholder
  GXTextureObject binding{};
  uint64_t generation = 0;
};

struct CopyPoolKey {
  uint64_t address = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  bool operator==(const CopyPoolKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const CopyPoolKey& k) {
    return H::combine(std::move(h), k.address, k.width, k.height, k.format);
  }
};
// Copy textures by destination, size and format, reused from frame to frame.
using CopyTexturePool = absl::flat_hash_map<CopyPoolKey, CopyTexture>;
// The latest copy into each destination address.
using CopyTextureTable = absl::flat_hash_map<uint64_t, CopyTexture>;
CopyTexturePool& copy_texture_pool();
CopyTextureTable& copy_texture_table();

// Resolves the maps whose bit is set in mask (bit n = map n).
void bind_gx_textures(uint32_t mask);
void touch_bound_texture(const GXTextureObject& binding);
const BoundTexture& bound_texture(uint32_t map);

void release_texture_object(uint32_t id);
void release_tlut_object(uint32_t id);
void invalidate_texture_address(uint64_t address);
// Render targets recreated: every copy and dynamic palette texture goes.
void drop_copy_textures();
// Graphics shutdown: slots, decoded texture and palette bindings, copies, the cache.
void shutdown_texture_binding();

}  // namespace nimbus::gfx
