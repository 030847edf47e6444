// The 'FONT' resource: conversion, checked block walk and lookups.
#include "Zutil/ZTLFontData.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLReport.h"

namespace {

// Checks a font resource block by block, indexes the blocks, and then answers lookups straight
// from the resource's own bytes. Parsing walks the blocks twice: the first walk checks and counts,
// the second fills pointer tables sized by those counts. A character code first becomes a glyph
// number through the maps, and that number then finds a width entry and a sheet cell. The tables
// point into the resource and do not own it, so the memory must stay in place until release or the
// next parse.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}
// Compared with tags that rd32 reads in host order, so they match only once the resource has been
// converted.
constexpr std::uint32_t kInf1 = fourCC("INF1"), kWid1 = fourCC("WID1"), kMap1 = fourCC("MAP1"),
                        kGly1 = fourCC("GLY1");

// Host-order fields; blocks need not be aligned.
std::uint16_t rd16(const std::uint8_t* p, std::uint32_t offset) {
  // Copied byte by byte because a block may start at an odd address, where a direct 16-bit load
  // could be misaligned.
  std::uint16_t v;
  std::memcpy(&v, p + offset, 2);
  return v;
}
std::uint32_t rd32(const std::uint8_t* p, std::uint32_t offset) {
  std::uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

// The full-width Shift-JIS forms of the codes 0x20 to 0x7E.
constexpr std::uint16_t kFullWidth[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160,
};

// Entries a block's range covers; 0 when last is below first.
std::uint32_t rangeCount(std::uint16_t first, std::uint16_t last) { return last >= first ? last - first + 1u : 0u; }

// Whether one known block's own fields and tables fit in its `size` bytes.
bool checkBlock(const std::uint8_t* b, std::uint32_t type, std::uint32_t size, std::uint32_t at,
                ZTLSheetSizeFn sheetSize) {
  // Returns false so that a check can read "fits || refuse(...)": the report is printed only when
  // the size test fails.
  auto refuse = [&](const char* what, std::uint64_t need) {
    ZCOReportf("ZTLResFont: the %c%c%c%c block at 0x%X is 0x%X bytes long, but its %s take 0x%llX bytes\n",
               int(type >> 24), int(type >> 16 & 0xFF), int(type >> 8 & 0xFF), int(type & 0xFF), at, size, what,
               static_cast<unsigned long long>(need));
    return false;
  };
  if (type == kInf1) return size >= 20 || refuse("fields", 20);
  // Two bytes a glyph after 12 bytes of fields: glyphs 0 to 94 need 12 + 2 * 95 = 202 bytes.
  if (type == kWid1) {
    if (size < 12) return refuse("fields", 12);
    const std::uint64_t need = 12 + 2ull * rangeCount(rd16(b, 8), rd16(b, 10));
    return need <= size || refuse("width entries", need);
  }
  if (type == kMap1) {
    if (size < 16) return refuse("fields", 16);
    const std::uint16_t kind = rd16(b, 8);
    // Linear and kanji maps compute the glyph, so the 16 bytes of fields are enough. A table map
    // adds 2 bytes for each code in its range, a pair map 4 bytes for each pair counted at offset
    // 14. An unknown kind passes here and yields the default glyph in getFontCode.
    std::uint64_t need = 16;
    if (kind == ZTLFontData::kMapTable) need += 2ull * rangeCount(rd16(b, 10), rd16(b, 12));
    if (kind == ZTLFontData::kMapPairs) need += 4ull * rd16(b, 14);
    return need <= size || refuse("code table", need);
  }
  if (type == kGly1) {
    if (size < 32) return refuse("fields", 32);
    const std::uint16_t perRow = rd16(b, 22), rows = rd16(b, 24), width = rd16(b, 26), height = rd16(b, 28);
    // cellOf divides by the cells a row and the cells a sheet, so neither may be zero in an
    // accepted font.
    if (perRow == 0 || rows == 0 || width == 0 || height == 0) {
      ZCOReportf("ZTLResFont: the GLY1 block at 0x%X has %u cells a row, %u rows and %u x %u texel sheets; none may be 0\n",
                 at, perRow, rows, width, height);
      return false;
    }
    const std::uint32_t sheetBytes = rd32(b, 16);
    const std::uint32_t glyphs = rangeCount(rd16(b, 8), rd16(b, 10));
    const std::uint32_t perSheet = std::uint32_t{perRow} * rows;
    // Rounds up to whole sheets: 95 glyphs at 8 x 4 cells a sheet give 94 / 32 + 1 = 3. An empty
    // range is handled apart because glyphs - 1 would wrap.
    const std::uint64_t sheets = glyphs == 0 ? 0 : (glyphs - 1) / perSheet + 1;
    if (32 + sheets * sheetBytes > size) return refuse("glyph sheets", 32 + sheets * sheetBytes);
    if (sheetSize != nullptr && sheets != 0) {
      const std::uint32_t image = sheetSize(width, height, rd16(b, 20));
      if (image > sheetBytes) {
        ZCOReportf("ZTLResFont: the GLY1 block at 0x%X gives 0x%X bytes a sheet, but a %u x %u sheet of format %u "
                   "takes 0x%X\n",
                   at, sheetBytes, width, height, rd16(b, 20), image);
        return false;
      }
    }
    return true;
  }
  // An unknown type is no reason to refuse the font; parse reports it and steps over it by its
  // size.
  return true;
}

}  // namespace

// Brings back the state of a new object, so it may run at any time and more than once. The
// resource itself is not freed.
void ZTLFontData::release() {
  delete[] mWidths;
  delete[] mGlyphs;
  delete[] mMaps;
  mWidths = mGlyphs = mMaps = nullptr;
  mWidthCount = mGlyphCount = mMapCount = 0;
  mMinMapCode = 0xFFFF;
  mInfo = nullptr;
  mInfoFields = {};
  mResource = nullptr;
}

// Drops the old index before looking at the new data, and sets mInfo only at the very end, so
// after any refusal valid() is false and no table of the previous font remains.
bool ZTLFontData::parse(void* resource, std::uint32_t size, ZTLSheetSizeFn sheetSize) {
  release();
  auto* data = static_cast<std::uint8_t*>(resource);
  if (data == nullptr) return false;
  if (size < 32) {
    ZCOReportf("ZTLResFont: the font is 0x%X bytes long, shorter than its 32-byte header\n", size);
    return false;
  }
  // "TNOF" is the tag with its bytes reversed, and memory that starts with it is taken as already
  // in host order. Parsing the same memory again therefore does not swap it a second time.
  if (std::memcmp(data, "FONT", 4) == 0) {
    ZCOErrorText error;
    if (!ZCOArcTables::swapLoadedResource("font.bfn", data, size, &error)) {
      ZCOReportf("ZTLResFont: %s\n", error.text());
      return false;
    }
  } else if (std::memcmp(data, "TNOF", 4) != 0) {
    ZCOReportf("ZTLResFont: the font starts with 0x%02X%02X%02X%02X, not \"FONT\"\n", data[0], data[1], data[2],
               data[3]);
    return false;
  }

  // First walk: check and count. Every block holds at least its 8-byte header, so the walk ends
  // within the resource whatever the block count says.
  const std::uint32_t blocks = rd32(data, 12);
  std::uint32_t widths = 0, glyphs = 0, maps = 0;
  const std::uint8_t* info = nullptr;
  // From here on at never exceeds size: the header was checked above and each block must fit in
  // what is left. The unsigned size - at therefore cannot wrap.
  std::uint32_t at = 32;
  for (std::uint32_t k = 0; k < blocks; ++k) {
    if (size - at < 8) {
      ZCOReportf("ZTLResFont: block %u at 0x%X needs its 8-byte header, but the font ends at 0x%X\n", k, at, size);
      return false;
    }
    const std::uint32_t type = rd32(data, at);
    const std::uint32_t blockSize = rd32(data, at + 4);
    // A zero size ends the list early, before the block count is used up. The second walk has to
    // stop at the same place, or it would store more pointers than were counted.
    if (blockSize == 0) break;
    if (blockSize < 8 || blockSize > size - at) {
      ZCOReportf("ZTLResFont: block %u at 0x%X has size 0x%X; the font has 0x%X bytes from there\n", k, at,
                 blockSize, size - at);
      return false;
    }
    if (!checkBlock(data + at, type, blockSize, at, sheetSize)) return false;
    if (type == kInf1) info = data + at;
    else if (type == kWid1) ++widths;
    else if (type == kGly1) ++glyphs;
    else if (type == kMap1) ++maps;
    else ZTLReportPrintf("ZTLResFont: Unknown data block\n");
    at += blockSize;
  }
  if (info == nullptr) {
    ZCOReportf("ZTLResFont: the font has no INF1 block\n");
    return false;
  }
  // The member counts and the loop indices of the lookups are 16 bits wide; 65536 blocks of a kind
  // would wrap to 0.
  if (widths > 0xFFFF || glyphs > 0xFFFF || maps > 0xFFFF) {
    ZCOReportf("ZTLResFont: the font has %u width, %u glyph and %u map blocks; at most 65535 of each\n", widths,
               glyphs, maps);
    return false;
  }
  mWidths = widths > 0 ? new (std::nothrow) const std::uint8_t*[widths] : nullptr;
  mGlyphs = glyphs > 0 ? new (std::nothrow) const std::uint8_t*[glyphs] : nullptr;
  mMaps = maps > 0 ? new (std::nothrow) const std::uint8_t*[maps] : nullptr;
  // A kind without blocks keeps a null table, which is no failure. When one allocation fails,
  // release() frees those that succeeded.
  if ((widths > 0 && mWidths == nullptr) || (glyphs > 0 && mGlyphs == nullptr) || (maps > 0 && mMaps == nullptr)) {
    ZCOReportf("ZTLResFont: no memory for the tables of %u blocks\n", widths + glyphs + maps);
    release();
    return false;
  }

  // Second walk: the blocks the first one accepted, in file order.
  at = 32;
  // Needs no bounds checks, since the bytes have not changed since the first walk accepted them.
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const std::uint8_t* b = data + at;
    const std::uint32_t type = rd32(b, 0);
    const std::uint32_t blockSize = rd32(b, 4);
    if (blockSize == 0) break;
    if (type == kWid1) mWidths[mWidthCount++] = b;
    else if (type == kGly1) mGlyphs[mGlyphCount++] = b;
    else if (type == kMap1) {
      mMaps[mMapCount++] = b;
      // The lowest first code of all maps tells getFontCode whether the font has a map starting
      // below 0x8000.
      if (rd16(b, 10) < mMinMapCode) mMinMapCode = rd16(b, 10);
    } else if (type != kInf1) ZTLReportPrintf("Unknown data block\n");
    at += blockSize;
  }
  mResource = data;
  mInfo = info;
  // Must follow the member order of Info, from fontType to defaultGlyph.
  mInfoFields = {rd16(info, 8), rd16(info, 10), rd16(info, 12), rd16(info, 14), rd16(info, 16), rd16(info, 18)};
  return true;
}

