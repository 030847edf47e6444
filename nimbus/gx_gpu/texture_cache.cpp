// The GX texture cache's tables, keys, static and palette paths, counters and upkeep.
#include "nimbus/gx_gpu/texture_cache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>

#include <xxhash.h>

#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/gx/processor_calls.h"
#include "nimbus/log.h"

namespace nimbus::gfx {
namespace {

// Finds or creates the texture for a GX binding, trying the cheapest source first. An entry per
// object id is checked by data generation alone; then the replacement hooks are asked; then a
// table keyed by hashes of the image and palette bytes, held in last-used order under a byte
// budget. Palettes applied to frame-buffer copies become queued GPU conversions stored under the
// palette's entry. Palettes and registration tokens list the ids that depend on them, so removing
// an id entry also means removing those links. texture_cache_end_frame advances the frame, applies
// requests and collects stale entries.
constexpr Logger kTextureCacheLog{"nimbus::gfx"};

// Names image data whose runtime key is already known, which saves hashing level 0 a second time
// and scanning it for palette indices.
struct MemoKey {
  Hash128 dataHash;
  uint32_t width, height, format, mipCount;
  bool operator==(const MemoKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const MemoKey& k) {
    return H::combine(std::move(h), k.dataHash, k.width, k.height, k.format, k.mipCount);
  }
};

// Holds what can be known without a palette. The initial range, with lowest above highest, stands
// for an image that uses no index.
struct MemoEntry {
  RuntimeKey key;
  uint32_t lowest = 0xFFFFFFFF;
  uint32_t highest = 0;
};

struct CachedTexture {
  TextureRefPtr texture;
  // The size added to totalBytes at insertion; evict_back subtracts this same value, so the sum
  // stays exact.
  uint64_t bytes = 0;
  // Place of this entry's key in the lru list. Splicing a std::list node keeps its iterator valid,
  // so it need not be updated on a hit.
  std::list<TextureContentKey>::iterator position;
};

// FIFO processor thread (see the header); the two request counters are shared.
struct Cache {
  absl::flat_hash_map<uint32_t, TextureIdEntry> ids;
  absl::flat_hash_map<uint32_t, TlutEntry> tluts;
  // From a replacement's token to the texture ids registered with it, for drop_replaced_textures.
  absl::flat_hash_map<uint64_t, absl::flat_hash_set<uint32_t>> registrations;
  absl::flat_hash_map<TextureContentKey, CachedTexture> content;
  std::list<TextureContentKey> lru;  // most recently used first
  uint64_t totalBytes = 0;
  uint64_t budget = kDefaultTextureBudget;
  absl::flat_hash_map<MemoKey, MemoEntry> memo;
  uint64_t frame = 0;
  // Starts at 1 because 0 is the value of a slot that was never filled.
  uint64_t bindingGeneration = 1;
  TextureCacheStats stats{};
};
Cache g_cache;
std::atomic<uint64_t> g_resetRequests{0};
std::atomic<uint64_t> g_tlutChanges{0};
TextureReplacementHooks g_replacement;

// The first test keeps the unsigned subtraction from wrapping when lastUsed is ahead of the frame.
// An entry exactly kStaleFrames old is still kept.
bool stale(uint64_t lastUsed) { return lastUsed < g_cache.frame && g_cache.frame - lastUsed > kStaleFrames; }

Hash128 hash128(std::span<const uint8_t> bytes) {
  const XXH128_hash_t h = XXH3_128bits_withSeed(bytes.data(), bytes.size(), 0);
  return {h.low64, h.high64};
}

void refresh_size_stats() {
  g_cache.stats[kStatCacheBytes] = g_cache.totalBytes;
  g_cache.stats[kStatCacheEntries] = g_cache.content.size();
}

// The list must not be empty. Only the cache's own reference goes: an id entry or slot that holds
// the texture keeps it.
void evict_back(bool count) {
  const TextureContentKey key = g_cache.lru.back();
  if (auto it = g_cache.content.find(key); it != g_cache.content.end()) {
    g_cache.totalBytes -= it->second.bytes;
    g_cache.content.erase(it);
    if (count) ++g_cache.stats[kStatEvictions];
  }
  g_cache.lru.pop_back();
}

// The palette indices level 0 uses: lowest and highest, or (0xFFFFFFFF, 0) for none.
std::pair<uint32_t, uint32_t> palette_index_range(uint32_t format, std::span<const uint8_t> level0) {
  uint32_t lo = 0xFFFFFFFF;
  uint32_t hi = 0;
  const auto take = [&](uint32_t i) {
    lo = std::min(lo, i);
    hi = std::max(hi, i);
  };
  if (format == kGxPal4) {
    // Two indices per byte, high half first: 0x3A gives 3 and 10.
    for (uint8_t b : level0) take(b >> 4), take(b & 0xF);
  } else if (format == kGxPal8) {
    for (uint8_t b : level0) take(b);
  } else if (format == kGxPal14X2) {
    // Big-endian pairs of which the low 14 bits count: bytes 0xC1 0x05 give 0xC105, masked to
    // 0x0105, index 261. A single byte left at the end is ignored.
    for (size_t i = 0; i + 1 < level0.size(); i += 2) take((uint32_t{level0[i]} << 8 | level0[i + 1]) & 0x3FFF);
  }
  return {lo, hi};
}

std::optional<ReplacementLookup> ask_static_replacement(const GXTextureObject& binding) {
  if (g_replacement.find_for_static_texture == nullptr) return std::nullopt;
  return g_replacement.find_for_static_texture(binding);
}

bool has_replacements() { return g_replacement.has_replacements != nullptr && g_replacement.has_replacements(); }

// Step 2 of both static paths: a replacement for the image address, else for the runtime key.
// Fills keys when it computed them.
void find_replacement(const GXTextureObject& binding, const gx::TlutBinding* tlut, TextureRefPtr& texture,
                      uint64_t& token, std::optional<TextureKeys>& keys) {
  std::optional<ReplacementLookup> found = ask_static_replacement(binding);
  if (!found) {
    // The runtime key is computed only when replacements exist, since the palette hook below is
    // what uses it here. The caller reuses these keys and so avoids hashing the image twice.
    keys = compute_texture_keys(binding, tlut, has_replacements());
    if (keys->runtime && g_replacement.find_for_palette_texture != nullptr) {
      found = g_replacement.find_for_palette_texture(binding, *keys->runtime);
    }
  }
  // An answer may carry a token but no texture. The caller then converts the original data yet
  // registers the id under that token, so drop_replaced_textures can later make it ask again.
  if (found) {
    texture = found->texture;
    token = found->token;
    if (texture != nullptr) ++g_cache.stats[kStatReplacementHits];
  }
}

// Drops the id entries converted with a palette, keeping the palette entry itself.
void drop_palette_users(TlutEntry& entry) {
  entry.dynamicTextures.clear();
  const absl::flat_hash_set<uint32_t> users = std::move(entry.textureIds);
  // A moved-from set has unspecified contents, so it is emptied explicitly.
  entry.textureIds.clear();
  for (uint32_t id : users) {
    auto it = g_cache.ids.find(id);
    if (it == g_cache.ids.end()) continue;
    const uint64_t token = it->second.registrationToken;
    g_cache.ids.erase(it);
    // Palette id 0 keeps unlink_texture_id away from the palette table, where it could erase the
    // entry that the caller still refers to.
    unlink_texture_id(id, 0, token);
  }
}

}  // namespace

TextureReplacementHooks& texture_replacement_hooks() { return g_replacement; }

// Gives an empty span for a null address, a zero size or memory that the host hook refuses, so
// callers must be ready for fewer bytes than they asked for. Without a hook the address is used
// directly as a pointer.
std::span<const uint8_t> binding_bytes(const void* address, uint64_t size) {
  if (address == nullptr || size == 0) return {};
  const uint64_t at = reinterpret_cast<uintptr_t>(address);
  const uint8_t* bytes = static_cast<const uint8_t*>(address);
  if (const auto host = gx::processor_calls().host_bytes) {
    bytes = host(at, size);
    if (bytes == nullptr) {
      log(kTextureCacheLog, LogLevel::Warning, "texture data at {:#x} of {} bytes is not readable memory; it reads as zero", at,
          size);
      return {};
    }
  }
  return {bytes, static_cast<size_t>(size)};
}

// A width set in the binding wins; otherwise it is decoded from image0, which stores the size
// minus one: low bits of 639 mean 640. An image0 of all ones counts as not set and gives 0.
uint32_t effective_width(const GXTextureObject& b) {
  if (b.width != 0) return b.width;
  return b.image0 == 0xFFFFFFFF ? 0 : (b.image0 & 0x3FF) + 1;
}
uint32_t effective_height(const GXTextureObject& b) {
  if (b.height != 0) return b.height;
  return b.image0 == 0xFFFFFFFF ? 0 : ((b.image0 >> 10) & 0x3FF) + 1;
}
uint32_t effective_format(const GXTextureObject& b) { return b.format != 0xFFFFFFFF ? b.format : (b.image0 >> 20) & 0xF; }
uint32_t effective_mip_count(const GXTextureObject& b) {
  if ((b.flags & 1) == 0) return 1;
  // Bits 8 to 15 of mode1 count sixteenths of a level: 40 times 0.0625 is 2.5, cut to 2, and with
  // the base level that makes 3.
  return std::max(1u, static_cast<uint32_t>(static_cast<float>((b.mode1 >> 8) & 0xFF) * 0.0625f) + 1);
}

// The content key covers the bytes of all mip levels and the whole palette. The optional runtime
// key covers level 0 and only the stretch of the palette that level 0 uses.
TextureKeys compute_texture_keys(const GXTextureObject& binding, const gx::TlutBinding* tlut, bool withRuntime) {
  TextureKeys keys;
  TextureContentKey& k = keys.content;
  k.width = effective_width(binding);
  k.height = effective_height(binding);
  k.format = effective_format(binding);
  k.mipCount = effective_mip_count(binding);
  const uint64_t n = gx_texture_data_size(k.format, k.width, k.height, k.mipCount);
  const std::span<const uint8_t> data = binding_bytes(binding.imageData, n);
  k.dataHash = hash128(data);
  g_cache.stats[kStatBytesHashed] += data.size();

  MemoEntry memo;
  if (withRuntime) {
    const MemoKey memoKey{k.dataHash, k.width, k.height, k.format, k.mipCount};
    if (auto it = g_cache.memo.find(memoKey); it != g_cache.memo.end()) {
      memo = it->second;
    } else {
      const uint64_t m = gx_texture_data_size(k.format, k.width, k.height, 1);
      // The data is empty when the memory could not be read, so the length is capped at what is
      // there.
      const std::span<const uint8_t> level0 = data.first(std::min<uint64_t>(m, data.size()));
      memo.key = {XXH64(level0.data(), level0.size(), 0), 0, k.width, k.height, k.format, is_palette_format(k.format)};
      std::tie(memo.lowest, memo.highest) = palette_index_range(k.format, level0);
      // At the limit the whole memo is emptied; a lost entry costs only another hash and scan.
      if (g_cache.memo.size() >= kRuntimeKeyMemoLimit) g_cache.memo.clear();
      g_cache.memo.emplace(memoKey, memo);
    }
    // A copy: the palette hash set further down must not reach the memo, whose entries are shared
    // by all palettes used with this image.
    keys.runtime = memo.key;
  }
  if (tlut != nullptr) {
    const uint64_t p = tlut_data_size(tlut->entryCount);
    const std::span<const uint8_t> palette = binding_bytes(tlut->data, p);
    k.tlutHash = hash128(palette);
    k.tlutFormat = tlut->format;
    k.tlutEntries = tlut->entryCount;
    g_cache.stats[kStatBytesHashed] += palette.size();
    if (keys.runtime && memo.lowest != 0xFFFFFFFF) {
      // Two bytes per palette entry: indices 16 to 31 give a length of 32 at offset 32, so the
      // palette must have at least 64 bytes. With a shorter one the palette hash is left unset.
      const uint64_t length = (uint64_t{memo.highest} - memo.lowest + 1) * 2;
      if (palette.size() >= length + uint64_t{memo.lowest} * 2) {
        keys.runtime->tlutHash = XXH64(palette.data() + uint64_t{memo.lowest} * 2, length, 0);
      }
    }
  }
  return keys;
}

TextureRefPtr find_cached_texture(const TextureContentKey& key) {
  auto it = g_cache.content.find(key);
  if (it == g_cache.content.end()) return nullptr;
  // Moves the key to the front, away from evict_back, which takes from the other end.
  g_cache.lru.splice(g_cache.lru.begin(), g_cache.lru, it->second.position);
  ++g_cache.stats[kStatContentHits];
  return it->second.texture;
}

void insert_cached_texture(const TextureContentKey& key, TextureRefPtr texture) {
  const uint64_t size = texture_byte_size(texture);
  // A texture larger than the whole budget is refused, since making room for it would empty the
  // cache in vain.
  if (texture == nullptr || size == 0 || size > g_cache.budget) return;
  if (auto it = g_cache.content.find(key); it != g_cache.content.end()) {
    // The texture already stored under this key stays; the new one is not taken over.
    g_cache.lru.splice(g_cache.lru.begin(), g_cache.lru, it->second.position);
    return;
  }
  g_cache.lru.push_front(key);
  g_cache.content.emplace(key, CachedTexture{std::move(texture), size, g_cache.lru.begin()});
  // The new key is at the front and fits the budget by itself, so the loop below removes older
  // entries and stops before reaching it.
  g_cache.totalBytes += size;
  while (g_cache.totalBytes > g_cache.budget && !g_cache.lru.empty()) evict_back(true);
  refresh_size_stats();
}

void register_texture_id(const GXTextureObject& binding, TextureRefPtr texture, uint32_t tlutId,
                         uint32_t tlutGeneration, uint64_t token) {
  if (binding.id == 0) return;
  TextureIdEntry& entry = g_cache.ids[binding.id];
  // Old links must go before new ones are made. If an id moved from palette 3 to palette 5 and
  // stayed listed under 3, releasing 3 would drop an entry that no longer depends on it. If either
  // link differs both are removed, and the code below adds the current ones again.
  if (entry.tlutId != tlutId || entry.registrationToken != token) {
    const uint32_t oldTlut = entry.tlutId;
    const uint64_t oldToken = entry.registrationToken;
    unlink_texture_id(binding.id, oldTlut, oldToken);
  }
  entry.texture = std::move(texture);
  entry.dataGeneration = binding.dataGeneration;
  entry.tlutId = tlutId;
  entry.tlutGeneration = tlutGeneration;
  entry.registrationToken = token;
  entry.lastUsedFrame = g_cache.frame;
  if (tlutId != 0) {
    // Creates the palette's entry if there is none yet, so the link exists even before a palette
    // texture does.
    TlutEntry& tlutEntry = g_cache.tluts[tlutId];
    tlutEntry.textureIds.insert(binding.id);
    tlutEntry.lastUsedFrame = g_cache.frame;
  }
  if (token != 0) g_cache.registrations[token].insert(binding.id);
}

// Removes the links to an id but not the id entry itself, which is the caller's task. Zero for the
// palette or the token skips that side; callers that walk a set or hold a reference into a table
// rely on this.
void unlink_texture_id(uint32_t id, uint32_t tlutId, uint64_t token) {
  if (id == 0) return;
  if (tlutId != 0) {
    if (auto it = g_cache.tluts.find(tlutId); it != g_cache.tluts.end()) {
      TlutEntry& e = it->second;
      e.textureIds.erase(id);
      // A palette entry lives while it has a texture of its own, dynamic textures or dependent
      // ids; the last one to go takes the entry along.
      if (e.tlutTexture == nullptr && e.dynamicTextures.empty() && e.textureIds.empty()) g_cache.tluts.erase(it);
    }
  }
  if (token != 0) {
    if (auto it = g_cache.registrations.find(token); it != g_cache.registrations.end()) {
      it->second.erase(id);
      if (it->second.empty()) g_cache.registrations.erase(it);
    }
  }
}

void drop_replaced_textures(uint64_t token) {
  auto it = g_cache.registrations.find(token);
  if (it == g_cache.registrations.end()) return;
  // Taken out of the index first, because the registration is erased before the loop; this is also
  // why the loop passes token 0.
  const absl::flat_hash_set<uint32_t> ids = std::move(it->second);
  g_cache.registrations.erase(it);
  for (uint32_t id : ids) {
    auto entry = g_cache.ids.find(id);
    if (entry == g_cache.ids.end()) continue;
    const uint32_t tlutId = entry->second.tlutId;
    g_cache.ids.erase(entry);
    unlink_texture_id(id, tlutId, 0);
  }
}

TextureRefPtr get_static_texture(const GXTextureObject& binding) {
  if (binding.id != 0) {
    auto it = g_cache.ids.find(binding.id);
    // An entry made with a palette is no match here, even for the same object and data.
    if (it != g_cache.ids.end() && it->second.texture != nullptr && it->second.dataGeneration == binding.dataGeneration &&
        it->second.tlutId == 0) {
      it->second.lastUsedFrame = g_cache.frame;
      ++g_cache.stats[kStatIdHits];
      return it->second.texture;
    }
  }
  TextureRefPtr texture;
  uint64_t token = 0;
  std::optional<TextureKeys> keys;
  find_replacement(binding, nullptr, texture, token, keys);
  if (texture == nullptr) {
    // The keys are still missing if the hook for the image address answered without a texture.
    if (!keys) keys = compute_texture_keys(binding, nullptr, false);
    texture = find_cached_texture(keys->content);
    if (texture == nullptr) {
      const TextureContentKey& k = keys->content;
      const uint64_t n = gx_texture_data_size(k.format, k.width, k.height, k.mipCount);
      texture = new_static_texture_2d(k.width, k.height, k.mipCount, k.format, binding_bytes(binding.imageData, n),
                                      false, "GX Static Texture");
      if (texture != nullptr) {
        ++g_cache.stats[kStatTexturesCreated];
        g_cache.stats[kStatBytesCreated] += texture_byte_size(texture);
        insert_cached_texture(k, texture);
      }
    }
  }
  // With flag 0x80 set the id is not registered, so the next lookup compares the content again
  // instead of trusting the data generation.
  if ((binding.flags & 0x80) == 0 && texture != nullptr) register_texture_id(binding, texture, 0, 0, token);
  return texture;
}

// ---- Palette textures ----------------------------------------------------------------------------

TextureRefPtr get_tlut_texture(const gx::TlutBinding& tlut) {
  TlutEntry* entry = nullptr;
  // A palette without an id has no entry to be kept in, so its texture is created anew on each
  // call.
  if (tlut.id != 0) {
    entry = &g_cache.tluts[tlut.id];
    entry->lastUsedFrame = g_cache.frame;
    if (entry->tlutTexture != nullptr && entry->dataGeneration == tlut.dataGeneration) return entry->tlutTexture;
    // New palette data makes each texture converted with the old colours wrong, so they go before
    // the new palette is stored.
    drop_palette_users(*entry);
  }
  TextureRefPtr texture =
      new_static_texture_2d(tlut.entryCount, 1, 1, tlut_texture_format(tlut.format),
                            binding_bytes(tlut.data, tlut_data_size(tlut.entryCount)), true, "Loaded TLUT");
  if (entry != nullptr) {
    entry = &g_cache.tluts[tlut.id];  // the drop may have rehashed the table
    entry->tlutTexture = texture;
    entry->dataGeneration = tlut.dataGeneration;
    entry->lastUsedFrame = g_cache.frame;
  }
  return texture;
}

TextureRefPtr get_static_palette_texture(const GXTextureObject& binding, const gx::TlutBinding& tlut) {
  if (binding.id != 0) {
    // A hit needs the same image data and the same palette at the same generation; a palette
    // reloaded under its old id fails the last test.
    auto it = g_cache.ids.find(binding.id);
    if (it != g_cache.ids.end() && it->second.texture != nullptr && it->second.dataGeneration == binding.dataGeneration &&
        it->second.tlutId == tlut.id && it->second.tlutGeneration == tlut.dataGeneration) {
      it->second.lastUsedFrame = g_cache.frame;
      if (auto t = g_cache.tluts.find(tlut.id); t != g_cache.tluts.end()) t->second.lastUsedFrame = g_cache.frame;
      ++g_cache.stats[kStatIdHits];
      return it->second.texture;
    }
  }
  TextureRefPtr texture;
  uint64_t token = 0;
  std::optional<TextureKeys> keys;
  find_replacement(binding, &tlut, texture, token, keys);
  if (texture == nullptr) {
    if (!keys) keys = compute_texture_keys(binding, &tlut, false);
    texture = find_cached_texture(keys->content);
    if (texture == nullptr) {
      const TextureContentKey& k = keys->content;
      const uint64_t n = gx_texture_data_size(k.format, k.width, k.height, k.mipCount);
      // The indices are in readable memory, so the lookup is done on the CPU and the result
      // uploaded as RGBA8.
      const ConvertedTexture converted = convert_texture_with_palette(
          k.format, k.width, k.height, k.mipCount, binding_bytes(binding.imageData, n), tlut.format, tlut.entryCount,
          binding_bytes(tlut.data, tlut_data_size(tlut.entryCount)));
      if (converted.data.empty()) return nullptr;
      texture = new_static_texture_2d(k.width, k.height, k.mipCount, kGxRGBA8Pc, converted.data, false,
                                      "GX Static Palette Texture");
      if (texture == nullptr) return nullptr;
      // Set before the insertion, so that later users of the cached texture see it too.
      texture->mipsDiffer = converted.mipsDiffer;
      ++g_cache.stats[kStatTexturesCreated];
      g_cache.stats[kStatBytesCreated] += texture_byte_size(texture);
      insert_cached_texture(k, texture);
    }
  }
  // The flag on either the image or the palette is enough to keep the result out of the id table.
  if ((binding.flags & 0x80) == 0 && (tlut.flags & 0x80) == 0) {
    register_texture_id(binding, texture, tlut.id, tlut.dataGeneration, token);
  }
  return texture;
}

TextureRefPtr get_dynamic_palette_texture(const GXTextureObject& binding, const CopyTexture& copy,
                                          const gx::TlutBinding& tlut) {
  // Has to come first: for a changed palette it clears dynamicTextures, and it may insert into the
  // palette table, either of which would invalidate the references taken below.
  TextureRefPtr palette = get_tlut_texture(tlut);
  if (copy.texture == nullptr) return nullptr;
  TlutEntry& entry = g_cache.tluts[tlut.id];
  entry.lastUsedFrame = g_cache.frame;
  const uint32_t format = effective_format(binding);
  const DynamicPaletteKey key{copy.texture.get(), effective_width(binding), effective_height(binding), format};
  DynamicPaletteEntry& dynamic = entry.dynamicTextures[key];
  dynamic.lastUsedFrame = g_cache.frame;
  if (dynamic.texture == nullptr) {
    // The target takes the size of the copy, not that of the binding; the binding's size only
    // takes part in the key.
    dynamic.texture = new_dynamic_texture_2d(copy.texture->width, copy.texture->height, kGxRGBA8,
                                             "GX Dynamic Palette Texture");
  }
  if (dynamic.texture == nullptr || palette == nullptr) return dynamic.texture;
  // Either a newer copy or a newer palette makes the stored colours outdated.
  if (dynamic.copySerial != copy.serial || dynamic.tlutGeneration != tlut.dataGeneration) {
    // Outside a recorded frame there is no pass to convert in: the entry stays unconverted so
    // that the next bind inside a frame converts it.
    if (recording_state().currentPacket == nullptr) return dynamic.texture;
    detail::PaletteConversion conversion;
    // Numbers of PaletteConvVariant: 2 scales the red channel by 15 and 1 scales it by 255.
    conversion.kind = format == kGxPal4 ? 2 : 1;
    conversion.source = copy.texture;
    conversion.destination = dynamic.texture;
    conversion.palette = std::move(palette);
    append_palette_conversion(std::move(conversion));
    // Noted when the conversion is queued, not when it has run, so a second bind with the same
    // copy and palette does not queue it again.
    dynamic.copySerial = copy.serial;
    dynamic.tlutGeneration = tlut.dataGeneration;
  }
  return dynamic.texture;
}

// ---- Counters and upkeep ------------------------------------------------------------------------

void request_texture_cache_reset() { g_resetRequests.fetch_add(1); }
void note_tlut_change() { g_tlutChanges.fetch_add(1); }

void apply_texture_cache_requests() {
  // Exchange reads and clears in one step, so a request made by another thread meanwhile is kept
  // for the next call.
  const uint64_t r = g_resetRequests.exchange(0);
  const uint64_t c = g_tlutChanges.exchange(0);
  if (r != 0) reset_texture_ids();
  // One reset and two palette changes raise a generation of 7 to 10; any difference makes the
  // slots resolve again.
  g_cache.bindingGeneration += r + c;
  if (g_cache.bindingGeneration == 0) g_cache.bindingGeneration = 1;
}

uint64_t texture_binding_generation() {
  apply_texture_cache_requests();
  return g_cache.bindingGeneration;
}

void texture_cache_end_frame() {
  std::array<uint64_t, 3> replacement{};
  if (g_replacement.upload_completed != nullptr) replacement = g_replacement.upload_completed();
  // Clears the per-frame counters as a range, so it depends on the order of the statistics'
  // indices from kStatBytesCreated to kStatEvictions.
  for (uint32_t i = kStatBytesCreated; i <= kStatEvictions; ++i) g_cache.stats[i] = 0;
  refresh_size_stats();
  g_cache.stats[kStatReplacementCount] = replacement[0];
  g_cache.stats[kStatReplacementsCreated] = replacement[1];
  g_cache.stats[kStatReplacementBytes] = replacement[2];
  // Advanced before the collection, which measures age against the new frame.
  ++g_cache.frame;
  apply_texture_cache_requests();
  collect_stale_textures();
}

// Ages id entries, palettes and dynamic textures by frame. The content table is left alone, as
// only the byte budget limits it.
void collect_stale_textures() {
  // Collected first and erased afterwards, so that the table does not change while it is walked.
  std::vector<std::pair<uint32_t, TextureIdEntry>> gone;
  for (const auto& [id, entry] : g_cache.ids) {
    if (stale(entry.lastUsedFrame)) gone.emplace_back(id, entry);
  }
  for (const auto& [id, entry] : gone) {
    g_cache.ids.erase(id);
    unlink_texture_id(id, entry.tlutId, entry.registrationToken);
  }
  for (auto it = g_cache.tluts.begin(); it != g_cache.tluts.end();) {
    TlutEntry& e = it->second;
    absl::erase_if(e.dynamicTextures, [](const auto& d) { return stale(d.second.lastUsedFrame); });
    // Id entries were removed above, so a stale palette whose last user has just gone can leave in
    // the same pass, together with its own texture.
    if (stale(e.lastUsedFrame) && e.textureIds.empty() && e.dynamicTextures.empty()) {
      // The iterator is advanced before the erase, which invalidates the erased position and
      // returns no successor.
      g_cache.tluts.erase(it++);
    } else {
      ++it;
    }
  }
}

// Textures stay in the content table: each id has to pass the hooks and the hash again, but
// unchanged data can still be found there without a new upload.
void reset_texture_ids() {
  g_cache.ids.clear();
  g_cache.registrations.clear();
  for (auto& [id, entry] : g_cache.tluts) entry.textureIds.clear();
}

// Slots must be emptied as well, as shutdown_texture_binding does, because the generation returns
// to 1 and a slot filled under 1 would look current. The replacement hooks stay set.
void clear_texture_cache() {
  g_cache.ids.clear();
  g_cache.tluts.clear();
  g_cache.registrations.clear();
  g_cache.content.clear();
  g_cache.lru.clear();
  g_cache.memo.clear();
  g_cache.totalBytes = 0;
  g_cache.budget = kDefaultTextureBudget;
  g_cache.frame = 0;
  g_cache.bindingGeneration = 1;
  g_resetRequests.store(0);
  g_tlutChanges.store(0);
  g_cache.stats = {};
}

// Entries removed to meet a smaller budget are not counted as evictions.
void set_texture_cache_budget(uint64_t bytes) {
  g_cache.budget = bytes;
  while (g_cache.totalBytes > g_cache.budget && !g_cache.lru.empty()) evict_back(false);
  refresh_size_stats();
}

const TextureCacheStats& texture_cache_stats() { return g_cache.stats; }
uint64_t texture_cache_frame() { return g_cache.frame; }
absl::flat_hash_map<uint32_t, TextureIdEntry>& texture_id_table() { return g_cache.ids; }
absl::flat_hash_map<uint32_t, TlutEntry>& tlut_table() { return g_cache.tluts; }
absl::flat_hash_map<uint64_t, absl::flat_hash_set<uint32_t>>& registration_index() { return g_cache.registrations; }
size_t content_cache_size() { return g_cache.content.size(); }
size_t runtime_key_memo_size() { return g_cache.memo.size(); }

}  // namespace nimbus::gfx
