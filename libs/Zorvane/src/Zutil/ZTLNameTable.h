// Name tables of model and animation files: names with precomputed keys, looked up by name or
// index.
#pragma once

#include <cstdint>

class ZTLNameTable {
public:
  // A view over a block of `size` bytes: u16 count, u16 unused, then count entries of u16 key and
  // u16 name offset from the block's start. A table whose entries do not fit is refused (count
  // 0; the report print says why); a name offset outside the block reads as no name. The u16s are
  // big-endian as on the disc, or in host order in a file that its loader has converted.
  ZTLNameTable(const void* block, std::uint32_t size, bool hostOrder = false);

  // h = h * 3 + byte with bytes signed (0x80 to 0xFF count as -128 to -1), cut to 16 bits.
  static std::uint16_t hashName(const char* name);
  // The first entry with the name's key and name; -1 when none.
  std::int32_t indexOf(const char* name) const;
  // The entry's name, or null for an index out of range or a name not inside the block.
  const char* nameAt(std::uint32_t index) const;

  const std::uint8_t* mBlock;
  const std::uint8_t* mStrings;
  std::uint16_t mCount;

private:
  std::uint16_t keyAt(std::uint32_t index) const;
  std::uint16_t read16(const std::uint8_t* p) const;
  std::uint32_t mSize;
  bool mHostOrder;
};
