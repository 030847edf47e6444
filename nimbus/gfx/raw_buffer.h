// Byte buffers: owned and growable, or fixed views onto memory owned elsewhere (the frame's
// staging windows). A fixed buffer never grows; running past its end ends the process.
#pragma once

#include <cstdint>

namespace nimbus {

namespace gfx {
// Offset and size of bytes written into a buffer; {0, 0} means nothing was written.
struct Range {
  uint32_t offset = 0;
  uint32_t size = 0;
  bool operator==(const Range&) const = default;
};
}  // namespace gfx

struct RawBuffer {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t capacity = 0;
  bool owned = true;

  RawBuffer() = default;
  // {block, 0, blockSize, not owned}.
  static RawBuffer fixed(void* block, uint64_t blockSize);
  RawBuffer(RawBuffer&& other) noexcept;
  RawBuffer& operator=(RawBuffer&& other) noexcept;
  RawBuffer(const RawBuffer&) = delete;
  RawBuffer& operator=(const RawBuffer&) = delete;
  ~RawBuffer();

  // A length of 0 changes nothing.
  void append(const void* src, uint64_t len);
  // Capacity becomes at least n; owned buffers double. zeroFill zeroes only newly allocated
  // memory. n of 0 changes nothing.
  void reserve(uint64_t n, bool zeroFill);
  void clear() { size = 0; }

  // Pads the size to a multiple of alignment (0: none), then appends; the range of the new bytes.
  gfx::Range append_aligned(const void* src, uint64_t len, uint32_t alignment);
  // The same, but only makes room: the bytes are not written.
  gfx::Range reserve_aligned(uint64_t len, uint32_t alignment);

 private:
  void grow_to(uint64_t needed, bool zeroFill);
  void pad_to(uint32_t alignment);
};

}  // namespace nimbus
