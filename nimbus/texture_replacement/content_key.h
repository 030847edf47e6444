// The content key of a bound GX texture as texture replacement builds it for its own queries
// (whether a replacement applies, the dump name of a texture), from the texture object and a
// palette object or the palette loaded in the texture's palette slot.
#pragma once

#include "nimbus/gx/objects.h"
#include "nimbus/texture_replacement/texture_key.h"

namespace nimbus::texture_replacement {

// Reads the texel data through the GX path's memory check and the decoder's palette table: call on
// the GX command processor thread. palette null: the palette of the texture's slot, if any.
TextureKey content_key_of(const GXTextureObject& texture, const GXTlutObject* palette);

}  // namespace nimbus::texture_replacement
