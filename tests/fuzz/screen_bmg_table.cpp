// Fuzz target: the message table read from a message file held in a buffer of exactly the
// input's size; every entry's text is then fetched and read to its terminator inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Screen/BmgTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto table = std::make_unique<TBmgTable>();
  const std::int32_t id = table->loadImage(bytes.data(), static_cast<std::uint32_t>(size), "fuzz.bmg");
  if (table->mEntryCount > TBmgTable::kMaxEntries) std::abort();
  if (id >= 0 && table->mTextBase == nullptr) std::abort();
  for (std::uint32_t i = 0; i <= table->mEntryCount; ++i) {
    const char* text = table->getText(i);
    if (text == nullptr) continue;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    if (p < bytes.data() || p >= bytes.data() + size) std::abort();
    if (std::memchr(p, 0, bytes.data() + size - p) == nullptr) std::abort();
  }
  return 0;
}
