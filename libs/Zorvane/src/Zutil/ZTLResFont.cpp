// Resource fonts: glyph lookup through the font data, sheets as GX textures, one quad a glyph.
#include "Zutil/ZTLResFont.h"

#include "Zutil/ZTLFontGX.h"
#include "nimbus/gx/gx.h"

namespace {

// TEV inputs and registers used by the two-colour set-up.
enum : std::uint32_t { kCPrev = 0, kAPrev = 1, kC0 = 2, kA0 = 3, kC1 = 4, kA1 = 5, kTexC = 8, kTexA = 9 };
enum : std::uint32_t { kRasC = 10, kRasA = 11, kCZero = 15 };
enum : std::uint32_t { kAPrevA = 0, kAA0 = 1, kAA1 = 2, kATexA = 4, kARasA = 5, kAZero = 7 };
enum : std::uint32_t { kNone = 255, kColor0A0 = 4, kTevAdd = 0, kBiasZero = 0, kScale1 = 0, kTevPrev = 0 };

// Handed to mData.parse as a callback that gives the bytes one sheet takes in its GX format,
// without mipmaps.
std::uint32_t sheetBytes(std::uint16_t width, std::uint16_t height, std::uint32_t format) {
  return GXComputeTexDataSize(width, height, format, false, 1);
}

// With these two colours the blend from black to white returns the texture value unchanged, so
// setGXColors can use the plain set-up instead of three stages.
bool isPlainWhite(GXColor black, GXColor white) {
  return black.r == 0 && black.g == 0 && black.b == 0 && black.a == 0 && white.r == 255 && white.g == 255 &&
         white.b == 255 && white.a == 255;
}

}  // namespace

ZTLResFont::ZTLResFont(void* resource, std::uint32_t size, ZCOHeap* heap) {
  if (resource != nullptr) initiate(resource, size);
}

// The current sheet and the memo describe the previous resource, and memo cells hold image
// pointers into it, so both are reset before the new one is parsed. Without that, memoOf could
// hand out a cell of the old font.
bool ZTLResFont::initiate(void* resource, std::uint32_t size) {
  beforeLoad();
  mCurrentSheet = -1;
  mCurrentGlyphBlock = -1;
  for (GlyphMemo& m : mMemo) m.filled = false;
  return mData.parse(resource, size, sheetBytes);
}

void ZTLResFont::setGX() { ZTLFontSetGX(GX_S16); }

void ZTLResFont::setGXColors(GXColor black, GXColor white) {
  if (isPlainWhite(black, white)) {
    setGX();
    return;
  }
  ZTLFontSetGX(GX_S16);
  GXSetTevStageCount(3);
  // Registers 1 and 2 are the ones stage 1 reads as kC0/kA0 and kC1/kA1.
  GXSetTevRegColor(1, black);
  GXSetTevRegColor(2, white);
  // Stage 0: the texture; stage 1: black to white by it; stage 2: times the vertex colour.
  GXSetTevStageSources(0, 0, 0, kNone);
  GXSetTevColorInputs(0, kCZero, kCZero, kCZero, kTexC);
  GXSetTevAlphaInputs(0, kAZero, kAZero, kAZero, kATexA);
  GXSetTevStageSources(1, kNone, kNone, kNone);
  // A stage computes a * (1 - c) + b * c + d. Here c is the texture value from stage 0, so black
  // 50 and white 200 give about 125 at half intensity.
  GXSetTevColorInputs(1, kC0, kC1, kCPrev, kCZero);
  GXSetTevAlphaInputs(1, kAA0, kAA1, kAPrevA, kAZero);
  GXSetTevStageSources(2, kNone, kNone, kColor0A0);
  // With a and d zero the same formula is a plain product: the blended colour times the vertex
  // colour.
  GXSetTevColorInputs(2, kCZero, kCPrev, kRasC, kCZero);
  GXSetTevAlphaInputs(2, kAZero, kAPrevA, kARasA, kAZero);
  // Each stage clamps its result and writes it to the previous-result register, which is where the
  // next stage picks it up.
  for (std::uint32_t stage = 0; stage < 3; ++stage) {
    GXSetTevColorCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
    GXSetTevAlphaCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
  }
}

void ZTLResFont::loadCell(const ZTLFontData::Cell& cell, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                          std::uint32_t format, std::uint32_t slot) {
  // Kept beyond this draw: drawChar takes its texture coordinates from the last cell when a glyph
  // has none.
  mCellX = cell.x;
  mCellY = cell.y;
  // A sheet number identifies a sheet only together with its glyph block, so a change in either
  // one sets the texture object up again. The sheet is loaded into the slot in both cases.
  const bool changed = cell.sheet != mCurrentSheet || cell.block != mCurrentGlyphBlock;
  if (changed) {
    mCurrentSheet = cell.sheet;
    mCurrentGlyphBlock = cell.block;
  }
  ZTLFontLoadSheet(&mTexObj, const_cast<std::uint8_t*>(cell.image), sheetWidth, sheetHeight, format, slot, changed);
}

void ZTLResFont::loadFont(std::uint16_t glyph, std::uint32_t slot) {
  ZTLFontData::Cell cell;
  if (!mData.cellOf(glyph, &cell)) return;
  const ZTLFontData::Glyphs block = mData.glyphBlock(cell.block);
  loadCell(cell, block.sheetWidth, block.sheetHeight, block.format, slot);
}

