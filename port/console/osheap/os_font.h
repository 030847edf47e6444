// The console's boot-ROM font as the engine's ROM-font class asks for it. The PC has no such font:
// the answers describe a font whose glyphs are all blank.
#pragma once

#include <cstdint>

inline constexpr int kOSFontHeaderSize = 48;
inline constexpr int kOSFontSheetSize = 512 * 512 / 2;  // 4-bit cells

// 1 in the Japanese build (Shift-JIS font), 0 in the others.
std::uint16_t OSFontEncoding();
// Zero-fills and fills the 48-byte font header; 1, or 0 for a null header.
int OSFontSetupHeader(void* header);
// Sets the glyph width (12) and returns the text advanced past one character (not past the
// terminating 0). `width` may be null.
const char* OSFontGlyphData(const char* text, int* width);
// As OSFontGlyphData, and gives the blank glyph sheet with the cell at (0, 0). Every out pointer
// may be null.
const char* OSFontGetGlyph(const char* text, void** image, int* x, int* y, int* width);
