// Resource fonts over synthetic 'FONT' files: code lookup, conversion once, refusal of fonts that
// do not fit their size, the glyph quads "HELLO 123" sends to GX, and the shared ROM font data.
#include <gtest/gtest.h>

#include <cstring>

#include "Zcore/ZCOExpHeap.h"
#include "Zutil/ZTLIplRomFont.h"
#include "Zutil/ZTLResFont.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/font/font_writer.h"

namespace {

using kvr::fixtures::FontBuilder;
using Bytes = std::vector<std::uint8_t>;

// Checks resource fonts from the file's bytes to the vertices they send. Builders make small
// big-endian fonts, the font object converts them in place, and the tests query codes and widths
// or draw text and decode the recorded GX draws. Since conversion changes the buffer, the tests
// keep copies where they compare bytes, and the buffer has to outlive the font using it. The last
// test covers the ROM font, whose data is shared by its instances and comes from the heap given to
// them.
Bytes sjisFont(bool withOneByteMap = false) {
  FontBuilder b;
  b.info(2, 20, 4, 24, 26, 1)
      .widths(0, {{0, 24}, {1, 22}})
      .kanjiMap(0x8840, 0x9872)
      .tableMap(0x8140, {10, 11, 12, 13})
      .pairMap(0x8260, 0x8279, {{0x8260, 5}, {0x8261, 6}, {0x8279, 7}});
  // This map alone decides how ASCII is looked up: without it 'A' turns into its full-width code
  // 0x8260 and gives glyph 5, with it 'A' stays 0x41 and gives 0x41 - 0x20 = 0x21.
  if (withOneByteMap) b.linearMap(0x20, 0x7E);
  // Each 48 x 48 sheet holds four 24 x 24 cells, so glyphs 0 to 7 need two sheets; I4 takes half a
  // byte a texel, 1152 bytes a sheet.
  return b.glyphs(0, 7, 24, 24, GX_TF_I4, 2, 2, 48, 48, 48 * 48 / 2).build();
}

// The kanji formula counts 188 trail bytes for each lead byte. Shift JIS skips trail byte 0x7F, so
// trail bytes above it subtract one more: 0x889F gives 25568 + 159 - 24930 - 1 = 796, while 0x8840
// has no such step and gives 702.
TEST(ZTLResFont, GetFontCodeTable) {
  Bytes sjis = sjisFont();
  Bytes sjisWithAscii = sjisFont(true);
  Bytes ascii = kvr::fixtures::sample_ascii_font();
  ZTLResFont sjisFontObj(sjis.data(), static_cast<std::uint32_t>(sjis.size()));
  ZTLResFont mixedFont(sjisWithAscii.data(), static_cast<std::uint32_t>(sjisWithAscii.size()));
  ZTLResFont asciiFont(ascii.data(), static_cast<std::uint32_t>(ascii.size()));
  const struct {
    const ZTLResFont* font;
    int code;
    std::uint16_t glyph;
    const char* why;
  } cases[] = {
      {&sjisFontObj, 0x889F, 796, "kanji map: 136 * 188 + 159 - 24930 - 1"},
      {&sjisFontObj, 0x8840, 702, "kanji map: 136 * 188 + 64 - 24930"},
      {&sjisFontObj, 'A', 5, "'A' as its full-width form 0x8260, found in the pairs"},
      {&sjisFontObj, ' ', 10, "' ' as 0x8140, the table's first entry"},
      {&sjisFontObj, 0x8143, 13, "the table's last entry"},
      {&sjisFontObj, 0x8279, 7, "the pairs' last entry"},
      {&sjisFontObj, 0x8262, 1, "in the pairs' range but not among them: the default"},
      {&sjisFontObj, 0x7000, 1, "no map: the default"},
      {&mixedFont, 'A', 0x21, "a one-byte map keeps ASCII codes as they are"},
      {&asciiFont, 'A', 0x21, "one-byte font"},
      {&asciiFont, 0x7B, 0, "past the linear map: the default"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.font->getFontCode(c.code), c.glyph) << std::hex << c.code << ": " << c.why;
  ZTLWidthEntry width;
  sjisFontObj.getWidthEntry(0x8840, &width);
  EXPECT_EQ(width.advance, 24) << "a glyph no width block holds gets the font's width";
  EXPECT_TRUE(sjisFontObj.isLeadByte(0x88));
  EXPECT_FALSE(sjisFontObj.isLeadByte('A'));
}

TEST(ZTLResFont, ConvertedFontIsNotConvertedAgain) {
  Bytes font = sjisFont();
  ZTLResFont first(font.data(), static_cast<std::uint32_t>(font.size()));
  ASSERT_TRUE(first.data().valid());
  // The reversed magic shows that the words were swapped in the caller's buffer itself, and it is
  // there for a later font over the same bytes to recognise.
  EXPECT_EQ(std::memcmp(font.data(), "TNOF", 4), 0);
  const Bytes converted = font;
  // A second swap would put the fields back in file order, so the whole buffer is compared as well
  // as a few decoded values.
  ZTLResFont second(font.data(), static_cast<std::uint32_t>(font.size()));
  ASSERT_TRUE(second.data().valid());
  EXPECT_EQ(font, converted);
  EXPECT_EQ(second.getFontCode(0x889F), 796);
  EXPECT_EQ(second.getAscent(), 20);
  EXPECT_EQ(second.getHeight(), 24);
}

// The 24 bytes of GLY1 fields in file order, high byte first, with no sheet data behind them.
// Cells are fixed at 8 x 8, and a caller that wants data appends it.
Bytes gly1Fields(std::uint16_t first, std::uint16_t last, std::uint32_t sheetSize, std::uint16_t format,
                 std::uint16_t perRow, std::uint16_t rows, std::uint16_t width, std::uint16_t height) {
  Bytes b;
  auto p16 = [&](std::uint16_t v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); };
  for (std::uint16_t v : {first, last, std::uint16_t{8}, std::uint16_t{8}}) p16(v);
  b.insert(b.end(), {std::uint8_t(sheetSize >> 24), std::uint8_t(sheetSize >> 16), std::uint8_t(sheetSize >> 8),
                     std::uint8_t(sheetSize)});
  for (std::uint16_t v : {format, perRow, rows, width, height, std::uint16_t{0}}) p16(v);
  return b;
}

// Fonts whose blocks or tables do not fit their size are refused; the structural ones before any
// byte is converted.
TEST(ZTLResFont, FontsThatDoNotFitTheirSizeAreRefused) {
  const Bytes good = kvr::fixtures::sample_ascii_font();
  auto info = [] { return FontBuilder().info(0, 6, 2, 8, 10, 0); };
  // One byte less is enough, since the last block then ends beyond the size given.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes shortHeader(good.begin(), good.begin() + 20);
  Bytes badMagic = good;
  badMagic[0] = 'X';
  const struct {
    const char* what;
    Bytes font;
    // Set where the refusal has to come before conversion, so that the buffer must still equal the
    // original. The other cases may be refused with their bytes already swapped.
    bool untouched;
  } cases[] = {
      {"shorter than the header", shortHeader, true},
      {"last block runs past the end", truncated, true},
      {"not a font", badMagic, true},
      {"width table past its block", info().block("WID1", {0, 0, 0, 100, 1, 6, 1, 6}).build(), false},
      {"code table past its block", info().block("MAP1", {0, 2, 0, 0x20, 0, 0x7F, 0, 0, 0, 1, 0, 2}).build(), false},
      {"pairs past their block", info().block("MAP1", {0, 3, 0, 0x20, 0, 0x7F, 0, 50, 0, 0x20, 0, 1}).build(), false},
      {"no cells a row", info().block("GLY1", gly1Fields(0, 3, 16, GX_TF_I8, 0, 2, 4, 4)).build(), false},
      {"sheets past the block", info().block("GLY1", gly1Fields(0, 3, 4096, GX_TF_I8, 2, 2, 64, 64)).build(), false},
      {"sheet smaller than its image", [] {
         Bytes fields = gly1Fields(0, 3, 16, GX_TF_I8, 2, 2, 64, 64);
         // The added 16 bytes let the single declared sheet fit its block, so the refusal has to
         // come from the image: 64 x 64 in I8 needs 4096 bytes, not 16.
         fields.resize(fields.size() + 16, 0);
         return FontBuilder().info(0, 6, 2, 8, 10, 0).block("GLY1", fields).build();
       }(), false},
      {"no INF1", FontBuilder().linearMap(0x20, 0x7E).build(), false},
  };
  for (const auto& c : cases) {
    // The constructor may convert what it is given, so each case works on a copy and keeps its
    // original for the comparison.
    Bytes font = c.font;
    ZTLResFont refused(font.data(), static_cast<std::uint32_t>(font.size()));
    EXPECT_FALSE(refused.data().valid()) << c.what;
    if (c.untouched) {
      EXPECT_EQ(font, c.font) << c.what;
    }
    // A refused font can still be asked to draw: it gives an advance of 0 instead of reading its
    // tables.
    EXPECT_EQ(refused.drawChar(0, 0, 8, 8, 'A', true), 0.0f) << c.what;
  }
  // The same font with its true size is accepted.
  Bytes whole = good;
  EXPECT_TRUE(ZTLResFont(whole.data(), static_cast<std::uint32_t>(whole.size())).data().valid());
}

// What one line of text sends to GX: one quad a character in vertex format 0 with float positions,
// the four corner colours and the glyph's cell on its sheet.
class FontGxTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    // Start-up sends commands of its own. They are flushed through before the record is cleared;
    // otherwise their draws could be counted with the test's.
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
  }
};