void ZTLResFont::texCoords(std::int32_t cellX, std::int32_t cellY, std::int32_t block, std::uint16_t out[4]) const {
  const ZTLFontData::Info& info = mData.info();
  std::uint32_t sheetWidth = 1, sheetHeight = 1;
  if (block >= 0) {
    const ZTLFontData::Glyphs glyphs = mData.glyphBlock(block);
    sheetWidth = glyphs.sheetWidth;
    sheetHeight = glyphs.sheetHeight;
  }
  // The product is formed before the division to keep the fraction: cell x 24 on a 512-wide sheet
  // gives 24 * 32768 / 512 = 1536.
  out[0] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(cellX) * 32768u / sheetWidth);
  out[1] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(cellY) * 32768u / sheetHeight);
  // The far edges come from the font's full cell size, not from the width of the single glyph.
  out[2] = static_cast<std::uint16_t>((info.width + static_cast<std::uint32_t>(cellX)) * 32768u / sheetWidth);
  out[3] = static_cast<std::uint16_t>(
      (std::uint32_t{info.ascent} + info.descent + static_cast<std::uint32_t>(cellY)) * 32768u / sheetHeight);
}

// Codes that are equal modulo 32 share a slot and replace each other: 0x41 and 0x61 both land in
// slot 1. The returned reference therefore holds only until the next call with another code. The
// unsigned cast keeps the index in range for a negative code.
const ZTLResFont::GlyphMemo& ZTLResFont::memoOf(int code) const {
  GlyphMemo& m = mMemo[static_cast<std::uint32_t>(code) % kMemoSize];
  if (m.filled && m.code == code) return m;
  const std::uint16_t glyph = mData.getFontCode(code);
  m.code = code;
  m.width = {0, static_cast<std::uint8_t>(mData.info().width)};
  mData.widthOf(glyph, &m.width);
  // When this is false the slot's sheet fields and coordinates remain from whichever code used it
  // before, so callers must test hasCell before relying on them.
  m.hasCell = mData.cellOf(glyph, &m.cell);
  if (m.hasCell) {
    const ZTLFontData::Glyphs block = mData.glyphBlock(m.cell.block);
    m.sheetWidth = block.sheetWidth;
    m.sheetHeight = block.sheetHeight;
    m.format = block.format;
    std::uint16_t st[4];
    texCoords(m.cell.x, m.cell.y, m.cell.block, st);
    m.s0 = st[0];
    m.t0 = st[1];
    m.s1 = st[2];
    m.t1 = st[3];
  }
  m.filled = true;
  return m;
}

// Goes to the font data directly, not through the memo. The width is optional, and falls back to
// the font's width when the glyph has no entry.
void ZTLResFont::loadCode(int code, std::uint32_t slot, ZTLWidthEntry* width) {
  const std::uint16_t glyph = mData.getFontCode(code);
  if (width != nullptr && !mData.widthOf(glyph, width))
    *width = {0, static_cast<std::uint8_t>(mData.info().width)};
  loadFont(glyph, slot);
}

void ZTLResFont::getWidthEntry(int code, ZTLWidthEntry* out) const {
  // An unparsed font is answered before the memo is touched, so no slot gets filled from missing
  // data.
  if (!mData.valid()) {
    *out = {0, static_cast<std::uint8_t>(mData.info().width)};
    return;
  }
  *out = memoOf(code).width;
}

float ZTLResFont::drawChar(float x, float y, float width, float height, int code, bool kerning) {
  if (!mData.valid()) return 0.0f;
  const ZTLFontData::Info& info = mData.info();
  const GlyphMemo& glyph = memoOf(code);
  const ZTLWidthEntry entry = glyph.width;
  if (glyph.hasCell) loadCell(glyph.cell, glyph.sheetWidth, glyph.sheetHeight, glyph.format, 0);
  const float scaleX = width / static_cast<float>(info.width);
  // Kerning pulls the quad back by the entry's left value: with left 3 and scale 2, x moves 6 to
  // the left.
  if (kerning && !mFixedWidth) x -= scaleX * static_cast<float>(entry.left);
  const auto lineHeight = static_cast<float>(info.ascent + info.descent);
  // y is the baseline. With ascent 18, descent 6 and height 48, the quad runs from y - 36 to y +
  // 12.
  const float top = y - height / lineHeight * static_cast<float>(info.ascent);
  const float bottom = y + height / lineHeight * static_cast<float>(info.descent);
  // The sheet last loaded decides the scale of the texture coordinates: a glyph no sheet holds
  // keeps the last cell and sheet.
  std::uint16_t st[4] = {glyph.s0, glyph.t0, glyph.s1, glyph.t1};
  if (!glyph.hasCell) texCoords(mCellX, mCellY, mCurrentGlyphBlock, st);
  ZTLFontDrawQuad(x, top, x + width, bottom, mColours, st[0], st[1], st[2], st[3], GX_S16);
  std::int32_t advance;
  // The quad is a full cell wide, but the pen moves by the entry: left 2 and advance 10 give 10
  // with kerning and 12 without, before scaling. Fixed width overrides both.
  if (mFixedWidth) advance = mFixedWidthValue;
  else if (kerning) advance = entry.advance;
  else advance = entry.left + entry.advance;
  return scaleX * static_cast<float>(advance);
}
