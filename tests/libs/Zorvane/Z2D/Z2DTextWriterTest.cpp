// The text writer through the GX path's recorder: the glyph quads a print sends (their place, size
// and colours) for tabs and control characters, escapes, wrapping, the line cap, box alignment,
// measuring, Shift-JIS text, and fonts the writer cannot place glyphs with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DTextWriter.h"
#include "Zutil/ZTLResFont.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/font/font_writer.h"

namespace {

using z2dtest::Bytes;
using z2dtest::f32At;
using z2dtest::u32At;

// A glyph quad as recorded: corners and the colours of its top and bottom edges.
struct Glyph {
  float left, top, right, bottom;
  std::uint32_t topColour, bottomColour;
};

// A print without locate: it goes on from the cursor.
void printMore(Z2DTextWriter& writer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writer.vprint(255, format, args);
  va_end(args);
}

class TextWriterTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::recorder().draws.clear();
  }
  // Quads of glyphs: float positions, a colour and 16-bit texture coordinates, 20 bytes a vertex.
  static std::vector<Glyph> glyphs() {
    GXFlushAndWait();
    std::vector<Glyph> out;
    for (const auto& d : gxtest::recorder().draws) {
      if (d.vertexSize != 20 || d.vertexCount != 4) continue;
      out.push_back({f32At(d.vertices, 0), f32At(d.vertices, 4), f32At(d.vertices, 40), f32At(d.vertices, 44),
                     u32At(d.vertices, 12), u32At(d.vertices, 72)});
    }
    gxtest::recorder().draws.clear();
    return out;
  }
  static std::vector<float> lefts(const std::vector<Glyph>& g) {
    std::vector<float> out;
    for (const Glyph& glyph : g) out.push_back(glyph.left);
    return out;
  }
  static std::vector<float> tops(const std::vector<Glyph>& g) {
    std::vector<float> out;
    for (const Glyph& glyph : g) out.push_back(glyph.top);
    return out;
  }

  // 16 wide, ascent 12, descent 4, leading 20, every glyph advancing 16 with no left offset.
  Bytes mSolidBytes = kvr::fixtures::solid_font({});
  ZTLResFont mSolid{mSolidBytes.data(), static_cast<std::uint32_t>(mSolidBytes.size())};
};

// Glyph places after control characters and escapes; a glyph's top is its baseline minus 12.
TEST_F(TextWriterTest, ControlCharactersAndEscapesPlaceTheGlyphs) {
  const struct {
    const char* what;
    std::int32_t spacing, x;
    std::string text;
    std::vector<float> lefts, tops;
  } cases[] = {
      {"a tab from 26 reaches 64: stops count from 0", 0, 10, "A\tB", {10, 64}, {38, 38}},
      {"a tab at a stop moves a full tab", 0, 64, "\tA", {128}, {38}},
      {"an unknown escape prints its letters after a gap of the spacing", 2, 0, "\x1b" "CXY", {2, 20, 38}, {38, 38, 38}},
      {"a bracket without an end moves nothing and is printed", 0, 0, "\x1b" "CD[5", {0, 16}, {38, 38}},
      {"cursor down by a closed argument", 0, 0, "\x1b" "CD[5]A", {0}, {43}},
      {"cursor down by 1 without an argument", 0, 0, "\x1b" "CDA", {0}, {39}},
      {"cursor right by 1 with empty brackets", 0, 0, "\x1b" "CR[]A", {1}, {38}},
      {"cursor left by a negative argument", 0, 10, "\x1b" "CL[-6]A", {16}, {38}},
      {"a line down", 0, 0, "\x1b" "LDA", {0}, {58}},
      {"a tab width of 0 is kept", 0, 10, "\x1b" "ST[0]\tA", {64}, {38}},
      {"a tab width of 40", 0, 10, "\x1b" "ST[40]\tA", {40}, {38}},
      {"home returns to the start of the print", 0, 10, "AB\x1b" "HMC", {10, 26, 10}, {38, 38, 38}},
      {"backspace goes back by the last advance and spacing", 2, 0, "AB\bC", {0, 18, 18}, {38, 38, 38}},
      {"carriage return to the line's start", 0, 10, "AB\rC", {10, 26, 10}, {38, 38, 38}},
      {"cursor codes 28 to 31 move a pixel", 0, 10, "\x1c\x1c\x1d" "A\x1e\x1e\x1f" "B", {11, 27}, {38, 37}},
      {"spacing set and back to the default", 0, 0, "\x1b" "SH[4]AB\x1b" "SHC", {0, 20, 40}, {38, 38, 38}},
      {"line spacing set", 0, 0, "\x1b" "SV[30]A\nB", {0, 0}, {38, 68}},
  };
  for (const auto& c : cases) {
    Z2DTextWriter writer(&mSolid, c.spacing);
    writer.printAt(c.x, 50, "%s", c.text.c_str());
    const std::vector<Glyph> g = glyphs();
    EXPECT_EQ(lefts(g), c.lefts) << c.what;
    EXPECT_EQ(tops(g), c.tops) << c.what;
  }
}

