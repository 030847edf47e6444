// Keys of replacement textures: the content key of a GX texture (size, format, texel and palette
// hashes), the registry's key (a static texture id or a content key), and the file names that
// carry keys: dump names, accepted replacement names, separate mip-level names, and the key text of
// log lines. Pure functions on values and strings; no state, no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace nimbus::texture_replacement {

inline constexpr uint64_t kAnyTexture = 0xFFFFFFFFFFFFFFFFull;
inline constexpr uint64_t kAnyPalette = 0xFFFFFFFFFFFFFFFEull;

struct TextureKey {
  uint64_t textureHash = 0;  // XXH64 of level 0, or kAnyTexture
  uint64_t paletteHash = 0;  // XXH64 of the palette entries used, kAnyPalette, or 0 without a palette
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // GXTexFmt, PC formats included
  bool hasPalette = false;
  bool operator==(const TextureKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const TextureKey& k) {
    return H::combine(std::move(h), k.textureHash, k.paletteHash, k.width, k.height, k.format, k.hasPalette);
  }
};

// What the registry files a registration under: the address of a texture's image data (raw data
// that replaces one texture in memory; 0 is never valid) or a content key.
struct ReplacementKey {
  std::variant<uint64_t, TextureKey> value;
  bool is_content_key() const { return value.index() == 1; }
  bool operator==(const ReplacementKey&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const ReplacementKey& k) {
    if (const auto* key = std::get_if<TextureKey>(&k.value)) return H::combine(std::move(h), uint8_t{1}, *key);
    return H::combine(std::move(h), uint8_t{0}, std::get<uint64_t>(k.value));
  }
};

// ---- Runtime keys -------------------------------------------------------------------------------

// Level-0 bytes of a GX texture by the runtime key's tile rule: the tiled GX formats I4, C4, CMPR,
// I8, IA4, C8, IA8, RGB565, RGB5A3, C14X2 and RGBA8, and the PC formats R8, RG8, RGBA8 and BC1;
// 0 for any other format or a zero size.
uint64_t runtime_level0_size(uint32_t format, uint32_t width, uint32_t height);

bool is_palette_format(uint32_t format);

// Smallest and largest palette index in level-0 bytes: C4 both nibbles, C8 every byte, C14X2 the
// low 14 bits of every big-endian word (a trailing odd byte ignored). Empty for other formats and
// for data without an index.
struct IndexRange {
  uint32_t lowest = 0;
  uint32_t highest = 0;
};
std::optional<IndexRange> palette_index_range(uint32_t format, std::span<const uint8_t> level0);

// XXH64 (seed 0) of the entries lowest..highest of a palette as the game stores it; 0 when the
// palette is shorter than 2 * highest + 2 bytes.
uint64_t palette_hash(std::span<const uint8_t> palette, IndexRange range);

// The runtime key of a texture from its texel data (level 0 first, as the game stores it) and the
// palette bound with it (empty: none): the texture hash covers runtime_level0_size bytes (fewer
// when the data is shorter), the palette hash only the entries level 0 uses.
TextureKey runtime_key(uint32_t format, uint32_t width, uint32_t height, std::span<const uint8_t> texels,
                       std::span<const uint8_t> palette);

// ---- File names ---------------------------------------------------------------------------------

// "tex1_{w}x{h}_{hash:016x}_{fmt}.dds", with "_{palette:016x}" before the format for a palette key.
std::string dump_file_name(const TextureKey& key);
// "{w}x{h} tex={hash} fmt={fmt}" ("tlut={palette}" before fmt with a palette); "$" for the wildcards.
std::string key_text(const TextureKey& key);
// The file of level `level` (1 and up) of a replacement given as separate files: the text before
// the extension, "_mip", the level, and the extension. The extension starts at the last '.' when
// that dot comes after the last '/' (a bare file name or a virtual name alike).
std::string mip_file_name(std::string_view baseName, uint32_t level);
// A stem ending in "_mip" and one or more decimal digits names a level file.
bool is_mip_file_stem(std::string_view stem);
// The key a replacement file name (without folders) stands for; empty when the name does not
// follow the grammar. Markers "m" and "arb" are accepted and change nothing.
std::optional<TextureKey> parse_replacement_file_name(std::string_view fileName);
// ".png" ignoring ASCII case, from the last '.'.
bool has_png_extension(std::string_view name);
bool has_dds_extension(std::string_view name);

}  // namespace nimbus::texture_replacement
