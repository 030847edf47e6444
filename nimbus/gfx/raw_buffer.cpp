// Byte buffer growth, fixed-buffer overflow and aligned appends.
#include "nimbus/gfx/raw_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace nimbus {
namespace {

// Printed with the C library, not the log sink: the sink may itself need memory.
[[noreturn]] void overflow(uint64_t needed, uint64_t capacity) {
  std::fprintf(stderr, "[nimbus] fixed buffer overflow: need %zu bytes, capacity %zu\n", static_cast<size_t>(needed),
               static_cast<size_t>(capacity));
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void out_of_memory(uint64_t bytes) {
  std::fprintf(stderr, "[nimbus] byte buffer allocation of %zu bytes failed: out of memory\n",
               static_cast<size_t>(bytes));
  std::fflush(stderr);
  std::abort();
}

}  // namespace

RawBuffer RawBuffer::fixed(void* block, uint64_t blockSize) {
  if (block == nullptr && blockSize != 0) {
    // Growing it from the heap would hide that the memory it views does not exist.
    std::fprintf(stderr, "[nimbus] fixed buffer of %zu bytes over no memory\n", static_cast<size_t>(blockSize));
    std::fflush(stderr);
    std::abort();
  }
  RawBuffer b;
  b.data = static_cast<uint8_t*>(block);
  b.capacity = blockSize;
  b.owned = false;
  return b;
}

// The source is left empty and owned, so its destructor frees nothing and it can be filled again
// from the heap, even if it was a fixed view before.
RawBuffer::RawBuffer(RawBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)),
      owned(std::exchange(other.owned, true)) {}

RawBuffer& RawBuffer::operator=(RawBuffer&& other) noexcept {
  if (this != &other) {
    // Only heap memory is released; the block under a fixed view belongs to whoever provided it.
    if (owned) {
      std::free(data);
    }
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
    owned = std::exchange(other.owned, true);
  }
  return *this;
}

RawBuffer::~RawBuffer() {
  if (owned) {
    std::free(data);
  }
}

void RawBuffer::grow_to(uint64_t needed, bool zeroFill) {
  // Comes before the null test: fixed(nullptr, 0) has no data either and would otherwise turn into
  // a heap buffer.
  if (!owned && capacity < needed) {
    overflow(needed, capacity);
  }
  if (data == nullptr) {
    // The first block has exactly the size asked for; doubling starts with the next growth.
    data = static_cast<uint8_t*>(zeroFill ? std::calloc(needed, 1) : std::malloc(needed));
    if (data == nullptr) {
      out_of_memory(needed);
    }
    owned = true;
    capacity = needed;
    return;
  }
  if (capacity >= needed) {
    return;
  }
  if (!owned) {
    overflow(needed, capacity);
  }
  // Doubling keeps repeated appends cheap: from a capacity of 100, a need of 130 gives 200, while
  // a need of 500 gives 500.
  const uint64_t grown = std::max(needed, capacity * 2);
  auto* fresh = static_cast<uint8_t*>(std::realloc(data, grown));
  if (fresh == nullptr) {
    out_of_memory(grown);
  }
  if (zeroFill) {
    // realloc leaves the added bytes undefined. Those below the old capacity are not touched, so
    // after clear they still hold earlier contents.
    std::memset(fresh + capacity, 0, grown - capacity);
  }
  data = fresh;
  capacity = grown;
}

void RawBuffer::append(const void* src, uint64_t len) {
  if (len == 0) {
    return;
  }
  // No zeroing, as the copy overwrites the new part. The block may move here, so src must not
  // point into this buffer.
  grow_to(size + len, false);
  std::memcpy(data + size, src, len);
  size += len;
}

void RawBuffer::reserve(uint64_t n, bool zeroFill) {
  if (n == 0) {
    return;
  }
  grow_to(n, zeroFill);
}

void RawBuffer::pad_to(uint32_t alignment) {
  if (alignment != 0 && size % alignment != 0) {
    // Size 10 with alignment 4 becomes (2 + 1) * 4 = 12. The division also works for alignments
    // that are not powers of two.
    const uint64_t padded = (size / alignment + 1) * alignment;
    reserve(padded, true);
    size = padded;
  }
}

gfx::Range RawBuffer::append_aligned(const void* src, uint64_t len, uint32_t alignment) {
  pad_to(alignment);
  // Taken after the padding, so the range starts at the aligned position.
  const uint64_t offset = size;
  append(src, len);
  return {static_cast<uint32_t>(offset), static_cast<uint32_t>(len)};
}

gfx::Range RawBuffer::reserve_aligned(uint64_t len, uint32_t alignment) {
  pad_to(alignment);
  const uint64_t offset = size;
  // The size moves past bytes that are not yet written; the caller fills them through data at the
  // returned offset.
  reserve(size + len, true);
  size += len;
  return {static_cast<uint32_t>(offset), static_cast<uint32_t>(len)};
}

}  // namespace nimbus
