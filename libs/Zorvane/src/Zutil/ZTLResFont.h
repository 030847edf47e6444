// Fonts read from 'FONT' resources, drawn glyph by glyph as textured quads.
#pragma once

#include <cstdint>

#include "Zutil/ZTLFontData.h"
#include "nimbus/gx/objects.h"

class ZCOHeap;

class ZTLResFont : public ZTLFontBase {
public:
  ZTLResFont() = default;
  // The heap is not used: the font keeps pointers into the resource, which it never frees.
  ZTLResFont(void* resource, std::uint32_t size, ZCOHeap* heap = nullptr);
  ~ZTLResFont() override {}

  // Parses a new resource of `size` bytes; false (and no font held) when it is refused.
  bool initiate(void* resource, std::uint32_t size);

  void setGXColors(GXColor black, GXColor white) override;
  void setGX() override;
  float drawChar(float x, float y, float width, float height, int code, bool kerning) override;
  int getLeading() const override { return mData.info().leading; }
  int getAscent() const override { return mData.info().ascent; }
  int getDescent() const override { return mData.info().descent; }
  int getHeight() const override { return getAscent() + getDescent(); }
  int getWidth() const override { return mData.info().width; }
  void getWidthEntry(int code, ZTLWidthEntry* out) const override;
  int getFontType() const override { return mData.info().fontType; }
  bool isLeadByte(int byte) const override { return mData.isLeadByte(byte); }

  std::uint16_t getFontCode(int code) const { return mData.getFontCode(code); }
  // Sets up and loads the glyph's sheet into a texture map slot; nothing for a glyph no sheet
  // holds (the last sheet and cell stay).
  void loadFont(std::uint16_t glyph, std::uint32_t slot);
  void loadCode(int code, std::uint32_t slot, ZTLWidthEntry* width);
  const ZTLFontData& data() const { return mData; }

  std::int32_t mCellX = 0;
  std::int32_t mCellY = 0;
  GXTextureObject mTexObj = {};
  std::int32_t mCurrentSheet = -1;
  std::int32_t mCurrentGlyphBlock = -1;

private:
  // What drawing and measuring need of a character code, worked out once: its glyph's width entry
  // (the font's width when no width block holds it), its cell and sheet, and the quad's texture
  // coordinates. The data never changes once parsed; initiate empties the memo. Used by one
  // emulated thread at a time, as the font itself is.
  struct GlyphMemo {
    bool filled = false;
    bool hasCell = false;
    int code = 0;
    ZTLWidthEntry width = {};
    ZTLFontData::Cell cell = {};
    std::uint16_t sheetWidth = 0, sheetHeight = 0;
    std::uint32_t format = 0;
    std::uint16_t s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  };
  static constexpr std::uint32_t kMemoSize = 32;  // direct-mapped by the code's low bits
  const GlyphMemo& memoOf(int code) const;
  // Sets up (when the sheet or block changed) and loads a cell's sheet.
  void loadCell(const ZTLFontData::Cell& cell, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                std::uint32_t format, std::uint32_t slot);
  // Texture coordinates of the cell at (cellX, cellY) in the sheets of glyph block `block` (none: a
  // 1 x 1 sheet), 15 fraction bits: s0, t0, s1, t1.
  void texCoords(std::int32_t cellX, std::int32_t cellY, std::int32_t block, std::uint16_t out[4]) const;

  ZTLFontData mData;
  mutable GlyphMemo mMemo[kMemoSize];
};
