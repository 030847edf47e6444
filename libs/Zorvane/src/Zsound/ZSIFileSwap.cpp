// Conversion bookkeeping shared by the bank and wave-system readers.
#include "Zsound/ZSIFileSwap.h"

#include <algorithm>

#include "Zcore/ZCOMallocScope.h"

// Turns big-endian fields into host order inside the caller's buffer, with one flag per two bytes
// to remember what was done. Reading a field through word or half also converts it, so a second
// read of the same field returns the value without swapping again. The free functions handle the
// file header before and after that pass.
ZSIFileSwap::ZSIFileSwap(std::uint8_t* data, std::uint32_t size) : mData(data), mSize(size) {
  // Scratch of the host, not of an engine heap: it can be as large as half the file.
  ZCOMallocScope scope;
  mConverted.assign(size / 2 + 2, 0);
  mVisited.assign(size / 2 + 2, 0);
}

bool ZSIFileSwap::enter(std::uint32_t offset, std::uint32_t minSize) {
  // The fit test has to come before the flag lookup, which it keeps inside the vector.
  if (offset == 0 || !fits(offset, minSize) || mVisited[offset / 2] != 0) return false;
  mVisited[offset / 2] = 1;
  return true;
}

bool ZSIFileSwap::claim(std::uint32_t offset, std::uint32_t size) {
  if (!fits(offset, size)) return false;
  if (mConverted[offset / 2] != 0) return false;
  for (std::uint32_t i = offset / 2; i <= (offset + size - 1) / 2; ++i) mConverted[i] = 1;
  return true;
}

std::uint32_t ZSIFileSwap::word(std::uint32_t offset) {
  if (!fits(offset, 4)) return 0;
  if (claim(offset, 4)) std::reverse(mData + offset, mData + offset + 4);
  std::uint32_t v;
  std::memcpy(&v, mData + offset, 4);
  return v;
}

std::uint16_t ZSIFileSwap::half(std::uint32_t offset) {
  if (!fits(offset, 2)) return 0;
  if (claim(offset, 2)) std::swap(mData[offset], mData[offset + 1]);
  std::uint16_t v;
  std::memcpy(&v, mData + offset, 2);
  return v;
}

bool zsiFileNeedsConversion(const std::uint8_t* data, std::uint32_t given, const char* magic, std::uint32_t minSize,
                            std::uint32_t maxSize) {
  if (data == nullptr || given < 8 || std::memcmp(data, magic, 4) != 0) return false;
  // Put together byte by byte because the size is still big-endian here, whereas zsiFileBuildSize
  // expects it converted.
  const std::uint32_t size = std::uint32_t{data[4]} << 24 | std::uint32_t{data[5]} << 16 |
                             std::uint32_t{data[6]} << 8 | data[7];
  return size >= minSize && size <= maxSize;
}

std::uint32_t zsiFileBuildSize(const std::uint8_t* data, std::uint32_t given) {
  if (data == nullptr || given < 8) return 0;
  std::uint32_t size;
  std::memcpy(&size, data + 4, 4);
  return std::min(size, given);
}

// "IBNK" becomes "KNBI", which zsiFileNeedsConversion then turns down.
void zsiFileMarkConverted(std::uint8_t* data) { std::reverse(data, data + 4); }
