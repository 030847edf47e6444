// The boot-ROM font answers: a font of blank 12-pixel glyphs in the build region's encoding.
#include "port/console/osheap/os_font.h"

#include <cstring>

#include "port/build_info.h"

namespace {

constexpr int kGlyphWidth = 12;

// Every character is drawn from the sheet's origin, so all text draws as empty cells. Writable like
// any texture image handed to the graphics code.
alignas(32) unsigned char BlankSheet[kOSFontSheetSize] = {};

void Put16(unsigned char* header, int offset, std::uint16_t value) {
  std::memcpy(header + offset, &value, sizeof value);
}

}  // namespace

std::uint16_t OSFontEncoding() { return port::build_region() == port::Region::Japan ? 1 : 0; }

int OSFontSetupHeader(void* header) {
  if (header == nullptr) return 0;
  auto* bytes = static_cast<unsigned char*>(header);
  std::memset(bytes, 0, kOSFontHeaderSize);
  struct Field {
    int offset;
    std::uint16_t value;
  };
  // Font type, first/last/invalid character, ascent, descent, width (read by the engine's
  // ROM-font class), leading, cell size, sheet format, columns, rows and sheet size.
  static constexpr Field kFields[] = {
      {0, 0},   {2, 32},  {4, 255},  {6, 32},   {8, 18},   {10, 6},   {12, kGlyphWidth},
      {14, 24}, {16, 24}, {18, 24},  {26, 21},  {28, 21},  {30, 512}, {32, 512},
  };
  for (const Field& field : kFields) Put16(bytes, field.offset, field.value);
  return 1;
}

const char* OSFontGlyphData(const char* text, int* width) {
  if (width != nullptr) *width = kGlyphWidth;
  return text != nullptr && *text != '\0' ? text + 1 : text;
}

const char* OSFontGetGlyph(const char* text, void** image, int* x, int* y, int* width) {
  if (image != nullptr) *image = BlankSheet;
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  return OSFontGlyphData(text, width);
}
