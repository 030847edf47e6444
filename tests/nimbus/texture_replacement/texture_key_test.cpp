// Content keys and the names that carry them: the replacement file-name grammar, dump names and
// their round trip, level-file names, key texts, and the runtime key's tile rule and palette range.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

#include "nimbus/texture_replacement/texture_key.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace nimbus::texture_replacement;
using fixtures::texture_pack::pattern;

std::string describe(const std::optional<TextureKey>& key) {
  if (!key) return "rejected";
  return key_text(*key) + (key->hasPalette ? " (palette)" : " (no palette)") +
         " palette hash " + std::to_string(key->paletteHash);
}

struct NameCase {
  const char* name;
  std::optional<TextureKey> expected;  // {texture hash, palette hash, width, height, format, has palette}
};

const std::vector<NameCase> kNameCases = {
    // The usual forms.
    {"tex1_64x32_0000000000001234_5.dds", TextureKey{0x1234, 0, 64, 32, 5, false}},
    {"tex1_8x8_00000000000000ab_00000000000000cd_9.png", TextureKey{0xab, 0xcd, 8, 8, 9, true}},
    // Letter case: the prefix matters, the extension does not, hex digits of either case.
    {"TEX1_8x8_00_6.dds", std::nullopt},
    {"Tex1_8x8_00_6.dds", std::nullopt},
    {"tex1_8x8_00_6.DDS", TextureKey{0, 0, 8, 8, 6, false}},
    {"tex1_8x8_00_6.Png", TextureKey{0, 0, 8, 8, 6, false}},
    {"tex1_8x8_aBcDeF_6.dds", TextureKey{0xabcdef, 0, 8, 8, 6, false}},
    // Extensions and the stem's minimum length.
    {"tex1_8x8_00_6.jpg", std::nullopt},
    {"tex1_8x8_00_6.dds.txt", std::nullopt},
    {"tex1_8x8_00_6", std::nullopt},
    {"tex1.dds", std::nullopt},
    {"tex1_.dds", std::nullopt},
    {".dds", std::nullopt},
    // Wildcards: "$" is the any-texture value in the hash field, the any-palette value in the
    // palette field; has_palette comes from the field count, not from the format.
    {"tex1_8x8_$_$_9.png", TextureKey{kAnyTexture, kAnyPalette, 8, 8, 9, true}},
    {"tex1_8x8_$_9.png", TextureKey{kAnyTexture, 0, 8, 8, 9, false}},
    {"tex1_8x8_00ab_$_9.dds", TextureKey{0xab, kAnyPalette, 8, 8, 9, true}},
    {"tex1_8x8_$_00cd_8.dds", TextureKey{kAnyTexture, 0xcd, 8, 8, 8, true}},
    {"tex1_8x8_$$_9.png", std::nullopt},
    // Markers are accepted and forgotten.
    {"tex1_8x8_m_00ff_6_arb.dds", TextureKey{0xff, 0, 8, 8, 6, false}},
    {"tex1_8x8_m_00ff_6.dds", TextureKey{0xff, 0, 8, 8, 6, false}},
    {"tex1_8x8_00ff_6_arb.dds", TextureKey{0xff, 0, 8, 8, 6, false}},
    {"tex1_8x8_m_01_02_9.dds", TextureKey{0x01, 0x02, 8, 8, 9, true}},
    {"tex1_8x8_01_02_9_arb.dds", std::nullopt},  // four fields after the size, before arb is looked at
    {"tex1_8x8_m_1_2_arb.dds", TextureKey{1, 0, 8, 8, 2, false}},
    {"tex1_8x8_M_00ff_6.dds", std::nullopt},  // "M" is no marker, and no hash
    {"tex1_8x8_m_6.dds", std::nullopt},       // after the marker one field is too few
    // The arb marker right after the hash makes the hash field the format field too.
    {"tex1_8x8_10_arb.dds", TextureKey{0x10, 0, 8, 8, 10, false}},
    // Field counts: at most six, at least four; empty fields count.
    {"tex1_8x8_1_2_3_4_5.dds", std::nullopt},
    {"tex1_8x8_m_1_2_3_arb.dds", std::nullopt},
    {"tex1_8x8_6.dds", std::nullopt},
    {"tex1_8x8__6.dds", std::nullopt},
    {"tex1_8x8_00__9.dds", std::nullopt},
    {"tex1_8x8_00_6_.dds", std::nullopt},
    {"tex1__8x8_00_6.dds", std::nullopt},
    // Width and height: both non-empty decimal runs that fit 32 bits.
    {"tex1_4294967295x1_00_6.dds", TextureKey{0, 0, 4294967295u, 1, 6, false}},
    {"tex1_4294967296x1_00_6.dds", std::nullopt},
    {"tex1_8x_00_6.dds", std::nullopt},
    {"tex1_x8_00_6.dds", std::nullopt},
    {"tex1_8_00_6.dds", std::nullopt},
    {"tex1_8x8x8_00_6.dds", std::nullopt},
    {"tex1_8X8_00_6.dds", std::nullopt},
    {"tex1_+8x8_00_6.dds", std::nullopt},
    {"tex1_8x 8_00_6.dds", std::nullopt},
    {"tex1_08x008_00_6.dds", TextureKey{0, 0, 8, 8, 6, false}},
    // Hashes: hex only; a field longer than 16 digits keeps its last 16.
    {"tex1_8x8_0g_6.dds", std::nullopt},
    {"tex1_8x8_0x10_6.dds", std::nullopt},
    {"tex1_8x8_1234567890abcdef1234_6.dds", TextureKey{0x90abcdef1234ull | 0x5678ull << 48, 0, 8, 8, 6, false}},
    {"tex1_8x8_ffffffffffffffff_6.dds", TextureKey{kAnyTexture, 0, 8, 8, 6, false}},
    // Formats: decimal, no sign, no overflow.
    {"tex1_8x8_0a_4294967295.dds", TextureKey{0x0a, 0, 8, 8, 4294967295u, false}},
    {"tex1_8x8_0a_4294967296.dds", std::nullopt},
    {"tex1_8x8_0a_-6.dds", std::nullopt},
    {"tex1_8x8_0a_6a.dds", std::nullopt},
    // A level file's stem ends in "_mip" and digits; without digits the format field is "mip".
    {"tex1_16x16_0a_6_mip.dds", std::nullopt},
};