// In a two-byte font every byte starts a pair. After release() the type is 0, so no byte does.
bool ZTLFontData::isLeadByte(int byte) const {
  switch (mInfoFields.fontType) {
    case kTwoByte: return true;
    case kShiftJis: return ZTLIsSjisLeadByte(byte);
    default: return false;
  }
}

// The first map in file order whose range holds the code decides alone: if its pairs lack the
// code, the result is the default glyph and later maps are not tried.
std::uint16_t ZTLFontData::getFontCode(int code) const {
  std::uint16_t glyph = mInfoFields.defaultGlyph;
  // With no map starting below 0x8000, ASCII would find nothing, so 'A' (0x41) becomes
  // kFullWidth[33], which is 0x8260. The range test also keeps the index within the 95 entries.
  if (mInfoFields.fontType == kShiftJis && code >= 0x20 && code <= 0x7E && mMinMapCode >= 0x8000)
    code = kFullWidth[code - 0x20];
  for (std::uint16_t m = 0; m < mMapCount; ++m) {
    const std::uint8_t* map = mMaps[m];
    const std::uint16_t first = rd16(map, 10), last = rd16(map, 12);
    if (code < first || code > last) continue;
    switch (rd16(map, 8)) {
      case kMapLinear: return static_cast<std::uint16_t>(code - first);
      case kMapKanji: {
        // Applied without a range check, as the font files expect.
        int index = (code >> 8) * 188 + (code & 0xFF) - 24930;
        // Each lead byte covers 188 codes, and the second byte skips 0x7F; the decrement closes
        // that gap. So 0x897E gives 952 and 0x8980 gives 954 - 1 = 953.
        if ((code & 0xFF) >= 0x80) --index;
        return static_cast<std::uint16_t>(index);
      }
      // The code lies between first and last, so the entry is among those checkBlock counted.
      case kMapTable: return rd16(map, 16 + 2u * static_cast<std::uint32_t>(code - first));
      case kMapPairs: {
        // Binary search over pairs of code and glyph, which must be sorted by rising code. An
        // empty list starts with high at -1 and skips the loop.
        int low = 0, high = rd16(map, 14) - 1;
        while (low <= high) {
          const int middle = (low + high) / 2;
          const std::uint16_t pairCode = rd16(map, 16 + 4u * middle);
          if (pairCode == code) return rd16(map, 18 + 4u * middle);
          if (pairCode < code) low = middle + 1;
          else high = middle - 1;
        }
        return glyph;
      }
      default: return glyph;
    }
  }
  return glyph;
}

