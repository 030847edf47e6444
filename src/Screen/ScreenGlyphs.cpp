/*
 * Copies a message byte by byte into a bounded buffer, swapping chosen bytes for replacement text
 * and skipping or keeping control codes.
 */
#include "Screen/ScreenGlyphs.h"

#include <cstring>

std::size_t expandGlyphs(const char* message, char* out, std::size_t capacity, TGlyphPiece piece, bool keepCodes) {
  if (out == nullptr || capacity == 0) return 0;
  std::size_t n = 0;
  // The strict comparison reserves the terminator's byte: with capacity 8 and 5 bytes written, 2
  // more fit but 3 do not.
  auto room = [&](std::size_t k) { return n + k < capacity; };
  const auto* p = reinterpret_cast<const std::uint8_t*>(message);
  char scratch[96];
  while (p != nullptr && *p != 0) {
    const std::uint8_t c = *p;
    if (c == 0x1A) {
      const std::uint8_t length = p[1];
      if (length < 2) break;
      // Looks for a 0 inside the code first, since advancing by the full length could otherwise
      // jump past the message's end.
      std::uint32_t k = 1;
      while (k < length && p[k] != 0) ++k;
      if (k < length) break;
      if (keepCodes) {
        if (!room(length)) break;
        std::memcpy(out + n, p, length);
        n += length;
      }
      p += length;
      continue;
    }
    const char* text = piece != nullptr ? piece(c, scratch, sizeof scratch) : nullptr;
    if (text == nullptr) {
      if (!room(1)) break;
      out[n++] = static_cast<char>(c);
    } else {
      const std::size_t k = std::strlen(text);
      if (!room(k)) break;
      std::memcpy(out + n, text, k);
      n += k;
    }
    ++p;
  }
  out[n] = '\0';
  return n;
}
