// Texture dumps and missing-key reports: with the dump switch on, a game texture whose content key
// finds no registration is reported once in the log with the registered keys that come close to
// it, and its first level is written as an RGBA8 DDS file named by the key's dump name, which a
// replacement folder picks up under the same key.
//
// Both operations run inside find_for_palette_texture, on the thread that converts GX textures,
// with the registry mutex held.
#pragma once

#include <optional>
#include <string_view>

#include "nimbus/gx/objects.h"
#include "nimbus/texture_replacement/texture_key.h"

namespace nimbus::texture_replacement {

// Near-miss lines per missing key; the rest are only counted.
inline constexpr uint32_t kMaxCandidateLines = 8;

// Why a registered content key comes close to a missing one: same format and palette flag, and
// the same size or the same texture hash or the same width. Empty when it is no candidate.
std::optional<std::string_view> near_miss_reason(const TextureKey& missing, const TextureKey& registered);

// False when the key had been reported already (nothing is done); otherwise reports it, lists the
// near misses and dumps the texture when the dump switch is on.
bool match_runtime_key(const TextureKey& key, const GXTextureObject& texture);
// Level 0 of the texture in RGBA8 to the dump folder; false when nothing was written (a format
// passed through without conversion, a palette format with an empty palette slot, a failed write).
bool dump_texture(const TextureKey& key, const GXTextureObject& texture);

}  // namespace nimbus::texture_replacement
