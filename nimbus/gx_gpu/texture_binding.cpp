// Texture binding slots, the frame-buffer copy tables and the texture-handle commands.
#include "nimbus/gx_gpu/texture_binding.h"

#include <algorithm>
#include <vector>

#include "nimbus/gx_gpu/texture_convert.h"

namespace nimbus::gfx {
namespace {

// Fills the eight texture slots a draw samples and keeps the tables of frame-buffer copies, which
// take precedence over image memory at the same address. bind_gx_textures keeps a slot while its
// object, data generation and binding generation are unchanged, and otherwise resolves it to a
// copy, a palette texture or a cached static texture. The functions that remove copies or palettes
// end with note_tlut_change, which raises the binding generation, so that slots are resolved again
// at their next bind.
constexpr uint64_t kLowestImageAddress = 0x10000;
constexpr uint32_t kTlutNames = 20;

// FIFO processor thread.
BoundTexture g_slots[8];
CopyTexturePool g_pool;
CopyTextureTable g_table;

const CopyTexture* copy_at(const void* address) {
  auto it = g_table.find(reinterpret_cast<uintptr_t>(address));
  return it != g_table.end() ? &it->second : nullptr;
}

// Null means that there is nothing to sample: a palette format without a loaded palette, or an
// image address below 0x10000 with no copy recorded for it.
TextureRefPtr resolve(const GXTextureObject& b) {
  const gx::DecodedGXState& s = gx::decoded_state();
  const CopyTexture* copy = copy_at(b.imageData);
  const uint64_t address = reinterpret_cast<uintptr_t>(b.imageData);
  if (is_palette_format(effective_format(b))) {
    if (b.tlutName >= kTlutNames || s.tluts[b.tlutName].data == nullptr) return nullptr;
    const gx::TlutBinding& tlut = s.tluts[b.tlutName];
    // The copy is tested before the address, so a copy is used even where the address alone would
    // be refused.
    if (copy != nullptr) return get_dynamic_palette_texture(b, *copy, tlut);
    if (address >= kLowestImageAddress) return get_static_palette_texture(b, tlut);
    return nullptr;
  }
  if (copy != nullptr) return copy->texture;
  if (address < kLowestImageAddress) return nullptr;
  return get_static_texture(b);
}

// Dynamic palette textures are keyed by the bare pointer of their source. An entry left behind
// could match a later texture allocated at the same address and show the old picture.
void drop_dynamic_textures_of(const std::vector<const TextureRef*>& sources) {
  for (auto& [id, entry] : tlut_table()) {
    absl::erase_if(entry.dynamicTextures, [&](const auto& d) {
      return std::find(sources.begin(), sources.end(), d.first.source) != sources.end();
    });
  }
}

}  // namespace

CopyTexturePool& copy_texture_pool() { return g_pool; }
CopyTextureTable& copy_texture_table() { return g_table; }
const BoundTexture& bound_texture(uint32_t map) { return g_slots[map & 7]; }

void bind_gx_textures(uint32_t mask) {
  const uint64_t generation = texture_binding_generation();  // applies pending requests first
  const gx::DecodedGXState& s = gx::decoded_state();
  for (uint32_t n = 0; n < 8; ++n) {
    if ((mask & (1u << n)) == 0) continue;
    const GXTextureObject b = s.textureMaps[n];
    BoundTexture& slot = g_slots[n];
    // Id 0 names no object, so such a binding is resolved each time.
    if (slot.generation == generation && b.id != 0 && b.id == slot.binding.id &&
        b.dataGeneration == slot.binding.dataGeneration) {
      // This path skips the cache lookups that normally refresh the last-used frames; without the
      // call, entries in constant use would be collected as stale.
      touch_bound_texture(b);
      // The data is the same, but the sampling words may have been set anew.
      slot.binding.mode0 = b.mode0;
      slot.binding.mode1 = b.mode1;
      continue;
    }
    slot.texture = resolve(b);
    slot.binding = b;
    slot.generation = generation;
  }
}

void touch_bound_texture(const GXTextureObject& b) {
  auto& ids = texture_id_table();
  auto& tluts = tlut_table();
  const uint64_t frame = texture_cache_frame();
  if (auto it = ids.find(b.id); it != ids.end()) {
    it->second.lastUsedFrame = frame;
    if (it->second.tlutId != 0) {
      if (auto t = tluts.find(it->second.tlutId); t != tluts.end()) t->second.lastUsedFrame = frame;
    }
  }
  // A palette lookup on a copy has no entry in the id table; it lives under its palette and is
  // refreshed separately from here on.
  if (!is_palette_format(effective_format(b)) || b.tlutName >= kTlutNames) return;
  const CopyTexture* copy = copy_at(b.imageData);
  if (copy == nullptr) return;
  auto t = tluts.find(gx::decoded_state().tluts[b.tlutName].id);
  if (t == tluts.end()) return;
  t->second.lastUsedFrame = frame;
  // Must hold the same four values as the key in get_dynamic_palette_texture, or the entry is
  // missed and ages.
  const DynamicPaletteKey key{copy->texture.get(), effective_width(b), effective_height(b), effective_format(b)};
  if (auto d = t->second.dynamicTextures.find(key); d != t->second.dynamicTextures.end()) {
    d->second.lastUsedFrame = frame;
  }
}

void release_texture_object(uint32_t id) {
  auto& ids = texture_id_table();
  if (auto it = ids.find(id); it != ids.end()) {
    // Moved out before the erase because unlinking still needs the palette id and token.
    const TextureIdEntry entry = std::move(it->second);
    ids.erase(it);
    unlink_texture_id(id, entry.tlutId, entry.registrationToken);
  }
  gx::mark_texture_released(id);
}

void release_tlut_object(uint32_t id) {
  auto& tluts = tlut_table();
  if (auto it = tluts.find(id); it != tluts.end()) {
    auto& ids = texture_id_table();
    for (uint32_t textureId : it->second.textureIds) {
      auto entry = ids.find(textureId);
      if (entry == ids.end()) continue;
      const uint64_t token = entry->second.registrationToken;
      ids.erase(entry);
      // Palette id 0 makes unlink_texture_id leave the palette table alone; with the real id it
      // would erase from the very set this loop walks.
      unlink_texture_id(textureId, 0, token);
    }
    tluts.erase(id);
  }
  gx::mark_tlut_released(id);
  note_tlut_change();
}

void invalidate_texture_address(uint64_t address) {
  std::vector<const TextureRef*> sources;
  std::vector<TextureRefPtr> keep;  // alive until the dynamic textures naming them are gone
  if (auto it = g_table.find(address); it != g_table.end()) {
    if (it->second.texture != nullptr) {
      sources.push_back(it->second.texture.get());
      keep.push_back(it->second.texture);
    }
    g_table.erase(it);
  }
  // One address can have several pool entries, say 640x480 and 320x240, and each of them goes.
  absl::erase_if(g_pool, [&](const auto& e) {
    if (e.first.address != address) return false;
    if (e.second.texture != nullptr) {
      sources.push_back(e.second.texture.get());
      keep.push_back(e.second.texture);
    }
    return true;
  });
  if (!sources.empty()) drop_dynamic_textures_of(sources);
  note_tlut_change();
}

void drop_copy_textures() {
  g_table.clear();
  g_pool.clear();
  // These textures are keyed by pointers to the copies just dropped; the palette entries
  // themselves stay.
  for (auto& [id, entry] : tlut_table()) entry.dynamicTextures.clear();
  note_tlut_change();
}

void shutdown_texture_binding() {
  for (BoundTexture& slot : g_slots) slot = BoundTexture{};
  gx::DecodedGXState& s = gx::decoded_state();
  for (GXTextureObject& map : s.textureMaps) map = gx::empty_texture_binding();
  for (gx::TlutBinding& tlut : s.tluts) tlut = gx::TlutBinding{};
  drop_copy_textures();
  // Runs last because it also clears the change request that drop_copy_textures has just made. The
  // generation restarts at 1 while the emptied slots hold 0, so none of them can match.
  clear_texture_cache();
}

}  // namespace nimbus::gfx
