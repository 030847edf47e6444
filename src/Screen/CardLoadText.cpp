/*
 * Both helpers read raw bytes up to a terminating zero: one filters a message into a bounded
 * buffer, the other packs a short id into an integer.
 */
#include "Screen/CardLoadText.h"

std::uint32_t copyMessageText(char* out, std::uint32_t capacity, const char* text, std::uint32_t maxChars) {
  if (out == nullptr || capacity == 0) return 0;
  std::uint32_t n = 0, chars = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text != nullptr ? text : "");
  while (*s != 0 && chars < maxChars) {
    if (*s == 0x1A) {
      // A control code: its length byte counts the code itself; below 2 the text ends there.
      const std::uint8_t length = s[1];
      if (length < 2) break;
      std::uint32_t k = 0;
      while (k < length && s[k] != 0) ++k;
      if (k < length) break;
      s += length;
      continue;
    }
    const std::uint32_t size = *s >= 0x80 && s[1] != 0 ? 2 : 1;
    // Using >= keeps one byte free for the terminator: with capacity 4 and two bytes written, a
    // two-byte character no longer fits.
    if (n + size >= capacity) break;
    for (std::uint32_t k = 0; k < size; ++k) out[n++] = static_cast<char>(s[k]);
    s += size;
    ++chars;
  }
  out[n] = '\0';
  return n;
}

std::uint32_t cardLoadPaneId(const char* text) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < 4 && text[i] != '\0'; ++i) v = v << 8 | static_cast<std::uint8_t>(text[i]);
  return v;
}
