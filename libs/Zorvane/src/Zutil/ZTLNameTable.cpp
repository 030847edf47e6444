// Name tables.
#include "Zutil/ZTLNameTable.h"

#include <cstring>

#include "Zcore/ZCOHeap.h"

namespace {

// Looks names up in a packed block that it does not copy, so the block must outlive the table. The
// constructor sets the count only once the entries are known to fit; otherwise it stays 0 and
// searches find nothing. indexOf hashes the name, compares keys, and reads the stored string only
// where the keys agree.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

ZTLNameTable::ZTLNameTable(const void* block, std::uint32_t size, bool hostOrder)
    : mBlock(static_cast<const std::uint8_t*>(block)), mStrings(nullptr), mCount(0), mSize(size), mHostOrder(hostOrder) {
  if (mBlock == nullptr || size < 4) return;
  const std::uint16_t count = read16(mBlock);
  // Three entries end at 4 + 12 = 16, where the strings start.
  const std::uint64_t entriesEnd = 4 + 4ull * count;
  if (entriesEnd > size) {
    ZCOReportf("ZTLNameTable: %u entries end at 0x%llX, past the table's 0x%X bytes\n", count,
               static_cast<unsigned long long>(entriesEnd), size);
    return;
  }
  mCount = count;
  mStrings = mBlock + entriesEnd;
}

std::uint16_t ZTLNameTable::hashName(const char* name) {
  std::uint32_t h = 0;
  // The signed char cast gives the same key whether or not plain char is signed. "ab" hashes to 97
  // * 3 + 98 = 389.
  for (const char* p = name; *p != 0; ++p) h = h * 3 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
  return static_cast<std::uint16_t>(h);
}

std::uint16_t ZTLNameTable::read16(const std::uint8_t* p) const {
  if (!mHostOrder) return be16(p);
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The index is not checked here; indexOf keeps it below mCount.
std::uint16_t ZTLNameTable::keyAt(std::uint32_t index) const { return read16(mBlock + 4 + 4 * index); }

const char* ZTLNameTable::nameAt(std::uint32_t index) const {
  if (index >= mCount) return nullptr;
  const std::uint16_t offset = read16(mBlock + 4 + 4 * index + 2);
  if (offset >= mSize) return nullptr;
  const auto* name = reinterpret_cast<const char*>(mBlock + offset);
  // The name must end inside the block.
  return std::memchr(name, 0, mSize - offset) != nullptr ? name : nullptr;
}

std::int32_t ZTLNameTable::indexOf(const char* name) const {
  const std::uint16_t key = hashName(name);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    if (keyAt(i) != key) continue;
    const char* stored = nameAt(i);
    // Different names can share a key, so a mismatch moves on to the next entry.
    if (stored != nullptr && std::strcmp(stored, name) == 0) return static_cast<std::int32_t>(i);
  }
  return -1;
}
