// Installing texture replacement's entries into the layer's tables.
#include "nimbus/texture_replacement/wiring.h"

#include <cstdlib>

#include "nimbus/services.h"
#include "nimbus/texture_replacement/dump.h"
#include "nimbus/texture_replacement/gpu_cache.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/upload.h"
#include "nimbus/texture_replacement/workers.h"

namespace nimbus::texture_replacement {
namespace {

// Both arguments deduce the same F, so an entry whose signature differs from its slot does not
// compile. A slot that already holds something is left alone.
template <typename F>
void fill(F& slot, F value) {
  if (slot == nullptr) slot = value;
}

std::optional<gfx::ReplacementLookup> as_lookup(const LookupResult& result) {
  // An empty result becomes nullopt, which also keeps the next line from reading through it.
  if (!result) return std::nullopt;
  return gfx::ReplacementLookup{result->texture, result->id};
}

std::optional<gfx::ReplacementLookup> cache_find_static(const GXTextureObject& binding) {
  return as_lookup(find_for_static_texture(binding));
}

std::optional<gfx::ReplacementLookup> cache_find_by_key(const GXTextureObject& binding, const gfx::RuntimeKey& key) {
  return as_lookup(find_for_palette_texture(binding, texture_key_of(key)));
}

std::array<uint64_t, 3> cache_upload() {
  // The array has no names, so the order is the contract: pending, uploaded, bytes.
  const UploadStats stats = upload_completed();
  return {stats.pending, stats.uploaded, stats.bytes};
}

void stop_at_exit() { stop_workers(); }

}  // namespace

TextureKey texture_key_of(const gfx::RuntimeKey& key) {
  // The values are passed by position, so their order must follow TextureKey when either key
  // changes.
  return TextureKey{key.textureHash, key.tlutHash, key.width, key.height, key.format, key.paletted};
}

void install_texture_replacement() {
  // Running this again changes nothing, since each slot filled the first time is no longer null.
  LoadSide& side = load_side();
  fill(side.queue_full_load, &queue_full_load);
  fill(side.queue_preview_load, &queue_preview_load);
  fill(side.cancel_jobs, &cancel_jobs);
  fill(side.stop_workers, &stop_workers);
  fill(side.find_loaded, &find_loaded);
  fill(side.touch_loaded, &touch_loaded);
  fill(side.drop_loaded, &drop_loaded);
  fill(side.put_loaded, &put_loaded);
  fill(side.create_gpu_texture, &create_gpu_texture);
  fill(side.upload_raw, &upload_raw);
  fill(side.match_runtime_key, &match_runtime_key);

  gfx::TextureReplacementHooks& hooks = gfx::texture_replacement_hooks();
  // The texture cache has its own lookup and statistics types, so three of these hooks go through
  // the adapters above; has_replacements fits as it is.
  fill(hooks.find_for_static_texture, &cache_find_static);
  fill(hooks.find_for_palette_texture, &cache_find_by_key);
  fill(hooks.has_replacements, &has_replacements);
  fill(hooks.upload_completed, &cache_upload);

  fill(services().texture_replacement_shutdown, &shutdown);

  // The state exists before the handler is registered, so exit runs the handler first and
  // destroys the state after it.
  replacement_state();
  // The static initializer runs once per process, so repeated installs do not register a second
  // exit handler.
  static const bool registered = std::atexit(&stop_at_exit) == 0;
  (void)registered;
}

}  // namespace nimbus::texture_replacement