// Leaves out untouched when it returns false, so the caller must supply its own width then.
bool ZTLFontData::widthOf(std::uint16_t glyph, ZTLWidthEntry* out) const {
  for (std::uint16_t w = 0; w < mWidthCount; ++w) {
    const std::uint8_t* block = mWidths[w];
    const std::uint16_t first = rd16(block, 8), last = rd16(block, 10);
    if (glyph < first || glyph > last) continue;
    const std::uint8_t* entry = block + 12 + 2u * (glyph - first);
    *out = {entry[0], entry[1]};
    return true;
  }
  return false;
}

// The index is not checked; it must be below mGlyphCount, as the block number that cellOf stores
// is.
ZTLFontData::Glyphs ZTLFontData::glyphBlock(std::int32_t index) const {
  const std::uint8_t* b = mGlyphs[index];
  return {rd16(b, 8),  rd16(b, 10), rd16(b, 12), rd16(b, 14), rd32(b, 16), rd16(b, 20),
          rd16(b, 22), rd16(b, 24), rd16(b, 26), rd16(b, 28), b + 32};
}

bool ZTLFontData::cellOf(std::uint16_t glyph, Cell* out) const {
  for (std::uint16_t g = 0; g < mGlyphCount; ++g) {
    const Glyphs block = glyphBlock(g);
    if (glyph < block.first || glyph > block.last) continue;
    // With 8 x 4 cells of 24 x 24 texels, the 45th glyph after the first lies on sheet 45 / 32 = 1
    // in cell 13, so x is 5 * 24 = 120 and y is 1 * 24 = 24.
    const std::uint32_t rel = glyph - block.first;
    const std::uint32_t perSheet = std::uint32_t{block.cellsPerRow} * block.rowsPerSheet;
    const std::uint32_t sheet = rel / perSheet;
    const std::uint32_t cell = rel % perSheet;
    out->block = g;
    out->sheet = static_cast<std::int32_t>(sheet);
    out->image = block.sheets + std::uint64_t{sheet} * block.sheetSize;
    out->x = static_cast<std::int32_t>(cell % block.cellsPerRow * block.cellWidth);
    out->y = static_cast<std::int32_t>(cell / block.cellsPerRow * block.cellHeight);
    return true;
  }
  return false;
}
