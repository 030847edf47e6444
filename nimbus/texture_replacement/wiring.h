// Texture replacement joined to the rest of the layer: the registry's load side (workers, GPU
// textures, dumps), the GX texture cache's lookup and per-frame hooks, and the graphics shutdown.
#pragma once

#include <optional>

#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/texture_replacement/texture_key.h"

namespace nimbus::texture_replacement {

// At the layer's start, before the GX command processor starts.
// Fills only the entries that are still empty, so a test may put its own in first. Also makes
// the process's exit stop the workers before the state they use is destroyed.
void install_texture_replacement();

// The texture cache's key as the registry's content key.
TextureKey texture_key_of(const gfx::RuntimeKey& key);

}  // namespace nimbus::texture_replacement