TEST(TextureKeyNames, ReplacementFileNamesFollowTheGrammar) {
  for (const NameCase& c : kNameCases) {
    const std::optional<TextureKey> got = parse_replacement_file_name(c.name);
    EXPECT_EQ(got, c.expected) << c.name << ": expected " << describe(c.expected) << ", got " << describe(got);
  }
}

TEST(TextureKeyNames, TwentyDigitHashKeepsItsLastSixteen) {
  const std::optional<TextureKey> key = parse_replacement_file_name("tex1_8x8_12340123456789abcdef_6.dds");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->textureHash, 0x0123456789abcdefull);
}

TEST(TextureKeyNames, DumpNamesAreExactAndParseBackToTheirKey) {
  const struct {
    TextureKey key;
    const char* name;
  } cases[] = {
      {{0x1234, 0, 64, 32, 5, false}, "tex1_64x32_0000000000001234_5.dds"},
      {{0, 0, 1, 1, 14, false}, "tex1_1x1_0000000000000000_14.dds"},
      {{0xfedcba9876543210ull, 0x00000000000000ffull, 1024, 512, 9, true},
       "tex1_1024x512_fedcba9876543210_00000000000000ff_9.dds"},
      {{0x1, 0, 4294967295u, 4294967295u, 4294967295u, false},
       "tex1_4294967295x4294967295_0000000000000001_4294967295.dds"},
      {{0xabcdef, 0, 8, 8, 78, false}, "tex1_8x8_0000000000abcdef_78.dds"},
      {{7, 0, 16, 16, 10, true}, "tex1_16x16_0000000000000007_0000000000000000_10.dds"},
      {{kAnyTexture, kAnyPalette, 2, 2, 8, true}, "tex1_2x2_ffffffffffffffff_fffffffffffffffe_8.dds"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump_file_name(c.key), c.name);
    EXPECT_EQ(parse_replacement_file_name(c.name), c.key) << c.name << " parses to " << describe(parse_replacement_file_name(c.name));
  }
  // Every texture and palette hash of a sweep survives the round trip.
  for (uint32_t i = 0; i < 64; ++i) {
    const uint64_t hash = (0x9E3779B97F4A7C15ull * (i + 1)) >> (i % 64);
    const TextureKey plain{hash, 0, i + 1, 64 - i, i % 11, false};
    const TextureKey paletted{hash ^ 0x55, hash, i + 1, i + 2, 8 + i % 3, true};
    EXPECT_EQ(parse_replacement_file_name(dump_file_name(plain)), plain) << dump_file_name(plain);
    EXPECT_EQ(parse_replacement_file_name(dump_file_name(paletted)), paletted) << dump_file_name(paletted);
  }
}

