// Fuzz target: the lookup of messages in a message file held in a buffer of exactly the input's
// size. Every number up to one past the index's count is looked up, and each text found is read
// to its terminator, which has to lie inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Screen/BmgMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  for (std::uint32_t i = 0; i < 300; ++i) {
    const char* text = getBmgMessage(bytes.data(), n, i, "fuzz.bmg");
    if (text == nullptr) continue;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    if (p < bytes.data() || p >= bytes.data() + size) std::abort();
    if (std::memchr(p, 0, bytes.data() + size - p) == nullptr) std::abort();
  }
  getBmgMessage(bytes.data(), n, 0xFFFFFFFFu, nullptr);
  return 0;
}