TEST_F(TextWriterTest, ColourAndSizeEscapes) {
  const struct {
    const char* what;
    std::string text;
    std::uint8_t alpha;
    std::size_t count;
    std::uint32_t topColour, bottomColour;  // of the last glyph
    float width;                            // of the last glyph
  } cases[] = {
      {"8 digits: translucent red", "\x1b" "CC[FF000080]B", 255, 1, 0xFF000080, 0xFFFFFFFF, 16},
      {"6 digits: opaque red", "\x1b" "CC[FF0000]B", 255, 1, 0xFF0000FF, 0xFFFFFFFF, 16},
      {"empty brackets are printed and the colour stays", "\x1b" "CC[]B", 255, 3, 0xFFFFFFFF, 0xFFFFFFFF, 16},
      {"no argument: back to the default", "\x1b" "CC[00FF00]\x1b" "CCB", 255, 1, 0xFFFFFFFF, 0xFFFFFFFF, 16},
      {"the gradient colour", "\x1b" "GC[0000FF]B", 255, 1, 0xFFFFFFFF, 0x0000FFFF, 16},
      {"gradient off: the bottom takes the top colour", "\x1b" "GC[0000FF]\x1b" "GM[0]B", 255, 1, 0xFFFFFFFF, 0xFFFFFFFF, 16},
      {"gradient toggled by empty brackets", "\x1b" "GC[0000FF]\x1b" "GM\x1b" "GM[]B", 255, 1, 0xFFFFFFFF, 0x0000FFFF, 16},
      {"the print's alpha scales every colour", "\x1b" "CC[FF0000]B", 128, 1, 0xFF000080, 0xFFFFFF80, 16},
      {"a negative glyph width is refused", "\x1b" "FX[-3]B", 255, 1, 0xFFFFFFFF, 0xFFFFFFFF, 16},
      {"a glyph width of 8", "\x1b" "FX[8]B", 255, 1, 0xFFFFFFFF, 0xFFFFFFFF, 8},
      {"empty brackets: the default width", "\x1b" "FX[8]\x1b" "FX[]B", 255, 1, 0xFFFFFFFF, 0xFFFFFFFF, 16},
  };
  for (const auto& c : cases) {
    Z2DTextWriter writer(&mSolid, 0);
    writer.printAtAlpha(0, 50, c.alpha, "%s", c.text.c_str());
    const std::vector<Glyph> g = glyphs();
    ASSERT_EQ(g.size(), c.count) << c.what;
    EXPECT_EQ(g.back().topColour, c.topColour) << c.what << std::hex << " 0x" << g.back().topColour;
    EXPECT_EQ(g.back().bottomColour, c.bottomColour) << c.what << std::hex << " 0x" << g.back().bottomColour;
    EXPECT_EQ(g.back().right - g.back().left, c.width) << c.what;
  }
}

