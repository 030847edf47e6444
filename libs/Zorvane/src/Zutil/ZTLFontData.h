// The 'FONT' resource: conversion to host order, a bounded walk of its blocks, and the lookups of
// character codes, widths and glyph cells. No drawing: the resource font draws what this finds.
#pragma once

#include <cstdint>

#include "Zutil/ZTLFontBase.h"

// Byte sizes of a glyph sheet as the graphics layer reads it (width, height, GX texture format).
using ZTLSheetSizeFn = std::uint32_t (*)(std::uint16_t width, std::uint16_t height, std::uint32_t format);

class ZTLFontData {
public:
  // Font types of INF1 and map kinds of MAP1.
  enum : std::uint16_t { kOneByte = 0, kTwoByte = 1, kShiftJis = 2 };
  enum : std::uint16_t { kMapLinear = 0, kMapKanji = 1, kMapTable = 2, kMapPairs = 3 };

  // INF1 and a GLY1 block's fields, read out of the host-order resource (blocks need not be
  // aligned).
  struct Info {
    std::uint16_t fontType, ascent, descent, width, leading, defaultGlyph;
  };
  struct Glyphs {
    std::uint16_t first, last, cellWidth, cellHeight;
    std::uint32_t sheetSize;
    std::uint16_t format, cellsPerRow, rowsPerSheet, sheetWidth, sheetHeight;
    const std::uint8_t* sheets;  // sheet n at sheets + n * sheetSize
  };
  // Where a glyph lies: its block, sheet image and cell position in texels.
  struct Cell {
    std::int32_t block;
    std::int32_t sheet;
    const std::uint8_t* image;
    std::int32_t x, y;
  };

  ZTLFontData() = default;
  ~ZTLFontData() { release(); }
  ZTLFontData(const ZTLFontData&) = delete;
  ZTLFontData& operator=(const ZTLFontData&) = delete;

  // Converts the resource in place when it still reads "FONT", then checks every block against
  // `size` and indexes them. A font that does not fit is refused (false; the report print says
  // why); a refusal before conversion leaves every byte as it was. `sheetSize` (optional) checks
  // that each sheet holds the bytes its size and format need.
  bool parse(void* resource, std::uint32_t size, ZTLSheetSizeFn sheetSize);
  void release();
  bool valid() const { return mInfo != nullptr; }
  const std::uint8_t* resource() const { return mResource; }

  // The glyph index of a character code (Shift-JIS fonts without a one-byte map take ASCII codes
  // as their full-width forms).
  std::uint16_t getFontCode(int code) const;
  // The first WID1 entry of a glyph; false when no width block holds it.
  bool widthOf(std::uint16_t glyph, ZTLWidthEntry* out) const;
  // The first GLY1 block holding the glyph; false when none does.
  bool cellOf(std::uint16_t glyph, Cell* out) const;
  bool isLeadByte(int byte) const;

  const Info& info() const { return mInfoFields; }
  Glyphs glyphBlock(std::int32_t index) const;
  std::uint16_t mapCount() const { return mMapCount; }
  std::uint16_t minMapCode() const { return mMinMapCode; }

private:
  const std::uint8_t* mResource = nullptr;
  const std::uint8_t* mInfo = nullptr;  // the INF1 block in use (the last one)
  Info mInfoFields = {};
  const std::uint8_t** mWidths = nullptr;
  const std::uint8_t** mGlyphs = nullptr;
  const std::uint8_t** mMaps = nullptr;
  std::uint16_t mWidthCount = 0, mGlyphCount = 0, mMapCount = 0;
  std::uint16_t mMinMapCode = 0xFFFF;
};
