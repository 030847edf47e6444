// Resolving runtime keys and serving registered keys, under the registry mutex.
#include "nimbus/texture_replacement/lookup.h"

namespace nimbus::texture_replacement {

// Resolves a runtime key by up to three map probes, exact first and wildcards after, and answers
// for a registered key from the best source at hand. get_replacement starts from the key's current
// registration: a loaded texture counts only if it carries that registration's id, then raw data
// is uploaded on the spot, then a stored preview stands in while the full load is queued. Both
// load_now and get_replacement consult failedIds, so a registration listed there is not tried
// again.
std::optional<ReplacementKey> resolve_key(const TextureKey& key) {
  const auto& registrations = replacement_state().registrations;
  const auto registered = [&](const TextureKey& k) { return registrations.contains(ReplacementKey{k}); };
  if (registered(key)) return ReplacementKey{key};
  if (key.hasPalette) {
    TextureKey anyPalette = key;
    anyPalette.paletteHash = kAnyPalette;
    if (registered(anyPalette)) return ReplacementKey{anyPalette};
  }
  TextureKey anyTexture = key;
  anyTexture.textureHash = kAnyTexture;
  if (registered(anyTexture)) return ReplacementKey{anyTexture};
  return std::nullopt;
}

gfx::TextureRefPtr load_now(const ReplacementKey& /*key*/, const Registration& registration) {
  auto& state = replacement_state();
  // Without this memory, a raw registration that cannot be uploaded would repeat the attempt on
  // each lookup.
  if (state.failedIds.contains(registration.id)) return nullptr;
  const auto upload = load_side().upload_raw;
  gfx::TextureRefPtr texture = upload != nullptr ? upload(registration) : nullptr;
  if (texture == nullptr) state.failedIds.insert(registration.id);
  return texture;
}

LookupResult get_replacement(const ReplacementKey& key) {
  auto& state = replacement_state();
  const LoadSide& side = load_side();
  Registration* current = current_registration(key);
  if (current == nullptr) return std::nullopt;
  const bool failed = state.failedIds.contains(current->id);

  LoadedTexture* loaded = side.find_loaded != nullptr ? side.find_loaded(key) : nullptr;
  // The id test matters after a registration of higher priority arrives: if registration 3 made
  // the texture and 7 is now current, the entry is stale and gets dropped below.
  if (loaded != nullptr && loaded->registrationId == current->id) {
    if (side.touch_loaded != nullptr) side.touch_loaded(*loaded);
    if (!loaded->complete && !failed && side.queue_full_load != nullptr) {
      side.queue_full_load(make_load_request(key, *current));
    }
    return Replacement{loaded->texture, current->id};
  }
  // The entry belonged to another registration, or there is none.
  if (side.drop_loaded != nullptr) side.drop_loaded(key);

  if (current->kind == RegistrationKind::RawData) {
    gfx::TextureRefPtr texture = load_now(key, *current);
    if (texture != nullptr && side.put_loaded != nullptr) side.put_loaded(key, current->id, texture, true);
    // An upload that failed still gives an engaged result with an empty texture, and nothing is
    // stored for it.
    return Replacement{std::move(texture), current->id};
  }

  gfx::TextureRefPtr texture;
  if (current->preview && !format_unsupported(current->preview->format) &&
      check_block_alignment(current->preview->format, current->preview->width, current->preview->height,
                            current->label)) {
    const LoadRequest request = make_load_request(key, *current);
    if (side.create_gpu_texture != nullptr) texture = side.create_gpu_texture(request, *current->preview);
    // previewFull becomes the entry's complete flag, so a partial preview leaves later lookups
    // asking for the full load.
    if (side.put_loaded != nullptr) side.put_loaded(key, current->id, texture, current->previewFull);
    if (current->previewFull) return Replacement{std::move(texture), current->id};
  }
  if (!failed && side.queue_full_load != nullptr) side.queue_full_load(make_load_request(key, *current));
  return Replacement{std::move(texture), current->id};
}

}  // namespace nimbus::texture_replacement