TEST(TextureKeyNames, KeyTexts) {
  EXPECT_EQ(key_text({1, kAnyPalette, 64, 64, 9, true}), "64x64 tex=0000000000000001 tlut=$ fmt=9");
  EXPECT_EQ(key_text({kAnyTexture, 0, 8, 4, 6, false}), "8x4 tex=$ fmt=6");
  EXPECT_EQ(key_text({0xabc, 0x12, 8, 4, 8, true}), "8x4 tex=0000000000000abc tlut=0000000000000012 fmt=8");
}

TEST(TextureKeyNames, LevelFileNamesAndTheLevelFileTest) {
  EXPECT_EQ(mip_file_name("tex1_128x128_0123456789abcdef_14.dds", 1), "tex1_128x128_0123456789abcdef_14_mip1.dds");
  EXPECT_EQ(mip_file_name("textures/a.b/tex1_8x8_$_6", 2), "textures/a.b/tex1_8x8_$_6_mip2");
  EXPECT_EQ(mip_file_name("x/y.png", 2), "x/y_mip2.png");
  EXPECT_EQ(mip_file_name("tex1_8x8_00_6.PNG", 12), "tex1_8x8_00_6_mip12.PNG");
  const struct {
    const char* stem;
    bool level;
  } stems[] = {{"tex1_16x16_0a_6_mip3", true}, {"tex1_16x16_0a_6_mip", false}, {"tex1_16x16_0a_6_mip10", true},
               {"_mip0", true},  {"mip3", false}, {"tex1_16x16_0a_6_MIP3", false}, {"x_mip3a", false}, {"", false}};
  for (const auto& s : stems) EXPECT_EQ(is_mip_file_stem(s.stem), s.level) << '"' << s.stem << '"';
}

TEST(TextureKeyRuntime, TileRuleSizesLevelZero) {
  const struct {
    uint32_t format, width, height;
    uint64_t bytes;
  } cases[] = {
      {14, 1, 1, 32},   {0, 8, 8, 32},     {0, 9, 8, 64},    {8, 16, 16, 128}, {1, 8, 4, 32},   {2, 9, 5, 128},
      {9, 8, 8, 64},    {3, 4, 4, 32},     {4, 5, 4, 64},    {5, 64, 32, 4096}, {10, 4, 8, 64}, {6, 4, 4, 64},
      {6, 5, 5, 256},   {65, 3, 5, 15},    {67, 3, 5, 30},   {70, 3, 5, 60},   {78, 5, 4, 16},  {78, 4, 4, 8},
      {17, 8, 8, 0},    {19, 4, 4, 0},     {7, 4, 4, 0},     {6, 0, 4, 0},     {6, 4, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime_level0_size(c.format, c.width, c.height), c.bytes)
        << "format " << c.format << " " << c.width << "x" << c.height;
  }
}

TEST(TextureKeyRuntime, HashCoversExactlyTheTileRuleBytes) {
  // A 1 x 1 CMPR texture: one 8 x 8 tile of 32 bytes, followed here by mip data that must not count.
  std::vector<uint8_t> texels = pattern(96, 3);
  const TextureKey key = runtime_key(14, 1, 1, texels, {});
  EXPECT_EQ(key.textureHash, XXH64(texels.data(), 32, 0));
  EXPECT_EQ(key, (TextureKey{XXH64(texels.data(), 32, 0), 0, 1, 1, 14, false}));
  texels[32] ^= 0xFF;
  EXPECT_EQ(runtime_key(14, 1, 1, texels, {}), key) << "byte 32 lies past level 0";
  texels[31] ^= 0xFF;
  EXPECT_NE(runtime_key(14, 1, 1, texels, {}).textureHash, key.textureHash) << "byte 31 is part of level 0";

  // A format the rule does not know hashes no bytes: every such texture shares XXH64 of nothing.
  EXPECT_EQ(runtime_key(17, 8, 8, texels, {}).textureHash, 0xEF46DB3751D8E999ull);
  EXPECT_EQ(runtime_key(17, 8, 8, pattern(64, 9), {}).textureHash, 0xEF46DB3751D8E999ull);
}

