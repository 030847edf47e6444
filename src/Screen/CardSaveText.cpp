/*
 * Colours the button characters of a message by giving expandGlyphs a callback that returns the
 * glyph sequence for a character, or null for ordinary text.
 */
#include "Screen/CardSaveText.h"

#include <cstdint>
#include <cstdio>

#include "Screen/ScreenGlyphs.h"

namespace {

const char* buttonGlyph(std::uint8_t c, char* scratch, std::size_t size) {
  std::uint8_t r = 0, g = 0, b = 0;
  switch (c) {
    case '#': r = 255, g = 160, b = 100; break;
    case '$': r = 110, g = 230, b = 255; break;
    case '%': r = 255, g = 255, b = 0; break;
    case '+':
    case '<':
    case '>':
    case 0xA5: r = 220, g = 220, b = 220; break;
    case '@': r = 100, g = 255, b = 100; break;
    default: return nullptr;
  }
  // The three bytes go in as six hex digits, so '#' with 255, 160, 100 gives ffa064.
  std::snprintf(scratch, size, "\33GM[0]\33CC[%02x%02x%02x]\33SH[3]\33CD[4]%c\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]",
                r, g, b, static_cast<char>(c));
  return scratch;
}

}  // namespace

void expandButtonGlyphs(const char* message, char* out, std::size_t capacity) {
  expandGlyphs(message, out, capacity, buttonGlyph, false);
}
