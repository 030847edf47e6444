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

std::uint32_t sheetBytes(std::uint16_t width, std::uint16_t height, std::uint32_t format) {
  return GXComputeTexDataSize(width, height, format, false, 1);
}

bool isPlainWhite(GXColor black, GXColor white) {
  return black.r == 0 && black.g == 0 && black.b == 0 && black.a == 0 && white.r == 255 && white.g == 255 &&
         white.b == 255 && white.a == 255;
}

}  // namespace

ZTLResFont::ZTLResFont(void* resource, std::uint32_t size, ZCOHeap* heap) {
  if (resource != nullptr) initiate(resource, size);
}

bool ZTLResFont::initiate(void* resource, std::uint32_t size) {
  beforeLoad();
  mCurrentSheet = -1;
  mCurrentGlyphBlock = -1;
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
  GXSetTevRegColor(1, black);
  GXSetTevRegColor(2, white);
  // Stage 0: the texture; stage 1: black to white by it; stage 2: times the vertex colour.
  GXSetTevStageSources(0, 0, 0, kNone);
  GXSetTevColorInputs(0, kCZero, kCZero, kCZero, kTexC);
  GXSetTevAlphaInputs(0, kAZero, kAZero, kAZero, kATexA);
  GXSetTevStageSources(1, kNone, kNone, kNone);
  GXSetTevColorInputs(1, kC0, kC1, kCPrev, kCZero);
  GXSetTevAlphaInputs(1, kAA0, kAA1, kAPrevA, kAZero);
  GXSetTevStageSources(2, kNone, kNone, kColor0A0);
  GXSetTevColorInputs(2, kCZero, kCPrev, kRasC, kCZero);
  GXSetTevAlphaInputs(2, kAZero, kAPrevA, kARasA, kAZero);
  for (std::uint32_t stage = 0; stage < 3; ++stage) {
    GXSetTevColorCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
    GXSetTevAlphaCombine(stage, kTevAdd, kBiasZero, kScale1, true, kTevPrev);
  }
}

void ZTLResFont::loadFont(std::uint16_t glyph, std::uint32_t slot) {
  ZTLFontData::Cell cell;
  if (!mData.cellOf(glyph, &cell)) return;
  mCellX = cell.x;
  mCellY = cell.y;
  const bool changed = cell.sheet != mCurrentSheet || cell.block != mCurrentGlyphBlock;
  if (changed) {
    mCurrentSheet = cell.sheet;
    mCurrentGlyphBlock = cell.block;
  }
  const ZTLFontData::Glyphs block = mData.glyphBlock(cell.block);
  ZTLFontLoadSheet(&mTexObj, const_cast<std::uint8_t*>(cell.image), block.sheetWidth, block.sheetHeight, block.format,
                   slot, changed);
}

void ZTLResFont::loadCode(int code, std::uint32_t slot, ZTLWidthEntry* width) {
  const std::uint16_t glyph = mData.getFontCode(code);
  if (width != nullptr && !mData.widthOf(glyph, width))
    *width = {0, static_cast<std::uint8_t>(mData.info().width)};
  loadFont(glyph, slot);
}

void ZTLResFont::getWidthEntry(int code, ZTLWidthEntry* out) const {
  *out = {0, static_cast<std::uint8_t>(mData.info().width)};
  mData.widthOf(mData.getFontCode(code), out);
}

float ZTLResFont::drawChar(float x, float y, float width, float height, int code, bool kerning) {
  if (!mData.valid()) return 0.0f;
  const ZTLFontData::Info& info = mData.info();
  const std::uint16_t glyph = mData.getFontCode(code);
  ZTLWidthEntry entry;
  if (!mData.widthOf(glyph, &entry)) entry = {0, static_cast<std::uint8_t>(info.width)};
  loadFont(glyph, 0);
  const float scaleX = width / static_cast<float>(info.width);
  if (kerning && !mFixedWidth) x -= scaleX * static_cast<float>(entry.left);
  const auto lineHeight = static_cast<float>(info.ascent + info.descent);
  const float top = y - height / lineHeight * static_cast<float>(info.ascent);
  const float bottom = y + height / lineHeight * static_cast<float>(info.descent);
  // The sheet last loaded decides the scale of the texture coordinates.
  std::uint32_t sheetWidth = 1, sheetHeight = 1;
  if (mCurrentGlyphBlock >= 0) {
    const ZTLFontData::Glyphs block = mData.glyphBlock(mCurrentGlyphBlock);
    sheetWidth = block.sheetWidth;
    sheetHeight = block.sheetHeight;
  }
  const auto s0 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(mCellX) * 32768u / sheetWidth);
  const auto t0 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(mCellY) * 32768u / sheetHeight);
  const auto s1 = static_cast<std::uint16_t>((info.width + static_cast<std::uint32_t>(mCellX)) * 32768u / sheetWidth);
  const auto t1 = static_cast<std::uint16_t>(
      (std::uint32_t{info.ascent} + info.descent + static_cast<std::uint32_t>(mCellY)) * 32768u / sheetHeight);
  ZTLFontDrawQuad(x, top, x + width, bottom, mColours, s0, t0, s1, t1, GX_S16);
  std::int32_t advance;
  if (mFixedWidth) advance = mFixedWidthValue;
  else if (kerning) advance = entry.advance;
  else advance = entry.left + entry.advance;
  return scaleX * static_cast<float>(advance);
}
