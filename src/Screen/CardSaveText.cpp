#include "Screen/CardSaveText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

void expandButtonGlyphs(const char* message, char* out, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t n = 0;
  auto room = [&](std::size_t k) { return n + k < capacity; };
  const auto* p = reinterpret_cast<const std::uint8_t*>(message);
  while (p != nullptr && *p != 0) {
    const std::uint8_t c = *p;
    if (c == 0x1A) {
      // The length byte counts the code and itself; a code cut by the terminator ends the text.
      const std::uint8_t length = p[1];
      if (length < 2) break;
      std::uint32_t k = 1;
      while (k < length && p[k] != 0) ++k;
      if (k < length) break;
      p += length;
      continue;
    }
    std::uint8_t r = 0, g = 0, b = 0;
    bool glyph = true;
    switch (c) {
      case '#': r = 255, g = 160, b = 100; break;
      case '$': r = 110, g = 230, b = 255; break;
      case '%': r = 255, g = 255, b = 0; break;
      case '+':
      case '<':
      case '>':
      case 0xA5: r = 220, g = 220, b = 220; break;
      case '@': r = 100, g = 255, b = 100; break;
      default: glyph = false; break;
    }
    if (!glyph) {
      if (!room(1)) break;
      out[n++] = static_cast<char>(c);
      ++p;
      continue;
    }
    char piece[64];
    const int k = std::snprintf(piece, sizeof piece, "\33GM[0]\33CC[%02x%02x%02x]\33SH[3]\33CD[4]%c\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]",
                                r, g, b, static_cast<char>(c));
    if (k <= 0 || !room(static_cast<std::size_t>(k))) break;
    std::memcpy(out + n, piece, static_cast<std::size_t>(k));
    n += static_cast<std::size_t>(k);
    ++p;
  }
  out[n] = '\0';
}
