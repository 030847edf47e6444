// Fuzz target: 'FONT' resources through the font data's conversion, block walk and lookups; every
// glyph cell found is touched at both ends of its sheet.
#include <cstdint>
#include <vector>

#include "Zutil/ZTLFontData.h"

namespace {

// The sheet sizes of the GX formats a font may use; other formats need no check here.
std::uint32_t sheetBytes(std::uint16_t width, std::uint16_t height, std::uint32_t format) {
  const std::uint32_t w = (width + 7u) & ~7u, h = (height + 3u) & ~3u;
  switch (format) {
    case 0: return ((width + 7u) & ~7u) * ((height + 7u) & ~7u) / 2;  // I4
    case 1: return w * h;                                              // I8
    default: return 0;
  }
}

volatile std::uint8_t gSink;

void lookups(const ZTLFontData& font) {
  for (int code = 0; code < 0x10000; code += code < 0x200 ? 1 : 97) {
    const std::uint16_t glyph = font.getFontCode(code);
    ZTLWidthEntry width;
    if (font.widthOf(glyph, &width)) gSink = width.advance;
    ZTLFontData::Cell cell;
    if (font.cellOf(glyph, &cell)) {
      const ZTLFontData::Glyphs block = font.glyphBlock(cell.block);
      gSink = cell.image[0];
      if (block.sheetSize != 0) gSink = cell.image[block.sheetSize - 1];
    }
    font.isLeadByte(code & 0xFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  ZTLFontData font;
  if (font.parse(bytes.data(), static_cast<std::uint32_t>(size), sheetBytes)) {
    lookups(font);
    // A converted font is read again as it is.
    ZTLFontData again;
    if (again.parse(bytes.data(), static_cast<std::uint32_t>(size), sheetBytes)) lookups(again);
  }
  return 0;
}
