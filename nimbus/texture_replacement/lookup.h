// What the lookups do once they hold the registry mutex: resolving a runtime content key against
// the registered keys with the "$" wildcards of file names, and turning a registered key into a GPU
// texture (loaded, made from a stored preview while the full image loads, or uploaded at once from
// raw GX data). Every function here runs with the registry mutex held.
#pragma once

#include <optional>

#include "nimbus/texture_replacement/registry.h"

namespace nimbus::texture_replacement {

// The registered key a runtime content key maps to: the key itself; for a palette key the key with
// any palette; then the key with any texture data and its own palette hash. Never a key with both
// wildcards.
std::optional<ReplacementKey> resolve_key(const TextureKey& key);
// Not valid when the key has no registration.
LookupResult get_replacement(const ReplacementKey& key);
// Raw GX data of a registration, uploaded now; empty (and remembered as failed) when it cannot be.
gfx::TextureRefPtr load_now(const ReplacementKey& key, const Registration& registration);

}  // namespace nimbus::texture_replacement