TEST(TextureKeyRuntime, PaletteHashCoversTheEntriesLevelZeroUses) {
  std::vector<uint8_t> palette = pattern(512, 5);  // 256 entries
  const auto key_of = [&](uint32_t format, uint32_t w, uint32_t h, const std::vector<uint8_t>& texels,
                          const std::vector<uint8_t>& pal) { return runtime_key(format, w, h, texels, pal); };

  // C8 using only index 7: exactly entry 7 (2 bytes at offset 14).
  const std::vector<uint8_t> sevens(64, 7);
  EXPECT_EQ(key_of(9, 8, 8, sevens, palette).paletteHash, XXH64(palette.data() + 14, 2, 0));
  EXPECT_TRUE(key_of(9, 8, 8, sevens, palette).hasPalette);
  // A palette of 8 entries still holds entry 7; of 7 it does not, and the hash stays 0.
  EXPECT_EQ(key_of(9, 8, 8, sevens, std::vector<uint8_t>(palette.begin(), palette.begin() + 16)).paletteHash,
            XXH64(palette.data() + 14, 2, 0));
  EXPECT_EQ(key_of(9, 8, 8, sevens, std::vector<uint8_t>(palette.begin(), palette.begin() + 14)).paletteHash, 0u);
  // No palette bound: 0.
  EXPECT_EQ(key_of(9, 8, 8, sevens, {}).paletteHash, 0u);

  // C8 with indices 3..200: entries 3 to 200 inclusive; entries outside may change freely.
  std::vector<uint8_t> ramp(64, 3);
  ramp[17] = 200;
  ramp[40] = 90;
  const uint64_t expected = XXH64(palette.data() + 6, (200 - 3 + 1) * 2, 0);
  EXPECT_EQ(key_of(9, 8, 8, ramp, palette).paletteHash, expected);
  std::vector<uint8_t> otherEnds = palette;
  otherEnds[5] ^= 1;    // entry 2
  otherEnds[402] ^= 1;  // entry 201
  EXPECT_EQ(key_of(9, 8, 8, ramp, otherEnds).paletteHash, expected);
  otherEnds[6] ^= 1;  // entry 3
  EXPECT_NE(key_of(9, 8, 8, ramp, otherEnds).paletteHash, expected);
  // Bytes past level 0 (here a 65th byte) are no part of the range.
  std::vector<uint8_t> withMip = ramp;
  withMip.push_back(255);
  EXPECT_EQ(key_of(9, 8, 8, withMip, palette).paletteHash, expected);

  // C4: both nibbles count. Indices 1 and 14.
  std::vector<uint8_t> c4(32, 0x11);
  c4[9] = 0xE1;
  EXPECT_EQ(key_of(8, 8, 8, c4, palette).paletteHash, XXH64(palette.data() + 2, 14 * 2, 0));
  // C14X2: the low 14 bits of big-endian words; indices 0x0102 and 0x0005 (top bits ignored).
  std::vector<uint8_t> c14(32, 0);
  for (size_t i = 0; i < 32; i += 2) c14[i] = 0xC0, c14[i + 1] = 0x05;
  c14[6] = 0x41, c14[7] = 0x02;
  std::vector<uint8_t> bigPalette = pattern(0x103 * 2, 6);
  EXPECT_EQ(key_of(10, 4, 4, c14, bigPalette).paletteHash, XXH64(bigPalette.data() + 10, (0x102 - 5 + 1) * 2, 0));

  // Non-palette formats have no range and no palette hash even with a palette bound.
  EXPECT_FALSE(palette_index_range(6, sevens));
  EXPECT_EQ(key_of(5, 4, 4, std::vector<uint8_t>(32, 1), palette), (TextureKey{XXH64(std::vector<uint8_t>(32, 1).data(), 32, 0), 0, 4, 4, 5, false}));
  // A trailing odd byte of C14X2 is ignored; data with no whole word has no range.
  EXPECT_FALSE(palette_index_range(10, std::vector<uint8_t>{0x12}));
}

TEST(TextureKeyRuntime, KeysAreEqualOnlyWhenAllSixFieldsAre) {
  const TextureKey base{1, 2, 8, 8, 9, true};
  std::vector<TextureKey> others(6, base);
  others[0].textureHash = kAnyTexture;
  others[1].paletteHash = kAnyPalette;
  others[2].width = 16;
  others[3].height = 16;
  others[4].format = 8;
  others[5].hasPalette = false;
  for (const TextureKey& o : others) EXPECT_NE(o, base) << key_text(o);
  EXPECT_EQ(ReplacementKey{base}, ReplacementKey{base});
  EXPECT_NE(ReplacementKey{base}, ReplacementKey{uint64_t{1}});
  EXPECT_NE(ReplacementKey{uint64_t{1}}, ReplacementKey{uint64_t{2}});
}

}  // namespace
