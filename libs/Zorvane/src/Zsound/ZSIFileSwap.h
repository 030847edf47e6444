// In-place conversion of big-endian audio data files (banks, wave systems) to host order: every
// field is converted at most once and every record entered at most once, however many places
// point at it, and nothing outside the file is touched.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class ZSIFileSwap {
 public:
  ZSIFileSwap(std::uint8_t* data, std::uint32_t size);

  // Whether `size` bytes at `offset` lie inside the file.
  bool fits(std::uint32_t offset, std::uint32_t size) const {
    return offset <= mSize && size <= mSize - offset;
  }
  // A record is entered once: its offset is non-zero, it fits with its minimum size and it was not
  // entered before (it is marked as entered).
  bool enter(std::uint32_t offset, std::uint32_t minSize);
  // Reverses the field's bytes unless one of them was converted before; then reads it in host order.
  std::uint32_t word(std::uint32_t offset);
  std::uint16_t half(std::uint32_t offset);

 private:
  bool claim(std::uint32_t offset, std::uint32_t size);

  std::uint8_t* mData;
  std::uint32_t mSize;
  std::vector<std::uint8_t> mConverted;  // one flag per 2 bytes of the file
  std::vector<std::uint8_t> mVisited;    // one flag per 2-byte record start
};

// Reads of converted (host-order) data that stay inside the file: a read past its end gives 0.
struct ZSIFileView {
  const std::uint8_t* mData;
  std::uint32_t mSize;

  bool fits(std::uint32_t offset, std::uint32_t size) const {
    return mData != nullptr && offset <= mSize && size <= mSize - offset;
  }
  // A record offset that can be followed: non-zero and `minSize` bytes inside the file.
  bool record(std::uint32_t offset, std::uint32_t minSize) const { return offset != 0 && fits(offset, minSize); }
  std::uint32_t u32(std::uint32_t offset) const {
    std::uint32_t v = 0;
    if (fits(offset, 4)) std::memcpy(&v, mData + offset, 4);
    return v;
  }
  std::uint16_t u16(std::uint32_t offset) const {
    std::uint16_t v = 0;
    if (fits(offset, 2)) std::memcpy(&v, mData + offset, 2);
    return v;
  }
  std::uint8_t u8(std::uint32_t offset) const { return fits(offset, 1) ? mData[offset] : 0; }
  float f32(std::uint32_t offset) const {
    const std::uint32_t bits = u32(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

// The magic of an unconverted file ("IBNK", "WSYS") and its size field in range.
bool zsiFileNeedsConversion(const std::uint8_t* data, std::uint32_t given, const char* magic, std::uint32_t minSize,
                            std::uint32_t maxSize);
// The size of the data to build from: the file's own size field (host order) bounded by the size
// the caller has.
std::uint32_t zsiFileBuildSize(const std::uint8_t* data, std::uint32_t given);
// Reverses the 4 magic bytes so the data is not converted again.
void zsiFileMarkConverted(std::uint8_t* data);
