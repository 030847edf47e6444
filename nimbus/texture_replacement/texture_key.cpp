// Runtime keys, dump names, key texts, level-file names and the replacement file-name grammar.
#include "nimbus/texture_replacement/texture_key.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <xxhash.h>

namespace nimbus::texture_replacement {
namespace {

// GXTexFmt numbers the tile rule knows.
enum : uint32_t {
  kI4 = 0, kI8 = 1, kIA4 = 2, kIA8 = 3, kRGB565 = 4, kRGB5A3 = 5, kRGBA8 = 6,
  kC4 = 8, kC8 = 9, kC14X2 = 10, kCMPR = 14,
  kR8Pc = 65, kRG8Pc = 67, kRGBA8Pc = 70, kBC1Pc = 78,
};

// Number of tiles needed to cover a side, rounded up: 5 texels in tiles of 4 give (5 + 3) / 4 = 2.
// The sum is made in 64 bits so that a size near the 32-bit limit cannot wrap to a small count.
uint64_t tiles(uint32_t size, uint32_t tile) { return (uint64_t{size} + tile - 1) / tile; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The result keeps its dot and points into `name`. A name without a dot gives an empty view, which
// equals neither ".png" nor ".dds".
std::string_view extension_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// A non-empty run of decimal digits that fits 32 bits.
std::optional<uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after every digit, so `value` is at most 32 bits wide before the next multiplication
    // and the 64-bit arithmetic cannot overflow however long the run is. Leading zeros are
    // harmless: "007" gives 7.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// One or more hexadecimal digits of either case, shifted in from the right (the last 16 count);
// "$" gives the wildcard.
std::optional<uint64_t> parse_hash(std::string_view text, uint64_t wildcard) {
  if (text == "$") return wildcard;
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// The caller passes the wildcard of the field being printed, since the two differ: kAnyPalette in
// a texture hash prints as sixteen digits, not as "$".
std::string hash_text(uint64_t hash, uint64_t wildcard) {
  return hash == wildcard ? std::string("$") : fmt::format("{:016x}", hash);
}

}  // namespace

uint64_t runtime_level0_size(uint32_t format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  switch (format) {
    case kI4:
    case kC4:
    // Partly covered tiles count in full: a 10x10 I4 texture takes 2 * 2 tiles of 32 bytes, 128 in
    // all, not the 50 bytes its texels alone would fill.
    case kCMPR: return tiles(width, 8) * tiles(height, 8) * 32;
    case kI8:
    case kIA4:
    case kC8: return tiles(width, 8) * tiles(height, 4) * 32;
    case kIA8:
    case kRGB565:
    case kRGB5A3:
    case kC14X2: return tiles(width, 4) * tiles(height, 4) * 32;
    // A 4x4 tile holds 16 texels of 4 bytes, hence 64: a 5x4 texture needs two tiles, 128 bytes.
    case kRGBA8: return tiles(width, 4) * tiles(height, 4) * 64;
    // The uncompressed PC formats are counted texel by texel, without rounding to tiles.
    case kR8Pc: return uint64_t{width} * height;
    case kRG8Pc: return uint64_t{width} * height * 2;
    case kRGBA8Pc: return uint64_t{width} * height * 4;
    case kBC1Pc: return tiles(width, 4) * tiles(height, 4) * 8;
    default: return 0;
  }
}

bool is_palette_format(uint32_t format) { return format == kC4 || format == kC8 || format == kC14X2; }

std::optional<IndexRange> palette_index_range(uint32_t format, std::span<const uint8_t> level0) {
  if (!is_palette_format(format)) return std::nullopt;
  // No index can reach this start value (the widest has 14 bits), so finding it unchanged at the
  // end means there was no data. `highest` could not tell, because 0 is a real index.
  uint32_t lowest = 0xFFFFFFFF;
  uint32_t highest = 0;
  const auto take = [&](uint32_t index) {
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
  };
  if (format == kC4) {
    // Byte 0x3A gives the indices 3 and 10. Every byte passed in counts, including those of texels
    // that only pad out a tile.
    for (const uint8_t b : level0) take(b >> 4), take(b & 0xF);
  } else if (format == kC8) {
    for (const uint8_t b : level0) take(b);
  } else {
    // Bytes 0xC1 0x02 form 0xC102, and the mask leaves index 0x0102, or 258. Testing i + 1 keeps
    // the second byte of a pair within the data.
    for (size_t i = 0; i + 1 < level0.size(); i += 2) take((uint32_t{level0[i]} << 8 | level0[i + 1]) & 0x3FFF);
  }
  if (lowest == 0xFFFFFFFF) return std::nullopt;
  return IndexRange{lowest, highest};
}

uint64_t palette_hash(std::span<const uint8_t> palette, IndexRange range) {
  // This must come before the pointer is formed below. Entries are two bytes each, so a highest
  // index of 15 needs 32 bytes; the 64-bit product keeps a large index from wrapping past the
  // test.
  if (palette.size() < uint64_t{range.highest} * 2 + 2) return 0;
  // Both ends are included: the range 3..10 hashes 16 bytes starting at byte 6.
  const uint64_t length = (uint64_t{range.highest} - range.lowest + 1) * 2;
  return XXH64(palette.data() + uint64_t{range.lowest} * 2, length, 0);
}

TextureKey runtime_key(uint32_t format, uint32_t width, uint32_t height, std::span<const uint8_t> texels,
                       std::span<const uint8_t> palette) {
  TextureKey key;
  key.width = width;
  key.height = height;
  key.format = format;
  // Follows the format alone. A palette format with a missing or too short palette still has this
  // set, with a palette hash of 0.
  key.hasPalette = is_palette_format(format);
  // The minimum is taken in 64 bits before the cast, so `first` is never asked for more than the
  // data holds. A format without a tile rule gives an empty span, so such keys share one texture
  // hash and differ only in size and format.
  const std::span<const uint8_t> level0 =
      texels.first(static_cast<size_t>(std::min<uint64_t>(runtime_level0_size(format, width, height), texels.size())));
  key.textureHash = XXH64(level0.data(), level0.size(), 0);
  if (!palette.empty()) {
    // No range comes back for a format without indices, so a palette that happens to be bound
    // leaves its hash at 0 and does not split the key.
    if (const std::optional<IndexRange> range = palette_index_range(format, level0)) {
      key.paletteHash = palette_hash(palette, *range);
    }
  }
  return key;
}

std::string dump_file_name(const TextureKey& key) {
  // The extra field is what tells parse_replacement_file_name that the key has a palette. Hashes
  // are written as digits even when they equal a wildcard, and parse back to the same value.
  if (key.hasPalette) {
    return fmt::format("tex1_{}x{}_{:016x}_{:016x}_{}.dds", key.width, key.height, key.textureHash, key.paletteHash,
                       key.format);
  }
  return fmt::format("tex1_{}x{}_{:016x}_{}.dds", key.width, key.height, key.textureHash, key.format);
}

std::string key_text(const TextureKey& key) {
  if (key.hasPalette) {
    return fmt::format("{}x{} tex={} tlut={} fmt={}", key.width, key.height, hash_text(key.textureHash, kAnyTexture),
                       hash_text(key.paletteHash, kAnyPalette), key.format);
  }
  return fmt::format("{}x{} tex={} fmt={}", key.width, key.height, hash_text(key.textureHash, kAnyTexture), key.format);
}

std::string mip_file_name(std::string_view baseName, uint32_t level) {
  const size_t dot = baseName.rfind('.');
  const size_t slash = baseName.rfind('/');
  // A dot in a folder name must not count: "a.b/tex" at level 1 becomes "a.b/tex_mip1", while
  // "tex.dds" at level 2 becomes "tex_mip2.dds".
  const bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  const std::string_view stem = hasExtension ? baseName.substr(0, dot) : baseName;
  const std::string_view extension = hasExtension ? baseName.substr(dot) : std::string_view{};
  return fmt::format("{}_mip{}{}", stem, level, extension);
}

bool is_mip_file_stem(std::string_view stem) {
  size_t digits = 0;
  // Counts digits from the end; the size test comes first so that a stem made only of digits stops
  // the loop. For "tex1_mip12" it finds two and leaves "tex1_mip".
  while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' && stem[stem.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return false;
  const std::string_view rest = stem.substr(0, stem.size() - digits);
  // The length must be tested first: with a shorter `rest` the subtraction would wrap and `substr`
  // would throw.
  return rest.size() >= 4 && rest.substr(rest.size() - 4) == "_mip";
}

bool has_png_extension(std::string_view name) { return equals_ignoring_case(extension_of(name), ".png"); }
bool has_dds_extension(std::string_view name) { return equals_ignoring_case(extension_of(name), ".dds"); }

std::optional<TextureKey> parse_replacement_file_name(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot < 5) return std::nullopt;
  const std::string_view extension = fileName.substr(dot);
  if (!equals_ignoring_case(extension, ".dds") && !equals_ignoring_case(extension, ".png")) return std::nullopt;
  const std::string_view stem = fileName.substr(0, dot);
  if (stem.substr(0, 5) != "tex1_") return std::nullopt;

  // At most six fields; a seventh rejects the name.
  std::array<std::string_view, 6> f;
  size_t c = 0;
  size_t start = 0;
  while (true) {
    const size_t bar = stem.find('_', start);
    if (c == f.size()) return std::nullopt;
    // Empty fields are kept, so a doubled underscore shifts nothing: the empty field reaches a
    // number or hash parser, which refuses it.
    f[c++] = stem.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (c < 4 || f[0] != "tex1") return std::nullopt;

  TextureKey key;
  // Splits at the first 'x'. In "8x4x2" the height text is "4x2", which parse_u32 refuses.
  const size_t x = f[1].find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> width = parse_u32(f[1].substr(0, x));
  const std::optional<uint32_t> height = parse_u32(f[1].substr(x + 1));
  if (!width || !height) return std::nullopt;

  // "m" is not a hexadecimal digit, so the marker cannot be mistaken for a texture hash.
  const size_t m = f[2] == "m" ? 1 : 0;
  // Fields left after the prefix, the size and the marker: hash and format make 2, a palette hash
  // between them makes 3.
  size_t r = c - 2 - m;
  if (r != 2 && r != 3) return std::nullopt;
  size_t formatField = c - 1;
  if (f[c - 1] == "arb") {
    formatField = c - 2;
    // The marker was counted in `r`, so it is taken out before `r` decides about a palette:
    // "tex1_8x8_m_1f_14_arb" has c = 6 and r = 3, which drops to 2, with the format in field 4.
    --r;
  }
  const std::optional<uint64_t> textureHash = parse_hash(f[2 + m], kAnyTexture);
  const std::optional<uint32_t> format = parse_u32(f[formatField]);
  if (!textureHash || !format) return std::nullopt;
  key.width = *width;
  key.height = *height;
  key.textureHash = *textureHash;
  key.format = *format;
  // Here the field count sets `hasPalette`, whereas runtime_key derives it from the format. Key
  // equality compares the flag, so a file matches a runtime key only when both agree.
  if (r == 3) {
    const std::optional<uint64_t> paletteHash = parse_hash(f[3 + m], kAnyPalette);
    if (!paletteHash) return std::nullopt;
    key.paletteHash = *paletteHash;
    key.hasPalette = true;
  }
  return key;
}

}  // namespace nimbus::texture_replacement
