// Fuzz target: the Japanese balloon typewriter over a text, step by step until it ends. Every step
// takes at least one byte or ends the text, stays inside the text (and before its first 0), types
// at most one coloured character's escapes, and never types a 0; what it types unescaped is the
// text's own characters in order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Screen/HudSjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The text in a buffer of its own size: a read past it is the sanitizer's to catch.
  std::vector<char> text(data, data + size);
  const char* begin = text.data();
  const char* end = begin + text.size();
  const void* zero = std::memchr(begin, 0, text.size());
  const char* stop = zero != nullptr ? static_cast<const char*>(zero) : end;
  const char* read = begin;
  for (std::size_t steps = 0;; ++steps) {
    if (steps > size) std::abort();
    const char* before = read;
    const TSjisTyped typed = sjisTypeStep(read, end);
    if (read < before || read > stop) std::abort();
    if (typed.ended) {
      if (typed.size != 0) std::abort();
      break;
    }
    if (read == before) std::abort();
    if (typed.size > TSjisTyped::kMax) std::abort();
    if (std::memchr(typed.bytes, 0, typed.size) != nullptr) std::abort();
    // One byte as it stands, a pair as it stands, or a pair inside its 43-byte head and 24-byte tail.
    if (typed.size == 1 && (typed.bytes[0] != before[0] || static_cast<std::uint8_t>(before[0]) >= 0x80)) std::abort();
    if (typed.size == 2 && std::memcmp(typed.bytes, before, 2) != 0) std::abort();
    if (typed.size != 0 && typed.size != 1 && typed.size != 2 &&
        (typed.size != 69 || std::memcmp(typed.bytes + 43, before, 2) != 0)) {
      std::abort();
    }
  }
  return 0;
}