TEST_F(TextWriterTest, LineCapAndWrapping) {
  Z2DTextWriter writer(&mSolid, 0);
  writer.printAt(0, 50, "%s", (std::string(255, '\n') + "A").c_str());
  std::vector<Glyph> g = glyphs();
  ASSERT_EQ(g.size(), 1u) << "the 256th line is printed";
  EXPECT_EQ(g[0].top, 38.0f + 255 * 20);
  for (std::size_t breaks : {256, 300}) {
    writer.printAt(0, 50, "%s", (std::string(breaks, '\n') + "A").c_str());
    EXPECT_TRUE(glyphs().empty()) << breaks << " line feeds: the text stops after the 256th";
  }
  // The same cap for the measured lines of a box: 256 widths and the terminator.
  std::uint16_t table[Z2DTextWriter::kLineTableSize + 1];
  std::fill(std::begin(table), std::end(table), 0x1234);
  float size[2];
  writer.locate(0, 0);
  writer.render((std::string(300, '\n') + "A").c_str(), 301, 100, table, size, 255, false);
  EXPECT_EQ(table[255], 0);
  EXPECT_EQ(table[256], Z2DTextWriter::kLineTableEnd);
  EXPECT_EQ(table[257], 0x1234) << "nothing past the table";

  // A wrap width narrower than a glyph still places one glyph a line; the first baseline lies one
  // font height below the box's top.
  writer.locate(0, 0);
  writer.printBox("ABC", 8, 200, 2, 2, 0, 0, 255);
  g = glyphs();
  EXPECT_EQ(lefts(g), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(tops(g), (std::vector<float>{4, 24, 44}));
}

// A glyph that ends exactly at the wrap width stays on its line; a width one less wraps it, at
// small and at large sizes (a reach of 2000 is 20,000,000 ten-thousandths, past float's exact
// integers).
TEST_F(TextWriterTest, GlyphEndingAtTheWrapWidthStaysOnItsLine) {
  const struct {
    const char* text;
    std::int32_t width;
    std::vector<float> lefts;
  } cases[] = {
      {"AAA", 32, {0, 16, 0}},
      {"AAA", 31, {0, 0, 0}},
      {"AAA", 33, {0, 16, 0}},
      {"\x1b" "FX[1000]AAA", 2000, {0, 1000, 0}},
      {"\x1b" "FX[1000]AAA", 1999, {0, 0, 0}},
  };
  Z2DTextWriter writer(&mSolid, 0);
  for (const auto& c : cases) {
    writer.reset();
    writer.locate(0, 50);
    float size[2];
    writer.render(c.text, static_cast<std::uint32_t>(std::strlen(c.text)), c.width, nullptr, size, 255, true);
    EXPECT_EQ(lefts(glyphs()), c.lefts) << c.text << " in " << c.width;
  }
}

// A 100 x 80 box with "AB" (32 wide) over "C" (16 wide): the lowest point of two lines is
// 20 + 4 below the first baseline, so the text is 16 + 24 = 40 high.
TEST_F(TextWriterTest, PrintBoxAlignsEachLine) {
  const struct {
    const char* what;
    std::uint32_t hAlign, vAlign;
    std::vector<float> lefts, bottoms;
  } cases[] = {
      {"right and bottom: each line ends at the right edge, the last reaches the bottom", 1, 1, {68, 84, 84}, {60, 60, 80}},
      {"centre", 0, 0, {34, 50, 42}, {40, 40, 60}},
      {"left and top", 2, 2, {0, 16, 0}, {20, 20, 40}},
      {"alignments the writer does not know act as left and top", 3, 7, {0, 16, 0}, {20, 20, 40}},
  };
  for (const auto& c : cases) {
    Z2DTextWriter writer(&mSolid, 0);
    writer.locate(0, 0);
    writer.printBox("AB\nC", 100, 80, c.hAlign, c.vAlign, 0, 0, 255);
    const std::vector<Glyph> g = glyphs();
    EXPECT_EQ(lefts(g), c.lefts) << c.what;
    std::vector<float> bottoms;
    for (const Glyph& glyph : g) bottoms.push_back(glyph.bottom);
    EXPECT_EQ(bottoms, c.bottoms) << c.what;
  }
  Z2DTextWriter writer(&mSolid, 0);
  writer.locate(0, 0);
  writer.printBox("AB", 100, 80, 2, 2, 7, -3, 255);
  EXPECT_EQ(glyphs().front().top, 16.0f - 3 - 12) << "offsets move the text after alignment";
  writer.printBox("%d", 100, 80, 2, 2, 0, 0, 255);
  EXPECT_EQ(glyphs().size(), 2u) << "a box prints its string literally";
  // A size escape deepens the lowest point: 'C' 32 high on the second baseline (20) reaches
  // 20 + 4 x 32 / 16 = 28, so the text is 16 + 28 = 44 high and its first baseline lies at
  // 16 + 80 - 44 = 52 in a bottom-aligned box.
  writer.printBox("A\n\x1b" "FY[32]C", 100, 80, 2, 1, 0, 0, 255);
  std::vector<float> bottoms;
  for (const Glyph& glyph : glyphs()) bottoms.push_back(glyph.bottom);
  EXPECT_EQ(bottoms, (std::vector<float>{56, 80}));
}

// A box printed again with the layout its last print kept: whatever the measure reads that changed
// in between is measured again. Centred in a 100 wide box, n glyphs 16 wide start at (100 - 16n) / 2.
TEST_F(TextWriterTest, AKeptLayoutIsMeasuredAgainWhenWhatItReadsChanges) {
  kvr::fixtures::SolidFontSpec narrowSpec;
  narrowSpec.width = 8;
  narrowSpec.advance = 4;
  Bytes narrowBytes = kvr::fixtures::solid_font(narrowSpec);
  ZTLResFont narrow(narrowBytes.data(), static_cast<std::uint32_t>(narrowBytes.size()));
  struct Print {
    std::int32_t x = 0;
    std::int32_t width = 100;
  };
  const struct {
    const char* what;
    const char* text;
    // Applied between the prints: to the writer, the text (edited in place) and the second print.
    void (*change)(Z2DTextWriter&, char*, Print&, ZTLFontBase*);
    std::vector<float> before, after;
  } cases[] = {
      {"nothing changed", "AAAA", [](Z2DTextWriter&, char*, Print&, ZTLFontBase*) {}, {18, 34, 50, 66},
       {18, 34, 50, 66}},
      {"the text, edited where it lies", "AAAA",
       [](Z2DTextWriter&, char* text, Print&, ZTLFontBase*) { std::strcpy(text, "AA"); }, {18, 34, 50, 66},
       {34, 50}},
      {"the same length of other text", "AA\nA",
       [](Z2DTextWriter&, char* text, Print&, ZTLFontBase*) { std::strcpy(text, "A\nAA"); }, {34, 50, 42},
       {42, 34, 50}},
      {"the default size: 8 wide glyphs", "AAAA",
       [](Z2DTextWriter& w, char*, Print&, ZTLFontBase*) { w.mDefaultFontSizeX = 8; }, {18, 34, 50, 66},
       {34, 42, 50, 58}},
      {"the font: advance 4 of 8 at size 16 is 8", "AAAA",
       [](Z2DTextWriter& w, char*, Print&, ZTLFontBase* other) { w.mFont = other; }, {18, 34, 50, 66},
       {34, 42, 50, 58}},
      {"the place", "AAAA", [](Z2DTextWriter&, char*, Print& p, ZTLFontBase*) { p.x = 10; }, {18, 34, 50, 66},
       {28, 44, 60, 76}},
      {"the wrap width: two lines of two", "AAAA", [](Z2DTextWriter&, char*, Print& p, ZTLFontBase*) { p.width = 40; },
       {18, 34, 50, 66}, {4, 20, 4, 20}},
      // The backspace goes back by the advance the measure ended with (16), not by the 0 locate set.
      {"a backspace first", "\bAB", [](Z2DTextWriter&, char*, Print&, ZTLFontBase*) {}, {18, 34}, {18, 34}},
  };
  for (const auto& c : cases) {
    char text[16] = {};
    std::strcpy(text, c.text);
    Z2DTextWriter writer(&mSolid, 0);
    Z2DTextWriter::BoxLayout layout;
    writer.locate(0, 0);
    writer.printBox(text, 100, 80, 0, 2, 0, 0, 255, &layout);
    EXPECT_EQ(lefts(glyphs()), c.before) << c.what;
    Print print;
    c.change(writer, text, print, &narrow);
    writer.locate(print.x, 0);
    writer.printBox(text, print.width, 80, 0, 2, 0, 0, 255, &layout);
    EXPECT_EQ(lefts(glyphs()), c.after) << c.what;
  }
}

TEST_F(TextWriterTest, MeasureKeepsTheCursorAndPrintingMovesIt) {
  Z2DTextWriter writer(&mSolid, 0);
  writer.locate(5, 30);
  float size[2];
  writer.measure(size, "%s", "AB");
  EXPECT_EQ(size[0], 32.0f);
  EXPECT_EQ(size[1], 20.0f) << "one line: the leading";
  EXPECT_EQ(writer.mCursorX, 5.0f);
  EXPECT_EQ(writer.mCursorY, 30.0f);
  EXPECT_TRUE(glyphs().empty());
  writer.measure(size, "%s", "A\nB");
  EXPECT_EQ(size[1], 40.0f);
  EXPECT_EQ(writer.measureWidth("%d%d", 12, 345), 80.0f);
  EXPECT_EQ(writer.printAt(5, 30, "AB"), 32);
  EXPECT_EQ(writer.mCursorX, 37.0f);
  printMore(writer, "%s", "C");
  EXPECT_EQ(lefts(glyphs()), (std::vector<float>{5, 21, 37})) << "a print continues where the last one ended";
}

TEST_F(TextWriterTest, ShiftJisTextTakesTwoBytesACharacter) {
  Bytes bytes = kvr::fixtures::solid_sjis_font();
  ZTLResFont font(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(font.data().valid());
  const struct {
    const char* what;
    std::string text;
    std::vector<float> lefts;
  } cases[] = {
      {"a capital and a two-byte character, 24 apart", "A\x88\x9f", {0, 24}},
      {"an escape whose letters are two-byte characters is not one", "\x1b\x88\x9f" "B", {0, 24}},
      {"a lead byte at the end has no character", "A\x88", {0}},
  };
  for (const auto& c : cases) {
    Z2DTextWriter writer(&font, 0);
    writer.printAt(0, 50, "%s", c.text.c_str());
    EXPECT_EQ(lefts(glyphs()), c.lefts) << c.what;
  }
}

// A font without width or height cannot scale its glyphs: nothing is drawn or measured, and no
// cursor arithmetic divides by zero.
TEST_F(TextWriterTest, FontsWithoutAWidthPrintNothing) {
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> widths(4, {0, 8});
  Bytes bytes = kvr::fixtures::FontBuilder()
                    .info(0, 12, 4, 0, 20, 0)
                    .widths(0, widths)
                    .linearMap(0x41, 0x44)
                    .glyphs(0, 3, 8, 16, 1, 2, 2, 16, 32, 16 * 32)
                    .build();
  ZTLResFont font(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(font.data().valid());
  Z2DTextWriter writer(&font, 0);
  EXPECT_EQ(writer.printAt(0, 50, "ABCD\tA"), 0);
  writer.locate(0, 0);
  writer.printBox("ABCD", 100, 80, 0, 0, 0, 0, 255);
  EXPECT_EQ(writer.measureWidth("ABCD"), 0.0f);
  EXPECT_TRUE(glyphs().empty());
  Z2DTextWriter none(nullptr, 0);
  EXPECT_EQ(none.printAt(0, 50, "A"), 0);
  EXPECT_EQ(none.mDefaultLineSpacing, 32);
  EXPECT_EQ(none.mDefaultTabWidth, 80);
}

}  // namespace
