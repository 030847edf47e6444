// The GX texture cache: the id table (texture-object id and data generation to texture), the
// content cache (texel and palette hashes to texture, least recently used out past a byte budget),
// palette textures with the dynamic palette textures made from frame-buffer copies, the
// registration index of replacement textures, the generation counters and the per-frame upkeep.
//
// Threads: every table, the frame counter, the binding generation and the statistics belong to the
// FIFO processor thread, or to the thread that ends the frame while the processor is idle; nothing
// is locked. Only request_texture_cache_reset and note_tlut_change may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "nimbus/gfx/texture.h"
#include "nimbus/gx/state.h"

namespace nimbus::gfx {

struct Hash128 {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const Hash128&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const Hash128& v) {
    return H::combine(std::move(h), v.low, v.high);
  }
};

struct TextureContentKey {
  Hash128 dataHash;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  uint32_t mipCount = 0;
  Hash128 tlutHash;
  uint32_t tlutFormat = 0;
  uint16_t tlutEntries = 0;
  bool operator==(const TextureContentKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const TextureContentKey& k) {
    return H::combine(std::move(h), k.dataHash, k.width, k.height, k.format, k.mipCount, k.tlutHash, k.tlutFormat,
                      k.tlutEntries);
  }
};

// The key texture replacement looks pack textures up by.
struct RuntimeKey {
  uint64_t textureHash = 0;  // XXH64 of level 0
  uint64_t tlutHash = 0;     // XXH64 of the palette entries level 0 uses; 0 when not computed
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  bool paletted = false;
  bool operator==(const RuntimeKey&) const = default;
};

struct TextureKeys {
  TextureContentKey content;
  std::optional<RuntimeKey> runtime;
};

struct TextureIdEntry {
  TextureRefPtr texture;
  uint32_t dataGeneration = 0;
  uint32_t tlutId = 0;
  uint32_t tlutGeneration = 0;
  uint64_t registrationToken = 0;
  uint64_t lastUsedFrame = 0;
};

struct DynamicPaletteKey {
  const TextureRef* source = nullptr;  // identity of the copy texture
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  bool operator==(const DynamicPaletteKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const DynamicPaletteKey& k) {
    return H::combine(std::move(h), k.source, k.width, k.height, k.format);
  }
};

struct DynamicPaletteEntry {
  TextureRefPtr texture;
  uint32_t copySerial = 0;
  uint32_t tlutGeneration = 0;
  uint64_t lastUsedFrame = 0;
};

struct TlutEntry {
  TextureRefPtr tlutTexture;
  uint32_t dataGeneration = 0;
  absl::flat_hash_map<DynamicPaletteKey, DynamicPaletteEntry> dynamicTextures;
  absl::flat_hash_set<uint32_t> textureIds;
  uint64_t lastUsedFrame = 0;
};

// Statistics fields, in order.
enum TextureCacheStat : uint32_t {
  kStatBytesCreated = 0,
  kStatBytesHashed,
  kStatIdHits,
  kStatContentHits,
  kStatReplacementHits,
  kStatTexturesCreated,
  kStatEvictions,
  kStatCacheBytes,
  kStatCacheEntries,
  kStatReplacementCount,
  kStatReplacementsCreated,
  kStatReplacementBytes,
};
using TextureCacheStats = std::array<uint64_t, 12>;

inline constexpr uint64_t kDefaultTextureBudget = 134217728;  // 128 MiB
inline constexpr uint32_t kRuntimeKeyMemoLimit = 16384;
inline constexpr uint64_t kStaleFrames = 600;

// A frame-buffer copy lying at an image address.
struct CopyTexture {
  TextureRefPtr texture;
  uint32_t serial = 0;
};

// Texture replacement's side, installed by it; an empty entry finds nothing.
struct ReplacementLookup {
  TextureRefPtr texture;  // empty while the replacement still loads
  uint64_t token = 0;
};
struct TextureReplacementHooks {
  std::optional<ReplacementLookup> (*find_for_static_texture)(const GXTextureObject& binding) = nullptr;
  std::optional<ReplacementLookup> (*find_for_palette_texture)(const GXTextureObject& binding,
                                                               const RuntimeKey& key) = nullptr;
  bool (*has_replacements)() = nullptr;
  // Creates finished loads' textures; the three statistics of the frame.
  std::array<uint64_t, 3> (*upload_completed)() = nullptr;
};
TextureReplacementHooks& texture_replacement_hooks();

// Effective values of a decoded texture-map binding.
uint32_t effective_width(const GXTextureObject& binding);
uint32_t effective_height(const GXTextureObject& binding);
uint32_t effective_format(const GXTextureObject& binding);
uint32_t effective_mip_count(const GXTextureObject& binding);

// Static (non-paletted) textures.
TextureRefPtr get_static_texture(const GXTextureObject& binding);
TextureKeys compute_texture_keys(const GXTextureObject& binding, const gx::TlutBinding* tlut, bool withRuntime);
TextureRefPtr find_cached_texture(const TextureContentKey& key);
void insert_cached_texture(const TextureContentKey& key, TextureRefPtr texture);
void register_texture_id(const GXTextureObject& binding, TextureRefPtr texture, uint32_t tlutId,
                         uint32_t tlutGeneration, uint64_t token);
void unlink_texture_id(uint32_t id, uint32_t tlutId, uint64_t token);
void drop_replaced_textures(uint64_t token);

// Palette textures.
TextureRefPtr get_tlut_texture(const gx::TlutBinding& tlut);
TextureRefPtr get_static_palette_texture(const GXTextureObject& binding, const gx::TlutBinding& tlut);
TextureRefPtr get_dynamic_palette_texture(const GXTextureObject& binding, const CopyTexture& copy,
                                          const gx::TlutBinding& tlut);

// Counters and upkeep.
void request_texture_cache_reset();  // any thread
void note_tlut_change();             // any thread
void apply_texture_cache_requests();
uint64_t texture_binding_generation();
void texture_cache_end_frame();
void collect_stale_textures();
void reset_texture_ids();
void clear_texture_cache();
void set_texture_cache_budget(uint64_t bytes);
const TextureCacheStats& texture_cache_stats();
uint64_t texture_cache_frame();

// The tables, for the binding code and tests.
absl::flat_hash_map<uint32_t, TextureIdEntry>& texture_id_table();
absl::flat_hash_map<uint32_t, TlutEntry>& tlut_table();
absl::flat_hash_map<uint64_t, absl::flat_hash_set<uint32_t>>& registration_index();
size_t content_cache_size();
size_t runtime_key_memo_size();

// The texel bytes of a binding: `size` bytes at its image address when the memory is readable
// (through the GX path's host-memory check), else an empty view with a warning.
std::span<const uint8_t> binding_bytes(const void* address, uint64_t size);

}  // namespace nimbus::gfx