// Vertex data is recorded in the FIFO's big-endian order, so the bits are put together by hand and
// then copied into a float.
float f32At(const std::vector<std::uint8_t>& v, std::size_t at) {
  const std::uint32_t bits = std::uint32_t{v[at]} << 24 | std::uint32_t{v[at + 1]} << 16 | std::uint32_t{v[at + 2]} << 8 | v[at + 3];
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
std::uint32_t u16At(const std::vector<std::uint8_t>& v, std::size_t at) { return std::uint32_t{v[at]} << 8 | v[at + 1]; }

TEST_F(FontGxTest, HelloLineSendsOneGlyphQuadPerCharacter) {
  Bytes bytes = kvr::fixtures::sample_ascii_font();
  ZTLResFont font(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(font.data().valid());
  font.setGradientColours(GXColor{255, 0, 0, 255}, GXColor{0, 0, 255, 128});
  font.setGX();
  // All nine characters lie in one 8 x 8 sheet of glyphs 0 to 63, which is why the current sheet
  // is still 0 at the end.
  const char* text = "HELLO 123";
  const float advance = font.drawString(100.0f, 50.0f, 16.0f, 16.0f, text, 9, true);
  GXFlushAndWait();
  EXPECT_EQ(advance, 9 * 12.0f) << "advance 6 at 16 / 8 scale";

  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    const auto& d = draws[i];
    ASSERT_EQ(d.primitive, GX_QUADS) << i;
    ASSERT_EQ(d.vertexCount, 4u) << i;
    ASSERT_EQ(d.vertexSize, 20u) << i;  // position 3 x f32, colour RGBA8, texture 2 x u16
    const int glyph = text[i] - 0x20;
    // 'H' is glyph 0x48 - 0x20 = 40, so its cell is at (0, 40). Texture coordinates are fixed
    // point with 32768 for the full sheet, which gives t = 40 * 32768 / 64 = 20480.
    const int cellX = glyph % 8 * 8, cellY = glyph / 8 * 8;
    // The offset is taken off every character, the first included, so 'H' starts at 98 and 'E' at
    // 110. Vertically the quad runs from 50 - 6 * 2 = 38 to 50 + 2 * 2 = 54.
    const float left = 100.0f + 12.0f * i - 2.0f;  // kerning: left offset 1 at scale 2
    const struct {
      float x, y;
      std::uint32_t rgba, s, t;
    } corners[4] = {
        {left, 38.0f, 0xFF0000FF, std::uint32_t(cellX * 32768 / 64), std::uint32_t(cellY * 32768 / 64)},
        {left + 16.0f, 38.0f, 0xFF0000FF, std::uint32_t((8 + cellX) * 32768 / 64), std::uint32_t(cellY * 32768 / 64)},
        {left + 16.0f, 54.0f, 0x0000FF80, std::uint32_t((8 + cellX) * 32768 / 64), std::uint32_t((8 + cellY) * 32768 / 64)},
        {left, 54.0f, 0x0000FF80, std::uint32_t(cellX * 32768 / 64), std::uint32_t((8 + cellY) * 32768 / 64)},
    };
    for (int v = 0; v < 4; ++v) {
      const std::size_t at = v * 20;
      EXPECT_EQ(f32At(d.vertices, at), corners[v].x) << "'" << text[i] << "' vertex " << v;
      EXPECT_EQ(f32At(d.vertices, at + 4), corners[v].y) << "'" << text[i] << "' vertex " << v;
      EXPECT_EQ(f32At(d.vertices, at + 8), 0.0f);
      EXPECT_EQ(u16At(d.vertices, at + 12) << 16 | u16At(d.vertices, at + 14), corners[v].rgba) << v;
      EXPECT_EQ(u16At(d.vertices, at + 16), corners[v].s) << "'" << text[i] << "' vertex " << v;
      EXPECT_EQ(u16At(d.vertices, at + 18), corners[v].t) << "'" << text[i] << "' vertex " << v;
    }
  }
  EXPECT_EQ(font.mCurrentSheet, 0);
}

// A font given a new resource measures and draws by the new one's widths and cells, codes that share
// the low bits keep their own cells, and a code no sheet holds keeps the cell and sheet last loaded.
TEST_F(FontGxTest, NewResourceReplacesEveryGlyphOfTheOld) {
  Bytes first = kvr::fixtures::sample_ascii_font();
  // The same codes over smaller sheets (4 x 4 cells of 8 x 8 on 32 x 32) holding glyphs 0-40 only,
  // each glyph with left offset 3 and advance 5.
  Bytes second = FontBuilder()
                     .info(0, 6, 2, 8, 10, 0)
                     .widths(0, std::vector<std::pair<std::uint8_t, std::uint8_t>>(59, {3, 5}))
                     .linearMap(0x20, 0x5A)
                     .glyphs(0, 40, 8, 8, 1 /* I8 */, 4, 4, 32, 32, 32 * 32)
                     .build();
  // One font object serves both resources, so anything it remembers about a code from the first
  // would show up in the second.
  ZTLResFont font(first.data(), static_cast<std::uint32_t>(first.size()));
  ASSERT_TRUE(font.data().valid());
  font.setGX();
  ZTLWidthEntry width;
  font.getWidthEntry('A', &width);
  EXPECT_EQ(width.left + 0, 1);
  // With the last argument false the left offset is not taken off the position but counts in the
  // advance, unlike in the line test above.
  EXPECT_EQ(font.drawChar(100.0f, 50.0f, 16.0f, 16.0f, 'A', false), 14.0f) << "(1 + 6) at scale 2";
  font.drawChar(100.0f, 50.0f, 16.0f, 16.0f, '!', false);  // 0x21 and 0x41 share their low five bits

  ASSERT_TRUE(font.initiate(second.data(), static_cast<std::uint32_t>(second.size())));
  font.getWidthEntry('A', &width);
  EXPECT_EQ(width.left + 0, 3);
  EXPECT_EQ(width.advance + 0, 5);
  EXPECT_EQ(font.drawChar(100.0f, 50.0f, 16.0f, 16.0f, 'A', false), 16.0f) << "(3 + 5) at scale 2";
  // Glyph 58 is past the last one on the sheets, 40, but its width entry exists. The advance is
  // therefore its own, while the quad still shows the cell loaded for 'A'.
  EXPECT_EQ(font.drawChar(100.0f, 50.0f, 16.0f, 16.0f, 'Z', false), 16.0f) << "'Z' has a width but no cell";
  GXFlushAndWait();

  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 4u);
  // 'A' is glyph 33: on the old font cell 33 of an 8 x 8 sheet of 64 x 64 texels at (8, 32); on
  // the new one sheet 2, cell 1, at (8, 0) of 32 x 32. '!' is glyph 1, at (8, 0) on the old font.
  const struct {
    std::size_t draw;
    std::uint32_t s0, t0, s1, t1;
    const char* what;
  } cases[] = {
      {0, 8 * 32768 / 64, 32 * 32768 / 64, 16 * 32768 / 64, 40 * 32768 / 64, "'A' on the first font"},
      {1, 8 * 32768 / 64, 0, 16 * 32768 / 64, 8 * 32768 / 64, "'!' on the first font"},
      {2, 8 * 32768 / 32, 0, 16 * 32768 / 32, 8 * 32768 / 32, "'A' on the second font"},
      {3, 8 * 32768 / 32, 0, 16 * 32768 / 32, 8 * 32768 / 32, "'Z' keeps the cell of 'A'"},
  };
  for (const auto& c : cases) {
    const auto& v = draws[c.draw].vertices;
    ASSERT_EQ(v.size(), 80u) << c.what;
    EXPECT_EQ(u16At(v, 16), c.s0) << c.what;
    EXPECT_EQ(u16At(v, 18), c.t0) << c.what;
    // Vertices are 20 bytes long, so 40 is the third, the bottom-right corner, and its texture
    // coordinates follow 16 bytes of position and colour.
    EXPECT_EQ(u16At(v, 40 + 16), c.s1) << c.what << " (bottom-right corner)";
    EXPECT_EQ(u16At(v, 40 + 18), c.t1) << c.what << " (bottom-right corner)";
  }
  EXPECT_EQ(font.mCurrentSheet, 2);
}

