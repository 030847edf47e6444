// Fuzz target: the save question's glyph expansion. The first byte picks the buffer's size (1 to
// 256, or 512 for a high bit); the rest, terminated, is the message. The output is written into a
// buffer of exactly that size, and must end inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Screen/CardSaveText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 14) return 0;
  const std::size_t capacity = (data[0] & 0x80) != 0 ? 512 : static_cast<std::size_t>(data[0] & 0x7F) * 2 + 1;
  std::vector<char> message(data + 1, data + size);
  message.push_back('\0');
  std::vector<char> out(capacity);
  expandButtonGlyphs(message.data(), out.data(), capacity);
  if (std::memchr(out.data(), 0, capacity) == nullptr) std::abort();
  return 0;
}