TEST(ZTLIplRomFont, DataIsSharedByInstancesAndFreedWithTheLast) {
  alignas(32) static std::uint8_t record[sizeof(ZCOExpHeap)];
  // The heap's record is placed in static storage and its memory at a fixed console address.
  // 0x40000 bytes cannot hold two copies of the 0x20120-byte font data, so a second allocation
  // could not succeed either.
  auto* heap = ::new (record) ZCOExpHeap(reinterpret_cast<void*>(std::uintptr_t{0x81800000u}), 0x40000, nullptr, false);
  const std::int32_t freeBefore = heap->totalFreeSize();
  {
    ZTLIplRomFont first(heap);
    const void* data = ZTLIplRomFont::sharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ZTLIplRomFont::sharedDataSize(), 0x20120u);
    const std::int32_t freeWithOne = heap->totalFreeSize();
    {
      ZTLIplRomFont second(heap);
      EXPECT_EQ(ZTLIplRomFont::sharedData(), data);
      EXPECT_EQ(heap->totalFreeSize(), freeWithOne) << "the second instance allocates nothing";
      EXPECT_EQ(second.getWidth(), 12);
      EXPECT_EQ(second.mFixedWidthValue, 12);
    }
    EXPECT_EQ(ZTLIplRomFont::sharedData(), data) << "still held by the first";
  }
  EXPECT_EQ(ZTLIplRomFont::sharedData(), nullptr);
  EXPECT_EQ(heap->totalFreeSize(), freeBefore);
  // Both fonts have to be gone by now, because the last one returns its data to this heap. The
  // record was built in place and is destroyed by hand.
  heap->~ZCOExpHeap();
}

}  // namespace
